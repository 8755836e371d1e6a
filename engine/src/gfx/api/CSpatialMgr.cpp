#include "gfx/api/CSpatialMgr.h"

#include "gfx/api/CPhyDebugDraw.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnGrp.h"
#include "phy/col/IDebugDrawer.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

using phy::col::kNumBoundAxes;
using phy::col::VolTree;

constexpr u32 kAllPlanes = 0x3F;

float PlaneDistance(const GVec4<float>& p, const GVec3<float>& x) { return p.x * x.x + p.y * x.y + p.z * x.z + p.w; }

// The box corner farthest along the plane's normal (the first three intervals are the box).
GVec3<float> FarCorner(const TKDop& v, const GVec4<float>& p) {
  return GVec3<float>(p.x >= 0 ? v.mAxis[0].max : v.mAxis[0].min, p.y >= 0 ? v.mAxis[1].max : v.mAxis[1].min,
                      p.z >= 0 ? v.mAxis[2].max : v.mAxis[2].min);
}
GVec3<float> NearCorner(const TKDop& v, const GVec4<float>& p) {
  return GVec3<float>(p.x >= 0 ? v.mAxis[0].min : v.mAxis[0].max, p.y >= 0 ? v.mAxis[1].min : v.mAxis[1].max,
                      p.z >= 0 ? v.mAxis[2].min : v.mAxis[2].max);
}

u32 SplitAxis(const VolTree::Node* n) {
  const u32 k = n->GetAxis();
  return k < kNumBoundAxes ? k : 0;
}

// Frames are shown when they and their group both carry the bits; a frame outside any group
// answers for itself.
u32 SharedFlags(const CScnFrame* frame) {
  const u32 f = frame->GetFlags();
  const CScnGrp* group = frame->GetGroup();
  return f & (group ? group->GetFlags() : f);
}

bool PassesKind(const CScnFrame* frame, const TKindFilter& filter) {
  const u32 kind = frame->GetKind();
  if (kind >= kNodeKindCount) return false;
  const u32 f = frame->GetFlags();
  return (f & filter.mRequired[kind]) == filter.mRequired[kind] && (f & filter.mForbidden[kind]) == 0;
}

}  // namespace

void CSpatialNode::MarkDirty() {
  if (mFlags & kOnDirtyList) return;
  if (!mMgr || !mMgr->mDirty.push_back(this)) return;
  mDirtyIndex = mMgr->mDirty.size() - 1;
  mFlags |= kOnDirtyList;
}

CSpatialMgr::CSpatialMgr() { Init(5, 32, 8.0f); }

CSpatialMgr::~CSpatialMgr() {
  for (CSpatialNode* n : mEntries) {
    if (n->mFrame) n->mFrame->mSpatialNode = nullptr;
    cfg::DestroyObject(0, n);
  }
  mEntries.free_mem();
  mDirty.free_mem();
  mQueryStack.free_mem();
  mNodeStack.free_mem();
}

void CSpatialMgr::Insert(CScnFrame* frame) {
  if (!frame || frame->mSpatialNode || !mRoot) return;
  CSpatialNode* node = cfg::CreateObject<CSpatialNode>(0);
  if (!node) return;
  node->mFrame = frame;
  node->mMgr = this;
  node->mIndex = mEntries.size();
  node->mItem = AddItem(node);
  if (!node->mItem || !mEntries.push_back(node)) {
    if (node->mItem) RemoveItem(node->mItem);
    cfg::DestroyObject(0, node);
    return;
  }
  frame->mSpatialNode = node;
  node->MarkDirty();
}

void CSpatialMgr::Remove(CScnFrame* frame) {
  if (!frame || !frame->mSpatialNode) return;
  CSpatialNode* node = frame->mSpatialNode;
  if (node->mMgr != this) return;
  RemoveItem(node->mItem);
  if ((node->mFlags & CSpatialNode::kOnDirtyList) && node->mDirtyIndex < mDirty.size() &&
      mDirty[node->mDirtyIndex] == node) {
    // An update in progress walks the list by index: the place is emptied rather than filled.
    const u32 at = node->mDirtyIndex;
    if (mUpdating) {
      mDirty[at] = nullptr;
    } else {
      CSpatialNode* last = mDirty.back();
      mDirty[at] = last;
      if (last) last->mDirtyIndex = at;
      mDirty.pop_back();
    }
  }
  CSpatialNode* last = mEntries.back();
  mEntries[node->mIndex] = last;
  last->mIndex = node->mIndex;
  mEntries.pop_back();
  frame->mSpatialNode = nullptr;
  cfg::DestroyObject(0, node);
}

void CSpatialMgr::Update() {
  if (!mRoot) return;
  mLastDirty = mDirty.size();
  u32 moved = 0;
  mUpdating = true;
  // A bounds update may mark further entries: they join this pass.
  for (u32 i = 0; i < mDirty.size(); ++i) {
    CSpatialNode* n = mDirty[i];
    if (!n) continue;
    if (n->mFrame) n->mFrame->UpdateBounds(1);
    n->mFlags &= ~CSpatialNode::kOnDirtyList;
    n->mItem->mVolume = n->mBounds;
    if (ItemMoved(n->mItem)) ++moved;
  }
  mUpdating = false;
  mDirty.clear();
  mLastMoved = moved;
  mLastPushed = 0;
  if (moved || !mPending->mItemList.Empty()) {
    mLastPushed = FlushPending(true);
    phy::col::TUpdateWalk refit{this};
    Walk(refit);
  }
  DebugDraw();
}

void CSpatialMgr::ProcessItems(Node* node, u32 planes, const TKindFilter& filter, TVisibleSet& set,
                               const TFrustum& frustum) {
  ++mCounters.mItemPasses;
  node->mItemList.ForEach([&](Item* it) {
    ++mCounters.mItemsSeen;
    const CSpatialNode* entry = static_cast<const CSpatialNode*>(it->mUserData);
    CScnFrame* s = entry->mFrame;
    if (!s || (SharedFlags(s) & 0x81u) != 0x81u || !PassesKind(s, filter)) return;
    ++mCounters.mItemsAccepted;
    if (planes && (s->GetFlags() & kFlagCullable)) {
      for (u32 p = 0; p < 6; ++p) {
        if (!(planes & (1u << p))) continue;
        ++mCounters.mItemPlaneTests;
        const GVec4<float>& plane = frustum.mPlanes[p];
        if (PlaneDistance(plane, FarCorner(it->mVolume, plane)) < 0.0f) return;
      }
    }
    if (set.mLists[s->GetKind()].push_back(s)) ++mItemsReturned;
  });
}

void CSpatialMgr::Query(const TKindFilter& filter, TVisibleSet& set, const TFrustum& frustum) {
  if (!mRoot) return;
  if (!mDirty.empty() || !mPending->mItemList.Empty()) Update();
  mCounters = TQueryCounters();
  mItemsReturned = 0;
  mNodesDropped = 0;
  mQueryStack.clear();
  if (!mQueryStack.push_back(TQueryEntry{mRoot, ComputeFrustumKDop(frustum), kAllPlanes})) return;
  while (!mQueryStack.empty()) {
    TQueryEntry e = mQueryStack.back();
    Node* n = e.mNode;
    ++mCounters.mNodesVisited;
    if (!n->mItemList.Empty()) ++mCounters.mNodesWithItems;
    const u32 k = SplitAxis(n);
    bool drop = false;
    if (e.mPlanes) {
      phy::col::Range<float>& q = e.mBounds.mAxis[k];
      const phy::col::Range<float>& r = n->mVolume.mAxis[k];
      if (r.max < q.min || r.min > q.max) {
        drop = true;
      } else {
        if (r.min > q.min) q.min = r.min;
        if (r.max < q.max) q.max = r.max;
        for (u32 p = 0; p < 6 && !drop; ++p) {
          if (!(e.mPlanes & (1u << p))) continue;
          ++mCounters.mNodePlaneTests;
          const GVec4<float>& plane = frustum.mPlanes[p];
          if (PlaneDistance(plane, FarCorner(n->mVolume, plane)) < 0.0f) drop = true;
          else if (PlaneDistance(plane, NearCorner(n->mVolume, plane)) > 0.0f) e.mPlanes &= ~(1u << p);
        }
      }
      if (!drop) ProcessItems(n, e.mPlanes, filter, set, frustum);
    } else {
      ++mCounters.mNodesUntested;
      ProcessItems(n, 0, filter, set, frustum);
    }
    if (drop || !n->HasChildren()) {
      if (drop) ++mNodesDropped;
      mQueryStack.pop_back();
      continue;
    }
    const float q0 = e.mBounds.mAxis[k].min, q1 = e.mBounds.mAxis[k].max;
    const float u = n->mSplit.max, l = n->mSplit.min;
    const bool first = q0 <= u, second = q1 >= l;
    // The first child takes the entry's place, the second goes above it and is walked first. The
    // stack grows with the tree, so no branch is ever left out.
    if (first) {
      TQueryEntry& top = mQueryStack.back();
      top = e;
      top.mNode = n->mLeft;
      if (u < q1) top.mBounds.mAxis[k].max = u;
    } else {
      mQueryStack.pop_back();
    }
    if (second) {
      TQueryEntry s = e;
      s.mNode = n->mRight;
      if (l > q0) s.mBounds.mAxis[k].min = l;
      if (!mQueryStack.push_back(s)) return;
    }
  }
}

template <class F>
void CSpatialMgr::ForEachFrame(const F& f) {
  mNodeStack.clear();
  if (!mRoot || !mNodeStack.push_back(mRoot)) return;
  while (!mNodeStack.empty()) {
    Node* n = mNodeStack.back();
    mNodeStack.pop_back();
    n->mItemList.ForEach([&](Item* it) { f(static_cast<const CSpatialNode*>(it->mUserData)->mFrame); });
    if (n->HasChildren() && (!mNodeStack.push_back(n->mRight) || !mNodeStack.push_back(n->mLeft))) return;
  }
}

void CSpatialMgr::QueryAll(const TKindFilter& filter, TVisibleSet& set) {
  if (!mRoot) return;
  if (!mDirty.empty() || !mPending->mItemList.Empty()) Update();
  ForEachFrame([&](CScnFrame* s) {
    if (!s || !(SharedFlags(s) & kFlagEnabled) || !PassesKind(s, filter)) return;
    set.mLists[s->GetKind()].push_back(s);
  });
}

void CSpatialMgr::DebugDraw() {
  const u32 w = mDebugFlags;
  if (w & 3u) {
    const u32 mode = ((w & 1u) ? VolTree::kDrawNodes | VolTree::kDrawOverfullRed : 0) | ((w & 2u) ? VolTree::kDrawItems : 0);
    if (phy::col::IDebugDrawer* drawer = phy::col::GetDebugDraw()) phy::col::DrawVolTree(*this, drawer, mode);
  }
  if (!(w & 0x1Cu)) return;
  // The scene objects draw through the engine's debug drawer, which the graphics side installs as
  // the collision code's drawer.
  const CPhyDebugDraw* installed = dynamic_cast<const CPhyDebugDraw*>(phy::col::GetDebugDraw());
  if (!installed || !mRoot) return;
  const u32 options = ((w & 0x04u) ? CScnObj::kDebugBox : 0u) | ((w & 0x08u) ? CScnObj::kDebugSphere : 0u) |
                      ((w & 0x10u) ? CScnObj::kDebugLod : 0u);
  // Collected first: drawing brings world transforms up to date, which may mark entries dirty.
  dtl::vector<dtl::CRefPtr<CScnObj>> objects;
  ForEachFrame([&](CScnFrame* frame) {
    if (CScnObj* object = CScnFrame::AsObject(frame)) objects.push_back(dtl::CRefPtr<CScnObj>(object));
  });
  for (const dtl::CRefPtr<CScnObj>& object : objects) object->DebugDraw(installed->GetDrawer(), options);
}

}  // namespace qoz::gfx

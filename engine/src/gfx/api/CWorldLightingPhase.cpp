#include "gfx/api/CWorldLightingPhase.h"

#include "gal/CRenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CObjLightCache.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/CVisual.h"
#include "gfx/visuals/CVisualLensFlare.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
using phy::col::kNumBoundAxes;

const qot::HashStringConst kSH1Names[3] = {qot::HashStringConst("_WorldSH1R"), qot::HashStringConst("_WorldSH1G"),
                                            qot::HashStringConst("_WorldSH1B")};
const qot::HashStringConst kSH2Names[3] = {qot::HashStringConst("_WorldSH2R"), qot::HashStringConst("_WorldSH2G"),
                                            qot::HashStringConst("_WorldSH2B")};
const qot::HashStringConst kLightDPName("_LightDP");
const qot::HashStringConst kLightColorName("_LightColor");
const qot::HashStringConst kLightTypeMaskName("_LightTypeMask");
const qot::HashStringConst kLightCountName("_LightCount");
const qot::HashStringConst kLightingName("Lighting");
const qot::HashStringConst kLensFlareKind("visLENSFLARE");

s32 gFrameStamp = 0;

u32 Bit(s32 slot) { return slot >= 0 && slot < 32 ? 1u << slot : 0u; }

// Disjoint on some axis; an empty interval meets nothing.
bool Disjoint(const TKDop& a, const TKDop& b) {
  for (u32 k = 0; k < kNumBoundAxes; ++k) {
    const phy::col::Range<float>& p = a.mAxis[k];
    const phy::col::Range<float>& q = b.mAxis[k];
    if (p.min > p.max || q.min > q.max || p.max < q.min || q.max < p.min) return true;
  }
  return false;
}

bool Contains(const TKDop& outer, const TKDop& inner) {
  for (u32 k = 0; k < kNumBoundAxes; ++k) {
    const phy::col::Range<float>& o = outer.mAxis[k];
    const phy::col::Range<float>& i = inner.mAxis[k];
    if (o.min > o.max || i.min < o.min || i.max > o.max) return false;
  }
  return true;
}

const TKDop* BoundsOf(const CScnFrame* frame) {
  return frame->GetSpatialNode() ? &frame->GetSpatialNode()->GetBounds() : nullptr;
}

}  // namespace

struct CWorldLightingPhase::TWalkEntry {
  phy::col::VolTree::Node* mNode;
  TKDop mBounds;
  u32 mLights;
  u32 mCovered;
};

s32 CWorldLightingPhase::GetFrameStamp() { return gFrameStamp; }

CWorldLightingPhase::CWorldLightingPhase() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  mTemplate = manager->GetDefaultPrimitiveParams();
  if (gal::CParams* t = mTemplate.get()) {
    for (u32 c = 0; c < 3; ++c) {
      mSH1[c] = t->Add<GVec4<float>>(kSH1Names[c].Get(), GVec4<float>(0, 0, 0, 0), false);
      GMat3x3<float> zero;
      for (float& v : zero.m) v = 0.0f;
      mSH2[c] = t->Add<GMat3x3<float>>(kSH2Names[c].Get(), zero, false);
    }
    mLightDP = t->Add<GVec3<float>>(kLightDPName.Get(), GVec3<float>(0, 0, 0), false);
    mLightColor = t->Add<GColor<float>>(kLightColorName.Get(), GColor<float>(0, 0, 0, 0), false);
    mLightTypeMask = t->Add<u32>(kLightTypeMaskName.Get(), 0u, false);
    mLightCount = t->Add<u32>(kLightCountName.Get(), 0u, false);
  }
  if (gal::CParams* context = manager->GetGlobalParams())
    mLighting = context->Add<TTextureRef>(kLightingName.Get(), TTextureRef(), false);
  for (u32 c = 0; c < 3; ++c) mSHMask |= Bit(mSH1[c]) | Bit(mSH2[c]);
  mLightMask = Bit(mLightDP) | Bit(mLightColor) | Bit(mLightTypeMask) | Bit(mLightCount);
  mLightingMask = Bit(mLighting);
}

CWorldLightingPhase::~CWorldLightingPhase() { mStack.free_mem(); }

void CWorldLightingPhase::Update(const TRenderParams& params) {
  const u32 objectCount = params.mObjects.Count();
  const u32 uses = mSHMask | mLightMask | mLightingMask;
  if (params.mLights.Count() == 0) {
    // Every object written below is reset, the ones reading only the light among them: none keeps
    // a dominant light of an earlier frame, which may since have gone.
    for (u32 i = 0; i < objectCount; ++i) {
      CScnObj* object = params.mObjects[i];
      if (!object || !((object->GetPrimMaskA() | object->GetObjParamDeps()) & (mSHMask | mLightMask))) continue;
      CObjLightCache* cache = object->GetLightCache();
      if (!cache) continue;
      cache->Reset(gFrameStamp);
      cache->SetSH(params.mSettings.mDefaultSH);
    }
  } else {
    ++gFrameStamp;
    for (u32 i = 0; i < params.mLights.Count(); ++i) {
      CScnLight* light = params.mLights[i];
      if (!light || !(light->GetFlags() & kFlagShadowCast)) continue;
      if (CLightObjCache* lists = light->GetObjCache()) {
        lists->mReceivers.clear();
        lists->mCasters.clear();
      }
    }
    for (u32 i = 0; i < objectCount; ++i) {
      CScnObj* object = params.mObjects[i];
      if (!object || !((object->GetPrimMaskA() | object->GetObjParamDeps()) & uses)) continue;
      if (CObjLightCache* cache = object->GetLightCache()) cache->Reset(gFrameStamp);
    }
    mLastBatches = 0;
    for (u32 first = 0; first < params.mLights.Count(); first += kBatch) {
      const u32 n = params.mLights.Count() - first < kBatch ? params.mLights.Count() - first : kBatch;
      // The range steps by its stride: the batch is gathered into plain pointers.
      CScnLight* batch[kBatch];
      for (u32 i = 0; i < n; ++i) batch[i] = params.mLights[first + i];
      WalkBatch(params, batch, n);
      ++mLastBatches;
    }
  }
  for (u32 i = 0; i < objectCount; ++i) {
    CScnObj* object = params.mObjects[i];
    if (object && ((object->GetPrimMaskA() | object->GetObjParamDeps()) & (mSHMask | mLightMask))) WriteObject(*object);
  }
}

void CWorldLightingPhase::WalkBatch(const TRenderParams& params, CScnLight* const* lights, u32 count) {
  CSpatialMgr* spatial = params.mSpatialMgr;
  if (!spatial || !spatial->mRoot) return;
  if (!spatial->mDirty.empty()) spatial->Update();
  TWalkEntry start;
  start.mNode = spatial->mRoot;
  start.mBounds.SetEmpty();
  start.mLights = 0;
  start.mCovered = 0;
  for (u32 i = 0; i < count; ++i) {
    const TKDop* b = lights[i] ? BoundsOf(lights[i]) : nullptr;
    if (!b) continue;
    for (u32 k = 0; k < kNumBoundAxes; ++k)
      if (!b->IsEmpty(k)) start.mBounds.Extend(k, b->mAxis[k].min, b->mAxis[k].max);
    start.mLights |= 1u << i;
  }
  if (!start.mLights) return;
  const s32 stamp = gFrameStamp;
  mStack.clear();
  if (!mStack.push_back(start)) return;
  while (!mStack.empty()) {
    TWalkEntry e = mStack.back();
    phy::col::VolTree::Node* node = e.mNode;
    const u32 axis = node->GetAxis() < kNumBoundAxes ? node->GetAxis() : 0;
    phy::col::Range<float>& q = e.mBounds.mAxis[axis];
    const phy::col::Range<float>& r = node->mVolume.mAxis[axis];
    if (r.max < q.min || r.min > q.max) {
      mStack.pop_back();
      continue;
    }
    if (r.min > q.min) q.min = r.min;
    if (r.max < q.max) q.max = r.max;
    // Lights that hold the whole node need no test per object below it; lights that miss it go.
    for (u32 i = 0; i < count; ++i) {
      if (!(e.mLights & (1u << i))) continue;
      const TKDop& light = *BoundsOf(lights[i]);
      if (Contains(light, node->mVolume)) e.mCovered |= 1u << i;
      else if (Disjoint(light, node->mVolume)) e.mLights &= ~(1u << i);
    }
    if (e.mLights) LeafStep(node, lights, e.mLights, e.mCovered, stamp);
    if (!e.mLights || !node->HasChildren()) {
      mStack.pop_back();
      continue;
    }
    const float q0 = e.mBounds.mAxis[axis].min, q1 = e.mBounds.mAxis[axis].max;
    const float u = node->mSplit.max, l = node->mSplit.min;
    const bool first = q0 <= u, second = q1 >= l;
    if (first) {
      TWalkEntry& top = mStack.back();
      top = e;
      top.mNode = node->mLeft;
      if (u < q1) top.mBounds.mAxis[axis].max = u;
    } else {
      mStack.pop_back();
    }
    if (second) {
      TWalkEntry s = e;
      s.mNode = node->mRight;
      if (l > q0) s.mBounds.mAxis[axis].min = l;
      if (!mStack.push_back(s)) return;
    }
  }
}

void CWorldLightingPhase::LeafStep(void* nodeIn, CScnLight* const* lights, u32 mask, u32 covered, s32 stamp) {
  const u32 uses = mSHMask | mLightMask | mLightingMask;
  auto* node = static_cast<phy::col::VolTree::Node*>(nodeIn);
  node->mItemList.ForEach([&](phy::col::VolTree::Item* item) {
    const CSpatialNode* entry = static_cast<const CSpatialNode*>(item->mUserData);
    CScnObj* object = entry ? CScnFrame::AsObject(entry->mFrame) : nullptr;
    if (!object) return;
    const u32 flags = object->GetFlags();
    CObjLightCache* cache = object->FindLightCache();
    const bool lit = cache && cache->GetStamp() == stamp && ((object->GetPrimMaskA() | object->GetObjParamDeps()) & uses);
    if (!lit && !(flags & (kFlagShadowCast | kFlagShadowRecv))) return;
    const CScnGrp* group = object->GetGroup();
    const bool shadowed = (flags & kFlagVisible) && (flags & kFlagEnabled) && group && (group->GetFlags() & kFlagEnabled);
    for (u32 i = 0; i < 32; ++i) {
      if (!(mask & (1u << i))) continue;
      CScnLight* light = lights[i];
      // A light that holds the whole node spares its own test only: the others of the batch still
      // meet or miss each object.
      if (!(covered & (1u << i)) && Disjoint(entry->GetBounds(), *BoundsOf(light))) continue;
      if (lit) {
        if (light->GetFlags() & 0x800u) cache->AddLight(light);
        else cache->ConsiderLight(light);
      }
      if (shadowed && (light->GetFlags() & kFlagShadowCast)) {
        CLightObjCache* lists = light->GetObjCache();
        if (!lists) continue;
        if (flags & kFlagShadowCast) lists->mCasters.push_back(object);
        if (flags & kFlagShadowRecv) lists->mReceivers.push_back(object);
      }
    }
  });
}

void CWorldLightingPhase::WriteObject(CScnObj& object) {
  gal::CParams* p = object.GetShaderParams();
  CObjLightCache* cache = object.FindLightCache();
  // The block is a clone of the template: the slots are the template's while the layouts agree.
  if (!p || !cache || !mTemplate || p->GetLayoutHash() != mTemplate->GetLayoutHash()) return;
  if (mLightDP < 0 || mLightColor < 0 || mLightTypeMask < 0 || mSH1[2] < 0 || mSH2[2] < 0) return;
  u32 m = 0;
  if (CScnLight* dominant = cache->GetDominant()) {
    if (CScnLightPoint* point = CScnLight::AsPointLight(dominant)) {
      p->SetValue<GVec3<float>>(u32(mLightDP), point->GetWorldPosition(), false);
      const GColor<float>& c = point->mColor;
      const float i = point->mIntensity;
      p->SetValue<GColor<float>>(u32(mLightColor), GColor<float>(c.r * i, c.g * i, c.b * i, c.a * i), false);
      m |= 2;
    } else if (CScnLightDirectional* directional = CScnLight::AsDirectionalLight(dominant)) {
      const GVec3<float>& d = directional->mDirection;
      p->SetValue<GVec3<float>>(u32(mLightDP), GVec3<float>(-d.x, -d.y, -d.z), false);
      const GColor<float>& c = directional->mColor;
      const float i = directional->mIntensity;
      p->SetValue<GColor<float>>(u32(mLightColor), GColor<float>(c.r * i, c.g * i, c.b * i, c.a * i), false);
      m |= 1;
    }
  }
  p->SetValue<u32>(u32(mLightTypeMask), m, false);
  const float* sh = cache->GetSH();
  for (u32 ch = 0; ch < 3; ++ch) {
    const auto c = [sh, ch](u32 k) { return sh[k * 3 + ch]; };
    p->SetValue<GVec4<float>>(u32(mSH1[ch]), GVec4<float>(c(1), c(2), c(3), c(0)), false);
    GMat3x3<float> m2;
    const float rows[9] = {c(8) - c(6), c(4), c(7), 0.0f, -c(8) - c(6), c(5), 0.0f, 0.0f, 2.0f * c(6)};
    for (u32 k = 0; k < 9; ++k) m2.m[k] = rows[k];
    p->SetValue<GMat3x3<float>>(u32(mSH2[ch]), m2, false);
  }
}

void SetLensFlareLight(const GVec3<float>& position, s32 mode, CScnGrp* group) {
  if (!group) return;
  for (CScnFrame* f = group; f; f = CScnFrame::Next(group, f)) {
    CScnObj* object = CScnFrame::AsObject(f);
    if (!object) continue;
    for (u32 v = 0; v < object->GetVisualCount(); ++v) {
      CVisual* visual = object->GetVisualAt(v).get();
      if (visual && visual->GetType() == kLensFlareKind.Get()) static_cast<CVisualLensFlare*>(visual)->SetLight(position, mode);
    }
  }
}

}  // namespace qoz::gfx

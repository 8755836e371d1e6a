#include "gfx/api/CScnGrp.h"

#include "SceneReader.h"
#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/tasks/CQueueManager.h"
#include "gal/CTexture.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CWorld.h"
#include "qot/dtl/algorithm.h"
#include "qot/debug/assert.h"

namespace qoz::gfx {

CScnGrp::CScnGrp() : CScnNode(kKindGroup) { mFlags = kFlagVisible | kFlagEnabled; }

CScnGrp::~CScnGrp() {
  mAnimSlots.Release();
  Clear();
  if (mScene) Unregister(this);
  mNodes.free_mem();
  mSerials.free_mem();
  mLoadQueue.Reset();
}

int CScnGrp::Init(const qot::HashStringNS& name, CScene* aScene) {
  QOZ_ASSERT_MSG(aScene, "gfx::CScnGrp::Init: Scene can't be null here!!!");
  CScene* scene = aScene;
  if (!scene) return 0;
  if (!CScnNode::Init(name, name, nullptr)) return 0;
  mScene = scene;
  mLoaded = 0;
  Register(this);
  return 1;
}

void CScnGrp::Register(CScnFrame* root) {
  if (!mScene || !root) return;
  CSpatialMgr* spatial = mScene->GetSpatialMgr();
  for (CScnFrame* f = root; f; f = Next(root, f)) {
    f->mGroup = this;
    if (spatial) spatial->Insert(f);
    const u32 kind = f->GetKind();
    // A group taken in by this one hands its nodes over: they are updated and unregistered through
    // this list from now on, so its own would outlive them.
    if (f != this && kind == kKindGroup) static_cast<CScnGrp*>(f)->ForgetNodes();
    if (f != this && (kind == kKindObject || kind == kKindCamera || kind == kKindGroup || kind == kKindLight)) {
      if (mNextSerial == 0xFFFFFFFFu) RenumberNodes();
      if (!mNodes.push_back(f)) continue;
      if (!mSerials.push_back(++mNextSerial)) {
        mNodes.pop_back();
        continue;
      }
      f->mGroupSerial = mNextSerial;
    }
  }
}

void CScnGrp::Unregister(CScnFrame* root) {
  if (!mScene || !root) return;
  CSpatialMgr* spatial = mScene->GetSpatialMgr();
  // A group un-nested from this one (the root of what leaves) stands alone in the scene it had.
  CScnGrp* unnested = root != this && root->GetKind() == kKindGroup ? static_cast<CScnGrp*>(root) : nullptr;
  if (unnested && (unnested->mScene != mScene || unnested->GetParent())) unnested = nullptr;
  const bool all = root == this;
  for (CScnFrame* f = root; f; f = Next(root, f)) {
    if (!all && f->mGroupSerial) {
      const u32* at = dtl::lower_bound(mSerials.begin(), mSerials.end(), f->mGroupSerial);
      const u32 i = u32(at - mSerials.begin());
      if (at != mSerials.end() && *at == f->mGroupSerial && mNodes[i] == f) {
        mNodes[i] = nullptr;
        ++mNodeHoles;
      }
    }
    f->mGroup = nullptr;
    f->mGroupSerial = 0;
    // A nested group leaves with its root: it must not keep a scene it is no longer registered in,
    // unless the root stays in the scene on its own and takes it along.
    if (!unnested && f != this && f->GetKind() == kKindGroup && static_cast<CScnGrp*>(f)->mScene == mScene)
      static_cast<CScnGrp*>(f)->mScene = nullptr;
    if (spatial) spatial->Remove(f);
  }
  // The whole subtree leaves: every node the list holds is in it.
  if (all) ForgetNodes();
  else if (mNodeHoles * 2 > mNodes.size()) CloseNodeHoles();
  if (unnested) {
    unnested->mScene = mScene;
    unnested->Register(unnested);
  }
}

void CScnGrp::ForgetNodes() {
  mNodes.clear();
  mSerials.clear();
  mNodeHoles = 0;
}

void CScnGrp::CloseNodeHoles() const {
  if (!mNodeHoles) return;
  u32 to = 0;
  for (u32 i = 0; i < mNodes.size(); ++i) {
    if (!mNodes[i]) continue;
    mNodes[to] = mNodes[i];
    mSerials[to] = mSerials[i];
    ++to;
  }
  mNodes.resize(to);
  mSerials.resize(to);
  mNodeHoles = 0;
}

// The serials must keep increasing along the list: before they would wrap, they start again at 1.
void CScnGrp::RenumberNodes() {
  CloseNodeHoles();
  for (u32 i = 0; i < mNodes.size(); ++i) {
    mSerials[i] = i + 1;
    mNodes[i]->mGroupSerial = i + 1;
  }
  mNextSerial = mNodes.size();
}

void CScnGrp::LeaveScene() {
  if (!mScene) return;
  // While nested, its nodes are registered with the outer group, which still holds them.
  if (!mGroup || mGroup == this) Unregister(this);
  mScene = nullptr;
}

void CScnGrp::RemoveFromScene() {
  if (mScene) mScene->RemoveGroup(GetName());
}

void CScnGrp::DetachAll() {
  while (mFirstChild) Detach(mFirstChild);
}

void CScnGrp::Clear() {
  DetachAll();
  CancelLoad();
  mLoaded = 0;
}

void CScnGrp::SetLayer(u8 layer) {
  mLayer = layer;
  SetFlagsInSubtree(this, kLayerMask, u32(layer & 0xF) << kLayerShift, 1u << kKindObject);
}

void CScnGrp::SetEnabled(bool enabled) {
  if (enabled) mFlags |= kFlagEnabled;
  else mFlags &= ~u32(kFlagEnabled);
}

CScnCam* CScnGrp::CreateCamera(const qot::HashStringNS& searchName, const qot::HashStringNS& name) {
  CScnCam* camera = CWorld::CreateNamedCamera(searchName, name);
  if (camera) AddChild(this, camera);
  return camera;
}

CScnObj* CScnGrp::FindObject(const qot::HashStringNS& searchName, int option) {
  return AsObject(CScnNode::FindByUserName(this, searchName, option));
}

CScnCam* CScnGrp::FindCamera(const qot::HashStringNS& searchName, int option) {
  return AsCamera(CScnNode::FindByUserName(this, searchName, option));
}

void CScnGrp::RemoveCamera(CScnCam* camera) {
  if (camera && Contains(this, camera, 1)) Detach(camera);
}

resFileId CScnGrp::GetFileId() const { return mScene ? mScene->GetGroupSource(this).first : resFileId(); }

void CScnGrp::VisitTextures(bool load) {
  const CPropType* textureType = CPropTypeBuilder<dtl::CRefPtrConst<gal::CTexture>>::Value();
  for (CScnFrame* f = this; f; f = Next(this, f)) {
    CScnObj* object = AsObject(f);
    if (!object) continue;
    for (u32 v = 0; v < object->GetVisualCount(); ++v) {
      const CVisual::TRef visual = object->GetVisualAt(v);
      for (u32 m = 0; visual && m < visual->GetMaterialCount(); ++m) {
        const CMaterial::TRef material = visual->GetMaterialAt(m);
        gal::CParams* params = material ? material->GetParams() : nullptr;
        for (u32 slot = 0; params && slot < params->GetSlotCount(); ++slot) {
          if (CPropDef(params->GetDefinition(slot)).GetType() != textureType) continue;
          // The block refers to textures as constant; loading is what their owner does to them.
          gal::CTexture* texture =
              const_cast<gal::CTexture*>(params->GetValue<dtl::CRefPtrConst<gal::CTexture>>(slot).get());
          if (!texture) continue;
          if (load) texture->Load();
          else texture->Unload();
        }
      }
    }
  }
}

void CScnGrp::Update(s32 elapsedMs) {
  if (mParent) return;
  mAnimSlots.Update(elapsedMs);
  CloseNodeHoles();
  if (mNodes.empty()) return;
  // A node's update may detach, destroy or add nodes: the pass walks the list it started with,
  // holding each node, and calls a node only while it is still registered here as it was then.
  struct TEntry {
    CScnFrame* node;
    u32 serial;
  };
  dtl::svector<TEntry> pass;
  if (!pass.reserve(mNodes.size())) return;
  for (CScnFrame* n : mNodes) {
    n->AddRef();
    pass.push_back(TEntry{n, n->mGroupSerial});
  }
  dtl::CRefPtr<CScnGrp> self(this);
  for (const TEntry& e : pass)
    if (e.node->mGroup == this && e.node->mGroupSerial == e.serial) e.node->Update(elapsedMs);
  for (const TEntry& e : pass) e.node->Release();
}

void CScnGrp::Invalidate() { CScnNode::Invalidate(); }

bool CScnGrp::Load() {
  mLoaded = 0;
  mLoadFailed = 0;
  const resFileId file = GetFileId();
  if (file.IsEmpty()) return false;
  gal::Stats().mLoading = 1;
  const resRef description = CScene::LoadResource(file);
  mLoaded = LoadGroupDesc(resLock(description), *this, resLock(), qotTaskQueue()) ? 1 : 0;
  mLoadFailed = mLoaded ? 0 : 1;
  gal::Stats().mLoading = 0;
  return mLoaded != 0;
}

bool CScnGrp::LoadAsync() {
  if (IsLoading()) return false;
  mLoaded = 0;
  mLoadFailed = 0;
  const resRef description = CScene::LoadResource(GetFileId());
  qot::CQueueManager::CreateQueue(mLoadQueue, qot::GetQueueManager(), qot::HashStringNS("AsyncGroupLoad"),
                                  qot::ETaskQueueKind_Sequential, qot::ETaskPriority_Normal);
  const bool read = LoadGroupDesc(resLock(description), *this, resLock(), mLoadQueue);
  // Without a queue manager everything was read at once.
  if (!IsLoading()) mLoaded = read ? 1 : 0;
  mLoadFailed = !IsLoading() && !read ? 1 : 0;
  return read;
}

bool CScnGrp::IsLoaded() const {
  return mLoaded != 0 || (IsLoading() && qot::GetQueueState(mLoadQueue) != qot::ETaskState_Running);
}

namespace {
void SettleGeometryBuffers() {
  if (gal::CRenderManager* render = CAPI::GetRenderManager()) render->FinaliseSharedGeometryBuffers();
}
}  // namespace

bool CScnGrp::FinishLoad() {
  if (!IsLoading()) return true;
  const qotTaskQueue queue = mLoadQueue;
  // Every run takes a step of every task at least: the visuals left are a bound on the runs.
  while (qot::GetQueueState(queue) == qot::ETaskState_Running) qot::FlushQueue(queue);
  qot::RemoveQueue(qot::GetQueueManager(), queue);
  ForgetVisualLoads(queue);
  mLoadQueue.Reset();
  SettleGeometryBuffers();
  mLoaded = 1;
  return true;
}

void CScnGrp::CancelLoad() {
  if (!IsLoading()) return;
  const qotTaskQueue queue = mLoadQueue;
  qot::RemoveQueue(qot::GetQueueManager(), queue);
  ForgetVisualLoads(queue);
  mLoadQueue.Reset();
  DetachAll();
  SettleGeometryBuffers();
  mLoaded = 0;
}

}  // namespace qoz::gfx

#include "gfx/api/CScene.h"

#include "gfx/api/CVisualPS.h"

#include "SceneReader.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/Handles.h"
#include "gfx/desc/ActionDesc.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "sal/crt.h"

namespace qoz::gfx {

namespace {

resRef LoadFile(const resFileId& file) { return CScene::LoadResource(file); }

// Reads the file an entry of the list was made from again into what it made, with the description
// read before; the read may change the scene's lists, so what it needs is held first.
template <class TEntry, class TRead>
bool ReloadSource(TNamedList<TEntry>& list, u32 index, const TRead& read) {
  if (index >= list.Size()) return false;
  const auto made = list.At(index).first;
  const CScene::TSource source = list.At(index).second;
  if (!made || source.first.IsEmpty()) return false;
  const resRef fresh = LoadFile(source.first);
  list.At(index).second.second = fresh;
  return read(resLock(fresh), *made, resLock(source.second));
}

// Cancels a group's load in progress when the scene holds its only reference.
void CancelIfSole(CScnGrp* group) {
  if (group && group->GetRefCount() == 1 && group->IsLoading()) group->CancelLoad();
}

}  // namespace

// ---- scene ----

// A program without graphics (a headless server, a tool) still reads scenes, for their groups,
// cameras and triggers: through the resource manager, as the graphics manager would.
resRef CScene::LoadResource(const resFileId& file) {
  if (file.IsEmpty()) return resRef();
  if (CManager* manager = CManager::Get()) return manager->LoadResource(file);
  res::CResManager* resources = qot::GetResManager();
  return resources ? resources->Load(file) : resRef();
}

CScene::CScene(CWorld* world) : mWorld(world) {}

CScene::~CScene() {
  // Letting the contents go runs their actions (a playing sequence is stopped, its shots undone and
  // ended), which hand the scene out again: a count held here keeps those handles from bringing it
  // to zero, and so to its destruction, a second time.
  AddRef();
  Clear();
  mGroups.FreeMem();
  mAnims.FreeMem();
  mTriggers.FreeMem();
  mSequences.FreeMem();
  mActiveParticleSystems.free_mem();
  mPostUpdate.free_mem();
  mPostUpdateIds.free_mem();
}

void CScene::Destroy() {
  if (mWorld) mWorld->DestroyScene(this);
  else cfg::DestroyObject(0, this);
}

int CScene::Init(const qot::HashStringNS& name) {
  Clear();
  mFileId = resFileId();
  mResource.Reset();
  mName = name;
  mSpatial = cfg::CreateObject<CSpatialMgr>(0);
  CScnGrp* group = CWorld::CreateGroup();
  if (!group) return 1;
  mCameraGroup = group;
  if (!group->Init(qot::HashStringNS(kDefaultCameraGroupName), this)) mCameraGroup.reset();
  return 1;
}

void CScene::Clear() {
  Unload(resFileId());
  if (mCameraGroup) mCameraGroup->LeaveScene();
  mCameraGroup.reset();
  cfg::DestroyObject(0, mSpatial);
  mSpatial = nullptr;
}

int CScene::Load(const resFileId& file, int mode) {
  dtl::CRefPtr<CScene> hold(this);
  resRef loaded = LoadFile(file);
  resRef previous = (!file.IsEmpty() && file == mFileId) ? mResource : resRef();
  int result = 1;
  if (mode >= 0 && mode <= 2) {
    reader::TOptions& options = reader::Options();
    const u8 deferred = options.deferGroupContents;
    options.deferGroupContents = mode != 0 ? 1 : 0;
    result = reader::ReadScene(resLock(loaded), *this, resLock(previous));
    options.deferGroupContents = deferred;
    if (mode == 1) {
      // Starting a load may change the list: walk the groups as they were.
      dtl::vector<dtl::CRefPtr<CScnGrp>> groups;
      mGroups.ForEach([&groups](const TGroup& g) { groups.push_back(g.group); });
      for (const dtl::CRefPtr<CScnGrp>& g : groups)
        if (g->GetScene() == this) g->LoadAsync();
    }
  }
  mFileId = file;
  mResource = loaded;
  return result;
}

void CScene::Unload(const resFileId& file) {
  if (file.IsEmpty()) {
    mSequences.ForEach([](TSequenceEntry& s) {
      if (s.first) {
        s.first->Stop(true);
        s.first->ForgetScene();
      }
      s.first.reset();
    });
    mTriggers.ForEach([](TTriggerEntry& t) {
      if (t.first) t.first->ForgetScene();
      t.first.reset();
    });
    if (mCameraGroup) mCameraGroup->DetachAll();
    mTriggers.Clear();
    mSequences.Clear();
    mAnims.Clear();
    for (TGroup last; mGroups.PopLast(last);) {
      CancelIfSole(last.group.get());
      if (last.group && last.group->GetScene() == this) last.group->LeaveScene();
    }
    return;
  }
  resRef root = LoadFile(file);
  const resLock lock(root);
  const char* const kinds[] = {"Groups", "Cameras", "Anims", "Triggers", "Sequences"};
  TCameraIndex cameras;
  IndexCameras(cameras);
  for (u32 k = 0; k < 5; ++k) {
    resRef keep;
    const resLock dict = reader::Resolve(lock.DictFind(kinds[k]), keep);
    if (dict.GetType() != res::TYPE_DICT) continue;
    for (u32 i = 0; i < dict.GetSize(); ++i) {
      const resLock key = dict.DictKey(i);
      if (key.GetType() != res::TYPE_ID) continue;
      const qot::HashStringNS name = key.GetId();
      switch (k) {
        case 0:
          if (CScnGrp* g = FindGroup(name)) {
            if (g->IsLoading()) g->CancelLoad();
            RemoveGroup(name);
          }
          break;
        case 1:
          if (dtl::CRefPtr<CScnCam> cam = FindCamera(name, cameras); cam && mCameraGroup) {
            cameras.Remove(name);
            mCameraGroup->RemoveCamera(cam.get());
          }
          break;
        case 2: RemoveAnim(name); break;
        case 3: RemoveTrigger(name); break;
        default: RemoveSequence(name); break;
      }
    }
  }
}

void CScene::Update(s32 elapsedMs) {
  dtl::CRefPtr<CScene> hold(this);
  // Groups may leave the scene during the walk: each is held and updated only while still listed.
  {
    dtl::vector<dtl::CRefPtr<CScnGrp>> groups;
    groups.reserve(mGroups.Size());
    mGroups.ForEach([&groups](const TGroup& g) { groups.push_back(g.group); });
    for (const dtl::CRefPtr<CScnGrp>& g : groups) {
      if (!g || !(g->GetFlags() & kFlagEnabled)) continue;
      const TGroup* listed = mGroups.Get(g->GetName());
      if (listed && listed->group == g) g->Update(elapsedMs);
    }
  }
  if (dtl::CRefPtr<CScnGrp> cameras = mCameraGroup) cameras->Update(elapsedMs);
  {
    dtl::vector<dtl::CRefPtr<CScnSequence>> sequences;
    mSequences.ForEach([&sequences](const TSequenceEntry& s) { sequences.push_back(s.first); });
    for (const dtl::CRefPtr<CScnSequence>& s : sequences)
      if (s && s->IsPlaying()) s->Update(elapsedMs);
  }
  {
    const dtl::vector<u32> ids = mPostUpdateIds;
    for (u32 id : ids) {
      for (u32 i = 0; i < mPostUpdateIds.size(); ++i) {
        if (mPostUpdateIds[i] != id) continue;
        const TPostUpdate callback = mPostUpdate[i];
        callback(gfxScene(this), elapsedMs);
        break;
      }
    }
  }
  // Particle visuals that asked to be simulated, now that every node has moved; each held, so one
  // released during the pass is still whole, and the list is taken first so one asking again
  // waits for the next frame.
  {
    dtl::vector<dtl::CRefPtr<CVisualPS>> systems;
    systems.swap(mActiveParticleSystems);
    for (const dtl::CRefPtr<CVisualPS>& ps : systems)
      if (ps) ps->Simulate(float(elapsedMs) * 0.001f);
  }
}

void CScene::TakeOut(const qot::HashStringNS& name) {
  const TGroup* entry = mGroups.Get(name);
  if (!entry) return;
  dtl::CRefPtr<CScnGrp> group = entry->group;
  mGroups.Remove(name);
  if (group && group->GetScene() == this) group->LeaveScene();
}

CScnGrp* CScene::AddGroup(const qot::HashStringNS& name, const resFileId& file, u8 layer, int* read) {
  if (read) *read = 0;
  dtl::CRefPtr<CScnGrp> group;
  if (const TGroup* entry = mGroups.Get(name)) {
    group = entry->group;
    TakeOut(name);
  } else {
    group = CWorld::CreateGroup();
  }
  if (!group || !group->Init(name, this)) return nullptr;
  resRef description = LoadFile(file);
  group->SetLayer(layer);
  const int contents = reader::ReadGroup(resLock(description), *group, resLock());
  group->SetLayer(layer);
  if (!mGroups.Append(name, TGroup{group, file, resRef()})) {
    group->LeaveScene();
    return nullptr;
  }
  if (read) *read = contents;
  return group.get();
}

CScnGrp* CScene::GetOrCreateGroup(const qot::HashStringNS& name) {
  if (TGroup* entry = mGroups.Get(name)) {
    TGroup& g = *entry;
    g.file = resFileId();
    g.resource.Reset();
    // Taken out of the registration and back in, as a group read again would be.
    g.group->LeaveScene();
    g.group->Init(name, this);
    return g.group.get();
  }
  dtl::CRefPtr<CScnGrp> group(CWorld::CreateGroup());
  if (!group || !group->Init(name, this)) return nullptr;
  if (!mGroups.Append(name, TGroup{group, resFileId(), resRef()})) {
    group->LeaveScene();
    return nullptr;
  }
  return group.get();
}

int CScene::RemoveGroup(const qot::HashStringNS& name) {
  if (!mGroups.Get(name)) return 0;
  TakeOut(name);
  return 1;
}

CScnGrp* CScene::FindGroup(const qot::HashStringNS& name) const {
  const TGroup* entry = mGroups.Get(name);
  return entry ? entry->group.get() : nullptr;
}

CScene::TSource CScene::GetGroupSource(const CScnGrp* group) const {
  const TGroup* entry = group ? mGroups.Get(group->GetName()) : nullptr;
  if (entry && entry->group.get() == group) return TSource{entry->file, entry->resource};
  return TSource{resFileId(), resRef()};
}

u32 CScene::GetCameraCount() const {
  u32 n = 0;
  if (mCameraGroup)
    for (CScnFrame* c = mCameraGroup->GetFirstChild(); c; c = c->GetNextSibling()) n += c->GetKind() == kKindCamera;
  return n;
}

dtl::CRefPtr<CScnCam> CScene::GetCamera(u32 index) const {
  CScnCam* last = nullptr;
  if (!mCameraGroup) return nullptr;
  u32 n = 0;
  for (CScnFrame* c = mCameraGroup->GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c->GetKind() != kKindCamera) continue;
    last = static_cast<CScnCam*>(c);
    if (n++ == index) break;
  }
  return last;
}

dtl::CRefPtr<CScnCam> CScene::FindCamera(const qot::HashStringNS& searchName) const {
  return mCameraGroup ? mCameraGroup->FindCamera(searchName, 0) : nullptr;
}

void CScene::IndexCameras(TCameraIndex& index) const {
  index.Clear();
  if (!mCameraGroup) return;
  // The walk of FindCamera: the first node of each search name in its order.
  CScnNode::VisitOwners(mCameraGroup.get(), 0, [&index](CScnNode* node) {
    if (!index.Get(node->GetUserName())) index.Append(node->GetUserName(), node);
    return false;
  });
}

dtl::CRefPtr<CScnCam> CScene::FindCamera(const qot::HashStringNS& searchName, TCameraIndex& index) const {
  CScnNode* const* node = index.Get(searchName);
  return node ? CScnFrame::AsCamera(*node) : nullptr;
}

s32 CScene::AddAnim(const qot::HashStringNS& name, const resFileId& file, float animTime, float speed, u32 flags,
                    u32 offset, u32 types) {
  if (mAnims.Get(name)) return FindAnim(name);
  TAnimInfo info;
  info.name = name;
  info.file = file;
  info.offset = offset;
  info.types = types;
  info.animTime = animTime;
  info.speed = speed;
  info.loop = u8(flags & 0xFF);
  info.smooth = u8((flags >> 8) & 0xFF);
  info.reserved = u8((flags >> 16) & 0xFF);
  if (!file.IsEmpty()) info.animation = anm::LoadAnimRes(file);
  if (!mAnims.Append(name, info)) return -1;
  return s32(mAnims.Size() - 1);
}

s32 CScene::FindAnim(const qot::HashStringNS& name) const {
  const u32 i = mAnims.Find(name);
  return i == TNamedList<TAnimInfo>::kNone ? -1 : s32(i);
}

int CScene::RemoveAnim(const qot::HashStringNS& name) { return mAnims.Remove(name) ? 1 : 0; }

dtl::CRefPtr<CScnTrigger> CScene::GetOrCreateTrigger(const qot::HashStringNS& name, const resFileId& file, bool* read) {
  if (read) *read = true;
  if (const TTriggerEntry* entry = mTriggers.Get(name)) return entry->first;
  dtl::CRefPtr<CScnTrigger> trigger(cfg::CreateObject<CScnTrigger>(0, cfg::TMemoryMonitorInfo(), name, this));
  if (!trigger) return nullptr;
  const resRef resource = LoadFile(file);
  if (!mTriggers.Append(name, TTriggerEntry{trigger, TSource{file, resource}})) return nullptr;
  // A trigger file's root is its action list; one that does not read leaves the trigger as far as
  // it got.
  if (!file.IsEmpty() && !LoadTriggerDesc(resLock(resource), *trigger, resLock()) && read) *read = false;
  return trigger;
}

u32 CScene::FindTrigger(const qot::HashStringNS& name) const {
  const u32 i = mTriggers.Find(name);
  return i == TNamedList<TTriggerEntry>::kNone ? mTriggers.Size() : i;
}

CScene::TSource CScene::GetTriggerSource(const CScnTrigger* trigger) const {
  const TTriggerEntry* entry = trigger ? mTriggers.Get(trigger->GetName()) : nullptr;
  return entry && entry->first.get() == trigger ? entry->second : TSource{resFileId(), resRef()};
}

bool CScene::ReloadTrigger(u32 index) {
  return ReloadSource(mTriggers, index, [](const resLock& now, CScnTrigger& trigger, const resLock& before) {
    return LoadTriggerDesc(now, trigger, before);
  });
}

void CScene::RemoveTrigger(const qot::HashStringNS& name) {
  if (TTriggerEntry* entry = mTriggers.Get(name)) {
    if (entry->first) entry->first->ForgetScene();
    mTriggers.Remove(name);
  }
}

dtl::CRefPtr<CScnSequence> CScene::GetOrCreateSequence(const qot::HashStringNS& name, const resFileId& file,
                                                        bool* read) {
  if (read) *read = true;
  if (const TSequenceEntry* entry = mSequences.Get(name)) return entry->first;
  dtl::CRefPtr<CScnSequence> sequence(cfg::CreateObject<CScnSequence>(0, cfg::TMemoryMonitorInfo(), name, this));
  if (!sequence) return nullptr;
  const resRef resource = LoadFile(file);
  if (!mSequences.Append(name, TSequenceEntry{sequence, TSource{file, resource}})) return nullptr;
  if (!file.IsEmpty() && !LoadSequenceDesc(resLock(resource), *sequence, resLock(), qotTaskQueue()) && read)
    *read = false;
  return sequence;
}

u32 CScene::FindSequence(const qot::HashStringNS& name) const {
  const u32 i = mSequences.Find(name);
  return i == TNamedList<TSequenceEntry>::kNone ? mSequences.Size() : i;
}

CScene::TSource CScene::GetSequenceSource(const CScnSequence* sequence) const {
  const TSequenceEntry* entry = sequence ? mSequences.Get(sequence->GetName()) : nullptr;
  return entry && entry->first.get() == sequence ? entry->second : TSource{resFileId(), resRef()};
}

bool CScene::ReloadSequence(u32 index) {
  return ReloadSource(mSequences, index, [](const resLock& now, CScnSequence& sequence, const resLock& before) {
    return LoadSequenceDesc(now, sequence, before, qotTaskQueue());
  });
}

void CScene::RemoveSequence(const qot::HashStringNS& name) {
  if (TSequenceEntry* entry = mSequences.Get(name)) {
    if (entry->first) {
      entry->first->Stop(true);
      entry->first->ForgetScene();
    }
    mSequences.Remove(name);
  }
}

void CScene::AddActiveParticleSystem(CVisualPS* system) {
  if (system) mActiveParticleSystems.push_back(dtl::CRefPtr<CVisualPS>(system));
}

void CScene::AddPostUpdateCallback(const TPostUpdate& callback) {
  if (!mPostUpdate.push_back(callback)) return;
  if (!mPostUpdateIds.push_back(++mNextPostUpdateId)) mPostUpdate.pop_back();
}

void CScene::RemovePostUpdateCallback(const TPostUpdate& callback) {
  for (u32 i = 0; i < mPostUpdate.size(); ++i) {
    if (mPostUpdate[i] == callback) {
      mPostUpdate.erase(mPostUpdate.begin() + i);
      mPostUpdateIds.erase(mPostUpdateIds.begin() + i);
      return;
    }
  }
}

int CScene::SaveModifiedGroups() {
  static const char kSuffix[] = "effects";
  const u32 suffix = sizeof(kSuffix) - 1;
  for (u32 i = 0; i < mGroups.Size(); ++i) {
    const TGroup& g = mGroups.At(i);
    const qot::HashStringNS& name = g.group->GetName();
    const u32 length = name.GetLength();
    if (length < suffix || sal::StrICmp(name.GetText() + (length - suffix), kSuffix, -1) != 0) continue;
    if (g.file.IsEmpty()) continue;
    // Whether the group changed needs the group writer; without it nothing can be said to be saved.
    return NotAvailable("group writer");
  }
  return 1;
}

}  // namespace qoz::gfx

#include "gfx/api/CScnAction.h"

#include <cstring>

#include "gal/CRenderManager.h"
#include "gal/galTexture.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Handles.h"
#include "phy/phyAPI.h"
#include "phy/phyEntityCasts.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::gfx {

namespace {

using HS = qot::HashStringNS;
using TNames = dtl::vector<HS>;

struct TBuilder {
  const dtl::delegate<void(const CScnAction::TConstRef&)>& store;

  void Make(const char* name, const CPropTable& parameters, const CScnAction::TExecute& execute,
            const CScnAction::TPrepare& prepare, const CScnAction::TIsReady& isReady,
            const CScnAction::TUndo& undo) const {
    CScnAction* action = cfg::CreateObject<CScnAction>(0, cfg::TMemoryMonitorInfo(), HS(name), execute, prepare,
                                                       isReady, undo, parameters);
    if (action) store(CScnAction::TConstRef(action));
  }
};

const GVec3<float> kZero(0, 0, 0);

TScnActionHost& Host() {
  static TScnActionHost sHost;
  return sHost;
}

TScnEventDispatch& Dispatch() {
  static TScnEventDispatch sDispatch;
  return sDispatch;
}

// How many shots are starting their actions right now (a shot's action may start another's).
u32& ShotDepth() {
  static u32 sDepth = 0;
  return sDepth;
}

// The scene of the group that holds the animation's target, else the application's.
gfxScene EventScene(const gfxAnimation& animation) {
  CScnAnimPlayer* player = animation.Get();
  CScnFrame* target = player ? player->GetTarget() : nullptr;
  CScnGrp* group = target ? (CScnFrame::AsGroup(target) ? CScnFrame::AsGroup(target) : target->GetGroup()) : nullptr;
  if (group && group->GetScene()) return gfxScene(group->GetScene());
  return CurrentScene();
}

CScnEvent::TRef EventOf(const dtl::any* payload) {
  const CScnEvent::TRef* event = payload ? payload->get<CScnEvent::TRef>() : nullptr;
  return event ? *event : CScnEvent::TRef();
}

template <class T>
T Param(const CPropTable& params, const char* key, const T& fallback = T()) {
  const T* value = params.FindValue<T>(HS(key));
  return value ? *value : fallback;
}

void PurgeResources() {
  if (CManager* manager = CManager::Get()) manager->PurgeUnused();
}

CScnCam* CameraOfGroup(CScnGrp* group, const HS& name) { return group ? group->FindCamera(name, 0) : nullptr; }

// A camera named by a group (that group's cameras) or, without a group, among the scene's cameras.
CScnCam* FindSceneCamera(CScene* scene, const HS& group, const HS& camera) {
  if (!scene) return nullptr;
  if (!group.IsEmpty()) {
    if (CScnGrp* g = scene->FindGroup(group)) return CameraOfGroup(g, camera);
  }
  return scene->FindCamera(camera).get();
}

// The two animations (slot 1, slot 2) of what an entity addresses; false when a named group or object
// is missing.
bool EntityAnimations(CScene* scene, const CScnAnimEntity& entity, const HS& object, CScnAnimPlayer* out[2],
                      bool create, CScnFrame** owner) {
  out[0] = out[1] = nullptr;
  if (owner) *owner = nullptr;
  if (entity.mKind == CScnAnimEntity::kCamera) {
    CScnCam* camera = scene ? scene->FindCamera(entity.mName).get() : nullptr;
    if (camera) {
      out[0] = camera->GetAnimSlot(1, create);
      out[1] = camera->GetAnimSlot(2, create);
    }
    return true;
  }
  if (entity.mKind != CScnAnimEntity::kGroup) return true;
  CScnGrp* group = scene ? scene->FindGroup(entity.mName) : nullptr;
  if (!group) return false;
  if (object.IsEmpty()) {
    out[0] = group->GetAnimSlot(1, create);
    out[1] = group->GetAnimSlot(2, create);
    if (owner) *owner = group;
    return true;
  }
  CScnObj* obj = group->FindObject(object, 0);
  if (!obj) return false;
  CAnimLayerList* layers = create ? obj->GetAnimLayerList() : obj->GetCurrentAnimLayerList();
  out[0] = layers ? layers->GetBase() : nullptr;
  out[1] = create ? obj->GetPropAnimator() : obj->GetCurrentPropAnimator();
  if (owner) *owner = obj;
  return true;
}

CScnAnimPlayer* GroupSlot(CScnGrp* group, u32 slot) { return group ? group->GetAnimSlot(slot, false) : nullptr; }

}  // namespace

void SetScnActionHost(const TScnActionHost& host) { Host() = host; }
const TScnActionHost& GetScnActionHost() { return Host(); }

gfxScene CurrentScene() {
  const TScnActionHost& host = Host();
  return host.currentScene ? host.currentScene() : gfxScene();
}

void SetScnEventDispatch(const TScnEventDispatch& dispatch) { Dispatch() = dispatch; }
const TScnEventDispatch& GetScnEventDispatch() { return Dispatch(); }

CShotEventsScope::CShotEventsScope() { ++ShotDepth(); }
CShotEventsScope::~CShotEventsScope() { --ShotDepth(); }

void OnScnEventTime(const gfxAnimation& animation, s32, dtl::any* payload) {
  const CScnEvent::TRef event = EventOf(payload);
  if (!event) return;
  const gfxScene scene = EventScene(animation);
  event->Execute(scene.Get());
  const TScnEventDispatch& dispatch = Dispatch();
  if (event->mAction && event->mAction->GetUpdate() && dispatch.addTickCallback)
    dispatch.addTickCallback(animation, TScnEventDispatch::TTickCall(&OnScnEventTick), dtl::any(event));
}

bool OnScnEventTick(const gfxAnimation& animation, s32 elapsed, dtl::any* payload) {
  const CScnEvent::TRef event = EventOf(payload);
  if (!event) return false;
  const gfxScene scene = EventScene(animation);
  const bool alive = animation.Get() && animation.Get()->GetPlayer().IsValid();
  if (alive) {
    if (!event->mAction || !event->mAction->GetUpdate()) return true;
    if (event->mAction->GetUpdate()(scene, event->mAction->GetName(), event->mParams, elapsed)) return true;
  } else if (!event->mEndWithReference) {
    return true;
  }
  event->End(scene.Get());
  return false;
}

bool GetEntityAnimations(CScene* scene, const CScnAnimEntity& entity, const HS& object, CScnAnimPlayer* out[2]) {
  return EntityAnimations(scene, entity, object, out, true, nullptr);
}

// ---- instances ----

CScnActionInstance::~CScnActionInstance() = default;

bool CScnActionInstance::Execute(CScene* scene) {
  if (!mAction || !mAction->GetExecute()) return false;
  return mAction->GetExecute()(gfxScene(scene), mAction->GetName(), mParams, mState);
}

bool CScnActionInstance::Undo(CScene* scene) {
  if (!mAction || !mAction->GetUndo()) return true;
  return mAction->GetUndo()(gfxScene(scene), mAction->GetName(), mParams, mState);
}

void CScnActionInstance::End(CScene* scene) {
  if (mAction && mAction->GetEnd()) mAction->GetEnd()(gfxScene(scene), mAction->GetName(), mParams, mState);
}

namespace {

bool EventsEqual(const TScnEvents& a, const TScnEvents& b) {
  if (a.size() != b.size()) return false;
  for (u32 i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i]) return false;
    if (a[i]->mTime != b[i]->mTime || a[i]->mSlotMask != b[i]->mSlotMask || !(*a[i] == *b[i])) return false;
  }
  return true;
}

// Values of the action types compare by content: a list's bytes are its storage pointer, which
// two reads of the same description never share.
bool ValuesEqual(const CPropTable& a, u32 i, const CPropTable& b, u32 j) {
  const CPropType* type = a.GetType(i);
  if (!type || !type->SameValueType(b.GetType(j))) return false;
  if (const TNames* x = a.GetValue<TNames>(i)) {
    const TNames* y = b.GetValue<TNames>(j);
    if (!y || x->size() != y->size()) return false;
    for (u32 k = 0; k < x->size(); ++k)
      if ((*x)[k] != (*y)[k]) return false;
    return true;
  }
  if (const TScnEvents* x = a.GetValue<TScnEvents>(i)) {
    const TScnEvents* y = b.GetValue<TScnEvents>(j);
    return y && EventsEqual(*x, *y);
  }
  if (const HS* x = a.GetValue<HS>(i)) {
    const HS* y = b.GetValue<HS>(j);
    return y && *x == *y;
  }
  if (const CScnAnimEntity* x = a.GetValue<CScnAnimEntity>(i)) {
    const CScnAnimEntity* y = b.GetValue<CScnAnimEntity>(j);
    return y && *x == *y;
  }
  const void* x = a.GetValuePtr(i);
  const void* y = b.GetValuePtr(j);
  return x && y && type->GetSize() == b.GetType(j)->GetSize() && std::memcmp(x, y, type->GetSize()) == 0;
}

}  // namespace

bool CScnActionInstance::operator==(const CScnActionInstance& o) const {
  if (mAction != o.mAction) return false;
  const u32 n = mParams.Size();
  if (n != o.mParams.Size()) return false;
  for (u32 i = 0; i < n; ++i) {
    const int j = o.mParams.FindByName(mParams.GetName(i));
    if (j < 0 || !ValuesEqual(mParams, i, o.mParams, u32(j))) return false;
  }
  return true;
}

// ---- action lists ----

CScnActionList::CScnActionList(const qot::HashStringNS& name, CScene* scene) : mName(name), mScene(scene) {}

CScnActionList::~CScnActionList() {
  DropPreparation();
  mActions.free_mem();
}

void CScnActionList::AddAction(const CScnActionInstance::TRef& action) {
  if (action) mActions.push_back(action);
}

void CScnActionList::RemoveAction(u32 index) {
  if (index < mActions.size()) mActions.erase(mActions.begin() + index);
}

CScnActionInstance::TRef CScnActionList::GetAction(u32 index) const {
  return index < mActions.size() ? mActions[index] : CScnActionInstance::TRef();
}

void CScnActionList::DropPreparation() {
  if (!mPreparation.IsValid()) return;
  qot::RemoveQueue(qot::GetQueueManager(), mPreparation);
  mPreparation.Reset();
}

bool CScnActionList::ExecuteActions() {
  dtl::CRefPtr<CScnActionList> hold(this);
  if (mPreparation.IsValid()) {
    const qotTaskQueue queue = mPreparation;
    // Each run finishes a task at least, and an action's own preparation work is finite.
    while (qot::GetQueueState(queue) == qot::ETaskState_Running) qot::FlushQueue(queue);
    DropPreparation();
  }
  // Instances are held for the pass: an action may change the list (a re-read of the scene).
  const dtl::vector<CScnActionInstance::TRef> actions = mActions;
  bool result = true;
  for (const CScnActionInstance::TRef& a : actions) {
    a->mActive = true;
    if (!a->mAction) continue;
    if (result) result = a->Execute(mScene);
  }
  return result;
}

bool CScnActionList::UndoActions() {
  dtl::CRefPtr<CScnActionList> hold(this);
  const dtl::vector<CScnActionInstance::TRef> actions = mActions;
  bool result = true;
  for (const CScnActionInstance::TRef& a : actions) {
    a->mActive = true;
    if (!a->Undo(mScene)) result = false;
  }
  return result;
}

namespace {
int PreparationTask(int, qotTask, dtl::any_ptr& parameter) {
  if (CScnActionList* list = parameter.get<CScnActionList>()) list->Prepare();
  parameter = dtl::any_ptr();
  return qot::ETaskState_Finished;
}
}  // namespace

void CScnActionList::Prepare() {
  dtl::CRefPtr<CScnActionList> hold(this);
  const dtl::vector<CScnActionInstance::TRef> actions = mActions;
  qotTaskQueue queue = mPreparation;
  for (const CScnActionInstance::TRef& a : actions) {
    if (!a->mAction || !a->mAction->GetPrepare()) continue;
    a->mAction->GetPrepare()(gfxScene(mScene), a->mAction->GetName(), a->mParams, queue);
  }
}

bool CScnActionList::StartPreparation() {
  if (mPreparation.IsValid()) return true;
  qot::CQueueManager::CreateQueue(mPreparation, qot::GetQueueManager(), mName, qot::ETaskQueueKind_Sequential,
                                  qot::ETaskPriority_High);
  if (!mPreparation.IsValid()) {
    // No queue manager (a tool, a headless test): the preparation runs now.
    Prepare();
    return true;
  }
  qotTask task;
  qot::CTaskQueue::AddTask(task, mPreparation, qot::TTaskDelegate(&PreparationTask), dtl::any_ptr(this), mName);
  return true;
}

bool CScnActionList::AreActionsReady() const {
  for (const CScnActionInstance::TRef& a : mActions) {
    if (!a->mAction) return false;
    const CScnAction::TIsReady& ready = a->mAction->GetIsReady();
    if (ready && !ready(gfxScene(mScene), a->mAction->GetName(), a->mParams)) return false;
  }
  return true;
}

void CScnActionList::EndActions() {
  const dtl::vector<CScnActionInstance::TRef> actions = mActions;
  for (const CScnActionInstance::TRef& a : actions) {
    if (!a->mActive || !a->mEndWithReference || !a->mAction || !a->mAction->GetEnd()) continue;
    a->mActive = false;
    a->End(mScene);
  }
}

// ---- built-in actions ----

bool ExecuteLoadGroup(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  PurgeResources();
  bool ok = true;
  for (const HS& name : Param<TNames>(params, "Groups")) {
    CScnGrp* group = s ? s->FindGroup(name) : nullptr;
    if (!group) {
      ok = false;
      break;
    }
    if (group->IsLoaded() && !group->IsLoading()) continue;
    // A load that fails is no success, although the group was found.
    if (group->IsLoading()) group->FinishLoad();
    else if (!group->Load()) ok = false;
  }
  if (gal::CRenderManager* render = CAPI::GetRenderManager()) render->FinaliseSharedGeometryBuffers();
  PurgeResources();
  return ok;
}

bool PrepareLoadGroup(gfxScene scene, const HS&, const CPropTable& params, qotTaskQueue&) {
  CScene* s = scene.Get();
  for (const HS& name : Param<TNames>(params, "Groups")) {
    CScnGrp* group = s ? s->FindGroup(name) : nullptr;
    if (group && !group->IsLoading() && !group->IsLoaded()) group->LoadAsync();
  }
  return true;
}

bool IsLoadGroupReady(gfxScene scene, const HS&, const CPropTable& params) {
  CScene* s = scene.Get();
  for (const HS& name : Param<TNames>(params, "Groups")) {
    CScnGrp* group = s ? s->FindGroup(name) : nullptr;
    if (!group) return false;
    // A failed load is settled: Execute reports it.
    if (group->HasLoadFailed()) continue;
    if (!group->IsLoaded()) return false;
    group->FinishLoad();
  }
  return true;
}

bool ExecuteUnloadGroup(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  bool ok = true;
  for (const HS& name : Param<TNames>(params, "Groups")) {
    CScnGrp* group = s ? s->FindGroup(name) : nullptr;
    if (!group) {
      ok = false;
      break;
    }
    if (group->IsLoading()) group->CancelLoad();
    group->ReleaseAnimSlots();
    group->Clear();
  }
  PurgeResources();
  return ok;
}

namespace {

// One change of "SetFlags": the value's bits where the mask has them, the rest kept. A visual is
// switched by the value's "Enabled" bit.
bool SetGroupFlags(CScene* scene, const HS& groupName, const HS& objectName, const HS& visual, u32 mask, u32 value) {
  CScnGrp* group = scene ? scene->FindGroup(groupName) : nullptr;
  if (!group) return false;
  if (!objectName.IsEmpty() && !visual.IsEmpty()) {
    if (CScnObj* obj = group->FindObject(objectName, 0)) {
      const s32 at = obj->FindVisual(visual);
      if (at >= 0) {
        if (CVisual::TRef v = obj->GetVisualAt(u32(at))) v->SetEnabled((value & kFlagEnabled) != 0);
        obj->OnVisualsChanged();
      }
    }
    return true;
  }
  CScnFrame* target = group;
  if (!objectName.IsEmpty()) {
    target = group->FindObject(objectName, 0);
    if (!target) return false;
  }
  target->SetFlags(value | (target->GetFlags() & ~mask));
  return true;
}

}  // namespace

bool ExecuteSetFlags(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  const TNames groups = Param<TNames>(params, "Groups");
  const TNames visuals = Param<TNames>(params, "Visuals");
  const HS object = Param<HS>(params, "Object");
  const u32 mask = Param<u32>(params, "Flags");
  const u32 value = Param<u32>(params, "FlagsValue");
  if (groups.empty()) return false;
  if (!object.IsEmpty() && !visuals.empty()) {
    for (const HS& v : visuals)
      if (!SetGroupFlags(scene.Get(), groups[0], object, v, mask, value)) return false;
    return true;
  }
  for (const HS& g : groups)
    if (!SetGroupFlags(scene.Get(), g, object, HS(), mask, value)) return false;
  return true;
}

bool ExecuteEnableGroup(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  if (!s) return true;
  const TNames listed = Param<TNames>(params, "Groups");
  const bool others = Param<bool>(params, "DisableOthers");
  for (u32 i = 0; i < s->GetGroupCount(); ++i) {
    CScnGrp* group = s->GetGroupAt(i);
    bool named = false;
    for (const HS& n : listed) named = named || n == group->GetName();
    if (named) group->SetEnabled(true);
    else if (others) group->SetEnabled(false);
  }
  return true;
}

bool ExecuteSetActiveCamera(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  if (!s) return false;
  const HS groupName = Param<HS>(params, "Group");
  const HS cameraName = Param<HS>(params, "Camera");
  CScnCam* camera = nullptr;
  CScnGrp* named = s->FindGroup(groupName);
  if (!groupName.IsEmpty() || named) {
    camera = CameraOfGroup(named, cameraName);
  } else {
    camera = s->FindCamera(cameraName).get();
  }
  if (!camera) return false;
  const TScnActionHost& host = Host();
  // Only the application knows its active camera.
  if (!host.setActiveCamera) return NotAvailable("active camera without an application") != 0;
  host.setActiveCamera(gfxScnCam(camera));
  return true;
}

bool ExecuteSetTransform(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  const HS groupName = Param<HS>(params, "Group");
  const HS cameraName = Param<HS>(params, "Camera");
  const GVec3<float> position = Param<GVec3<float>>(params, "Position", kZero);
  const numeric::TQuaternion<float> rotation =
      Param<numeric::TQuaternion<float>>(params, "Rotation", numeric::TQuaternion<float>(0, 0, 0, 1));
  CScnGrp* group = (s && !groupName.IsEmpty()) ? s->FindGroup(groupName) : nullptr;
  CScnFrame* target = nullptr;
  if (!cameraName.IsEmpty()) {
    target = group ? CameraOfGroup(group, cameraName) : (s ? s->FindCamera(cameraName).get() : nullptr);
    if (!target) return false;
  } else {
    target = group;
  }
  if (!target) return false;
  target->SetWorldTransform(position, rotation);
  return true;
}

bool ExecuteSetCameraProperties(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScnCam* camera = FindSceneCamera(scene.Get(), Param<HS>(params, "Group"), Param<HS>(params, "Camera"));
  if (!camera) return false;
  const GVec3<float> eye = Param<GVec3<float>>(params, "Eye", camera->GetPosition());
  const GVec3<float> lookAt = Param<GVec3<float>>(params, "LookAt", camera->GetTarget());
  const GVec3<float> up = Param<GVec3<float>>(params, "Up", camera->GetUp());
  camera->SetLookAt(eye, lookAt, up);
  const u8 kind = camera->GetFovKind();
  const float fov = Param<float>(params, "Fov", camera->GetFov(kind));
  const float aspect = Param<float>(params, "Aspect", camera->GetAspect());
  const float nearZ = Param<float>(params, "Near", camera->GetNear());
  const float farZ = Param<float>(params, "Far", camera->GetFar());
  // A projection that would divide by zero (the table's 0 defaults) is refused by the camera, which
  // keeps its own.
  camera->SetProjection(fov, aspect, nearZ, farZ, kind);
  return true;
}

bool ExecuteStopAnimation(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  const u32 types = Param<u32>(params, "AnimTypes");
  const CScnAnimEntity entity = Param<CScnAnimEntity>(params, "Entity");
  CScnAnimPlayer* slots[2] = {nullptr, nullptr};
  if (entity.mKind == CScnAnimEntity::kCamera) {
    if (CScnCam* camera = s ? s->FindCamera(entity.mName).get() : nullptr) {
      slots[0] = camera->GetAnimSlot(1, false);
      slots[1] = camera->GetAnimSlot(2, false);
    }
  } else if (entity.mKind == CScnAnimEntity::kGroup) {
    CScnGrp* group = s ? s->FindGroup(entity.mName) : nullptr;
    if (!group) return false;
    if (group->IsLoaded()) {
      slots[0] = GroupSlot(group, 1);
      slots[1] = GroupSlot(group, 2);
    }
  }
  if ((types & 1) && slots[0]) slots[0]->StopPlayback();
  if ((types & 2) && slots[1]) slots[1]->StopPlayback();
  return true;
}

bool ExecuteSetAnimSpeed(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  const CScnAnimEntity entity = Param<CScnAnimEntity>(params, "Entity");
  const u32 types = Param<u32>(params, "AnimTypes");
  const float speed = Param<float>(params, "Speed", 1.0f);
  CScnAnimPlayer* slots[2] = {nullptr, nullptr};
  if (entity.mKind == CScnAnimEntity::kGroup) {
    CScnGrp* group = s ? s->FindGroup(entity.mName) : nullptr;
    if (!group) return false;
    slots[0] = GroupSlot(group, 1);
    slots[1] = GroupSlot(group, 2);
  } else if (entity.mKind == CScnAnimEntity::kCamera) {
    if (CScnCam* camera = s ? s->FindCamera(entity.mName).get() : nullptr) {
      slots[0] = camera->GetAnimSlot(1, true);
      slots[1] = camera->GetAnimSlot(2, true);
    }
  }
  for (u32 k = 0; k < 2; ++k)
    if ((types & (1u << k)) && slots[k]) gfxAnimation(slots[k]).GetInfo().SetSpeed(speed);
  return true;
}

namespace {
const CScene::TAnimInfo* FindAnimEntry(CScene* scene, const HS& name) {
  if (!scene || name.IsEmpty()) return nullptr;
  const s32 at = scene->FindAnim(name);
  return at < 0 ? nullptr : &scene->GetAnimAt(u32(at));
}
}  // namespace

bool PrepareSetAnimation(gfxScene scene, const HS&, const CPropTable& params, qotTaskQueue&) {
  const HS anim = Param<HS>(params, "Anim");
  const HS groupName = Param<HS>(params, "Group");
  if (anim.IsEmpty() || groupName.IsEmpty()) return true;
  CScene* s = scene.Get();
  CScnGrp* group = s ? s->FindGroup(groupName) : nullptr;
  if (!group) return false;
  if (group->IsLoading()) group->FinishLoad();
  const CScene::TAnimInfo* entry = FindAnimEntry(s, anim);
  if (!entry) return false;
  for (u32 k = 0; k < 2; ++k)
    if (entry->types & (1u << k))
      if (CScnAnimPlayer* p = group->GetAnimSlot(k + 1, true)) p->Preload(entry->animation);
  return true;
}

bool IsSetAnimationReady(gfxScene scene, const HS&, const CPropTable& params) {
  const HS groupName = Param<HS>(params, "Group");
  if (groupName.IsEmpty()) return true;
  CScene* s = scene.Get();
  CScnGrp* group = s ? s->FindGroup(groupName) : nullptr;
  const CScene::TAnimInfo* entry = FindAnimEntry(s, Param<HS>(params, "Anim"));
  if (!group || !entry) return false;
  for (u32 k = 0; k < 2; ++k) {
    if (!(entry->types & (1u << k))) continue;
    CScnAnimPlayer* p = group->GetAnimSlot(k + 1, false);
    if (!p || !p->IsLoaded(entry->animation)) return false;
  }
  return true;
}

bool ExecuteSetAnimation(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  const CScnAnimEntity entity = Param<CScnAnimEntity>(params, "Entity");
  const HS object = Param<HS>(params, "Object");
  const CScene::TAnimInfo* entry = FindAnimEntry(s, Param<HS>(params, "Anim"));
  CScnAnimPlayer* anims[2] = {nullptr, nullptr};
  CScnFrame* owner = nullptr;
  if (!EntityAnimations(s, entity, object, anims, true, &owner)) return false;
  if (owner) {
    for (CScnAnimPlayer* a : anims) {
      if (!a) continue;
      if (!entry) a->StopPlayback();
      else if (a->IsRequested(entry->animation)) a->FinishLoad(entry->animation);
    }
  }
  if (!entry) {
    for (CScnAnimPlayer* a : anims) {
      if (!a) continue;
      gfxAnimation(a).ResetEvents();
      a->StopPlayback();
    }
    return true;
  }
  anm::TPlayParams play;
  play.start = entry->speed < 0.0f ? 1.0f - entry->animTime : entry->animTime;
  play.speed = entry->speed;
  play.loop = entry->loop;
  s32 applied[2] = {0, 0};
  for (u32 k = 0; k < 2; ++k)
    if ((entry->types & (1u << k)) && anims[k])
      applied[k] = gfxAnimation(anims[k]).Apply(entry->animation, play, s32(entry->offset));
  // A shot watches the events of the actions it starts itself; elsewhere the application's
  // dispatcher calls them at their times (none without an application).
  const TScnEventDispatch& dispatch = Dispatch();
  if (ShotDepth() == 0 && dispatch.addTimeEvent && (anims[0] || anims[1])) {
    const TScnEvents events = Param<TScnEvents>(params, "Events");
    for (const CScnEvent::TRef& event : events) {
      if (!event) continue;
      for (u32 k = 0; k < 2; ++k)
        if ((event->mSlotMask & (1 << k)) && applied[k])
          dispatch.addTimeEvent(gfxAnimation(anims[k]), applied[k], event->mTime,
                                TScnEventDispatch::TTimeCall(&OnScnEventTime), dtl::any(event));
    }
  }
  return true;
}

bool ExecuteInitPhyCharacter(gfxScene scene, const HS&, const CPropTable& params, dtl::any&) {
  CScene* s = scene.Get();
  CScnGrp* group = s ? s->FindGroup(Param<HS>(params, "Group")) : nullptr;
  if (!group) return false;
  const resLock resource(CScene::LoadResource(group->GetFileId()));
  if (!resource.IsValid()) return false;
  CScnObj* object = group->FindObject(Param<HS>(params, "Object"), 0);
  if (!object) return false;
  if (object->HasPhysicsBindings()) return true;
  // The character's own small world: its cloth and chains collide with its body only.
  phy::TUniverseDescriptor world;
  world.mMaxGeoms = 10;
  world.mExtraProxies = 10;
  world.mInitialPairCapacity = 100;
  world.mBroadPhaseType = 3;
  world.mGridSize = GVec3<float>(10.0f, 10.0f, 10.0f);
  world.mCellLength = GVec3<float>(1.0f, 1.0f, 1.0f);
  world.mGridFactor = GVec3<float>(1.0f, 1.0f, 1.0f);
  phyUniverse universe = phyAPI::CreateUniverse(world);
  if (!universe.IsValid()) return false;
  const dtl::CRefPtr<CPhysicsBindings> bindings(object->GetPhysicsBindings());
  bindings->SetUniverse(universe, true);
  bindings->SetOptions(true, true, true);
  bindings->Load(resource, phy::kLoadAll);
  bindings->CreateBindings(CPhysicsBindings::kKindGeoms, CPhysicsBindings::kFlagPush);
  bindings->CreateBindings(CPhysicsBindings::kKindParticles, CPhysicsBindings::kFlagPush | CPhysicsBindings::kFlagPull);
  universe.SetGravity(Param<GVec3<float>>(params, "Gravity", GVec3<float>(0, 0, -5)));
  // The two words the world keeps for the game: layer 2 with value 1 for particles, layer 1 with
  // value 2 for geometries.
  phyEntity e;
  for (bool more = bindings->GetGroup().GetFirstEntity(e); more; more = bindings->GetGroup().GetNextEntity(e)) {
    phyCollisionInfo info;
    u32 layer = 0, value = 0;
    if (e.GetKind() == phy::EEntityKind_CPS) {
      info = phy::AsCPS(e).GetCollisionInfo();
      layer = 2;
      value = 1;
    } else if (e.GetKind() == phy::EEntityKind_Geom) {
      info = phy::AsGeom(e).GetExtension();
      layer = 1;
      value = 2;
    }
    info.SetIntersectionClass(layer);
    info.SetIntersectionResponse(value);
  }
  return true;
}

bool UndoInitPhyCharacter(gfxScene, const HS&, const CPropTable&, const dtl::any&) { return true; }

#define QOZ_UNDO_NOTHING(Name) \
  bool Name(gfxScene, const HS&, const CPropTable&, const dtl::any&) { return false; }
QOZ_UNDO_NOTHING(Undo_Set_Stop_Animation)
QOZ_UNDO_NOTHING(UndoLoadGroup)
QOZ_UNDO_NOTHING(UndoUnloadGroup)
QOZ_UNDO_NOTHING(UndoSetAnimSpeed)
QOZ_UNDO_NOTHING(UndoSetFlags)
QOZ_UNDO_NOTHING(UndoEnableGroup)
QOZ_UNDO_NOTHING(UndoSetActiveCamera)
QOZ_UNDO_NOTHING(UndoSetTransform)
QOZ_UNDO_NOTHING(UndoSetCameraProperties)
#undef QOZ_UNDO_NOTHING

void MakeBuiltInActions(const dtl::delegate<void(const CScnAction::TConstRef&)>& store) {
  // Action descriptions name these value types; their descriptors must exist before the first is read.
  BuildPropTypes<CScnAnimEntity, TScnEvents, galTexture>();
  const TBuilder b{store};
  const CScnAction::TPrepare noPrepare;
  const CScnAction::TIsReady noReady;

  CPropTable setAnimation;
  setAnimation.Add(HS("Anim"), HS());
  setAnimation.Add(HS("Entity"), CScnAnimEntity());
  setAnimation.Add(HS("Object"), HS());
  setAnimation.Add(HS("Speed"), 1.0f);
  setAnimation.Add(HS("Delay"), s32(0));
  setAnimation.Add(HS("AnimTypes"), u32(0));
  setAnimation.Add(HS("Events"), TScnEvents());
  b.Make("SetAnimation", setAnimation, &ExecuteSetAnimation, &PrepareSetAnimation, &IsSetAnimationReady,
         &Undo_Set_Stop_Animation);

  CPropTable groups;
  groups.Add(HS("Groups"), TNames());
  b.Make("LoadGroup", groups, &ExecuteLoadGroup, &PrepareLoadGroup, &IsLoadGroupReady, &UndoLoadGroup);
  b.Make("UnloadGroup", groups, &ExecuteUnloadGroup, noPrepare, noReady, &UndoUnloadGroup);

  CPropTable stopAnimation;
  stopAnimation.Add(HS("Entity"), CScnAnimEntity());
  stopAnimation.Add(HS("AnimTypes"), u32(0));
  b.Make("StopAnimation", stopAnimation, &ExecuteStopAnimation, noPrepare, noReady, &Undo_Set_Stop_Animation);

  CPropTable animSpeed;
  animSpeed.Add(HS("Entity"), CScnAnimEntity());
  animSpeed.Add(HS("Speed"), 1.0f);
  animSpeed.Add(HS("AnimTypes"), u32(0));
  b.Make("SetAnimSpeed", animSpeed, &ExecuteSetAnimSpeed, noPrepare, noReady, &UndoSetAnimSpeed);

  CPropTable flags;
  flags.Add(HS("Groups"), TNames());
  flags.Add(HS("Object"), HS());
  flags.Add(HS("Visuals"), TNames());
  flags.Add(HS("Flags"), u32(0));
  flags.Add(HS("FlagsValue"), u32(0));
  b.Make("SetFlags", flags, &ExecuteSetFlags, noPrepare, noReady, &UndoSetFlags);

  CPropTable enable;
  enable.Add(HS("Groups"), TNames());
  enable.Add(HS("DisableOthers"), false);
  b.Make("EnableGroup", enable, &ExecuteEnableGroup, noPrepare, noReady, &UndoEnableGroup);

  CPropTable camera;
  camera.Add(HS("Group"), HS());
  camera.Add(HS("Camera"), HS());
  b.Make("SetActiveCamera", camera, &ExecuteSetActiveCamera, noPrepare, noReady, &UndoSetActiveCamera);

  CPropTable transform;
  transform.Add(HS("Group"), HS());
  transform.Add(HS("Camera"), HS());
  transform.Add(HS("Position"), kZero);
  transform.Add(HS("Rotation"), numeric::TQuaternion<float>(0, 0, 0, 1));
  b.Make("SetTransform", transform, &ExecuteSetTransform, noPrepare, noReady, &UndoSetTransform);

  CPropTable properties;
  properties.Add(HS("Group"), HS());
  properties.Add(HS("Camera"), HS());
  properties.Add(HS("Eye"), kZero);
  properties.Add(HS("Up"), GVec3<float>(0, 0, 1));
  properties.Add(HS("LookAt"), GVec3<float>(1, 0, 0));
  properties.Add(HS("Fov"), 0.0f);
  properties.Add(HS("Aspect"), 0.0f);
  properties.Add(HS("Near"), 0.0f);
  properties.Add(HS("Far"), 0.0f);
  b.Make("SetCameraProperties", properties, &ExecuteSetCameraProperties, noPrepare, noReady,
         &UndoSetCameraProperties);

  CPropTable character;
  character.Add(HS("Group"), HS());
  character.Add(HS("Object"), HS());
  character.Add(HS("Gravity"), GVec3<float>(0, 0, -5));
  b.Make("InitPhyCharacter", character, &ExecuteInitPhyCharacter, noPrepare, noReady, &UndoInitPhyCharacter);
}

}  // namespace qoz::gfx

namespace qoz::gfx {

bool IsBuiltInAction(const qot::HashStringNS& name) {
  static const char* const kBuiltIn[] = {"SetAnimation",  "LoadGroup",       "UnloadGroup",  "StopAnimation",
                                         "SetAnimSpeed",  "SetFlags",        "EnableGroup",  "SetActiveCamera",
                                         "SetTransform",  "SetCameraProperties", "InitPhyCharacter"};
  for (const char* b : kBuiltIn)
    if (name == HS(b)) return true;
  return false;
}

CScnAction::TConstRef MakeBuiltInAction(const qot::HashStringNS& name) {
  if (!IsBuiltInAction(name)) return CScnAction::TConstRef();
  struct TPick {
    HS name;
    CScnAction::TConstRef found;
    void Store(const CScnAction::TConstRef& action) {
      if (action && action->GetName() == name) found = action;
    }
  } pick{name, CScnAction::TConstRef()};
  MakeBuiltInActions(dtl::delegate<void(const CScnAction::TConstRef&)>(&pick, &TPick::Store));
  return pick.found;
}

}  // namespace qoz::gfx

#include "Level/CEffectSystem.h"

#include <cmath>

#include "Modules/Sound/SoundMessages.h"
#include "Data/CLanguagesList.h"
#include "Data/GameMath.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/CWeaponCarpet.h"
#include "Entities/ComponentStandIns.h"
#include "Entities/EntityData.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Level/CLevel.h"
#include "Level/CLevelCarpet.h"
#include "anm/CAnimRes.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CScaleController.h"
#include "gfx/api/EffectHandles.h"
#include "gfx/api/Flags.h"
#include "gfx/api/ParticleHandles.h"
#include "gfx/desc/NodeDesc.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CTaskQueue.h"
#include "res/EType.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

// Seconds from data to whole milliseconds; negative, non-finite or huge times are cut to the range.
u32 SecondsToMs(const resLock& cell) {
  const float seconds = cell.AsFloat(0.0f);
  return std::isfinite(seconds) ? ClampFloatToUInt(seconds * 1000.0f) : 0;
}

float Number(const resLock& cell, float def) {
  const float v = cell.AsFloat(def);
  return std::isfinite(v) ? v : def;
}

TVec Vector(const resLock& cell, const TVec& def) {
  const TVec v = cell.AsVec3(def);
  return (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) ? v : def;
}

TEffectName Id(const resLock& cell) { return cell.AsId(TEffectName()); }

bool IsDict(const resLock& cell) { return cell.GetType() == res::TYPE_DICT; }

resFileId FileOf(const resLock& cell) {
  resFileId file;
  return ReadDataFile(cell, &file) ? file : resFileId();
}

template <class T>
void DestroyPart(void* part) {
  cfg::DestroyObject(0, static_cast<T*>(part));
}

// Attaches a part to its description; the container destroys it with the description.
template <class T>
T* NewPart(TEffectDesc* desc) {
  T* part = cfg::CreateObject<T>(0);
  if (part && !desc->AddComponent(part)) return nullptr;
  return part;
}

// A detached object of the world, named "dummy", holding the visual made from the file, so that
// the resource stays loaded while its description lives. Nothing without a graphics manager.
gfxScnObj MakePrototype(const resFileId& file, const char* visualName) {
  if (file.IsEmpty()) return gfxScnObj();
  const gfxManager manager = gfx::CAPI::GetManager();
  const gfxWorld world = gfx::CAPI::GetWorld();
  if (!manager || !world) return gfxScnObj();
  gfxScnObj object = world.CreateObject(TEffectName("dummy"), resRef());
  if (object) object.AddVisual(TEffectName(visualName), manager.CreateVisual(file), 0xFFFFFFFFu);
  return object;
}

void ReadParticleSystem(TParticleSystemDesc* part, const resLock& lock) {
  part->mFile = FileOf(lock.DictFind("file"));
  part->mTime = SecondsToMs(lock.DictFind("time"));
  const resLock attach = lock.DictFind("attach");
  if (IsDict(attach)) {
    part->mAttachNode = Id(attach.DictFind("node"));
    part->mAttachOffset = Vector(attach.DictFind("offset"), TVec());
    part->mSoftlink = attach.DictFind("softlink").AsBool(false);
  }
  const resLock direction = lock.DictFind("direction");
  if (direction.IsValid()) {
    part->mHasDirection = true;
    part->mDirection = Vector(direction, TVec());
  }
  part->mPrototype = MakePrototype(part->mFile, "particle");
}

void ReadAnimatedObject(TAnimatedObjectDesc* part, const resLock& lock) {
  const resLock object = lock.DictFind("object");
  if (object.GetType() == res::TYPE_ID) part->mEntityObjectMode = true;
  else part->mObject = FileOf(object);
  part->mAnimation = FileOf(lock.DictFind("animation"));
  part->mTime = SecondsToMs(lock.DictFind("time"));
  part->mUseTargetDummy = lock.DictFind("use_target_dummy").AsBool(false);
  part->mForceRestart = lock.DictFind("force_restart").AsBool(false);
  part->mRemoveWithEntity = lock.DictFind("remove_with_entity").AsBool(false);
  const resLock attach = lock.DictFind("attach");
  if (IsDict(attach)) {
    part->mAttachNode = Id(attach.DictFind("node"));
    part->mAttachOffset = Vector(attach.DictFind("offset"), TVec());
    part->mLinkRotation = attach.DictFind("link_rotation").AsBool(false);
    part->mSoftlink = attach.DictFind("softlink").AsBool(false);
  } else {
    // Without an attach block the target dummy is off too: "use_target_dummy" counts only with one.
    part->mLinkRotation = false;
    part->mUseTargetDummy = false;
  }
  part->mInstancesPerEntity = lock.DictFind("instances_per_entity").AsInt(-1);
  part->mMaxGlobalInstances = lock.DictFind("max_global_instances").AsInt(-1);
  const resLock attract = lock.DictFind("attract");
  if (IsDict(attract)) {
    const TEffectName mode = Id(attract.DictFind("mode"));
    if (mode.EqualsNoCase(TEffectName("none"))) part->mAttractMode = TAnimatedObjectDesc::kAttractNone;
    else if (mode.EqualsNoCase(TEffectName("angular"))) part->mAttractMode = TAnimatedObjectDesc::kAttractAngular;
    else part->mAttractMode = TAnimatedObjectDesc::kAttractOther;
    part->mEndDistance = Number(attract.DictFind("end_distance"), 0.5f);
    part->mAttractNode = Id(attract.DictFind("node"));
    part->mRotSpeed = Number(attract.DictFind("rot_speed"), 1.0f);
    part->mUseTargetDummy = part->mAttractMode != TAnimatedObjectDesc::kAttractAngular;
  }
  if (!part->mEntityObjectMode) part->mPrototype = MakePrototype(part->mObject, "object");
}

void ReadChilds(TChildsDesc* part, const resLock& lock) {
  if (!IsDict(lock)) return;
  const u32 count = lock.GetSize();
  part->mChildren.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    TChildsDesc::TChild child;
    child.mName = Id(lock.DictKey(i));
    child.mDelay = SecondsToMs(lock.DictVal(i));
    if (child.mDelay > part->mLongestDelay) part->mLongestDelay = child.mDelay;
    part->mChildren.push_back(child);
  }
}

void ReadTrace(TTraceDesc* part, const resLock& lock) {
  part->mFile = FileOf(lock.DictFind("file"));
  const float ms = Number(lock.DictFind("time"), 0.0f);
  part->mTime = ClampFloatToUInt(ms);
}

void ReadSound(TSoundDesc* part, const resLock& lock) {
  const resLock files = lock.DictFind("file");
  if (files.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < files.GetSize(); ++i) {
      const resFileId file = FileOf(files.Item(i));
      if (!file.IsEmpty()) part->mFiles.push_back(file);
    }
  } else if (files.IsValid()) {
    const resFileId file = FileOf(files);
    if (!file.IsEmpty()) part->mFiles.push_back(file);
  }
  const resLock tag = lock.DictFind("tag");
  if (IsDict(tag)) {
    for (u32 i = 0; i < tag.GetSize(); ++i) {
      const TEffectName key = Id(tag.DictKey(i));
      const s32 type = key.EqualsNoCase(TEffectName("default")) ? -1 : GetEntityTypeFromName(key.c_str());
      auto it = part->mTags.find(type);
      if (it != part->mTags.end()) it->second = Id(tag.DictVal(i));
      else part->mTags.insert(type, Id(tag.DictVal(i)));
    }
  } else {
    part->mTags.insert(-1, Id(tag));
  }
  part->mLoop = lock.DictFind("loop").AsBool(false);
  part->mCancellable = lock.DictFind("cancellable").AsBool(false);
  part->mVolume = Number(lock.DictFind("volume"), 1.0f);
  part->mOffset = Number(lock.DictFind("offset"), 0.0f);
}

CChannel* SoundManager() {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel("SoundManager") : nullptr;
}

// The object's first visual; empty for an object with none.
gfxVisual FirstVisual(const gfxScnObj& object) {
  return object.GetVisualCount() > 0 ? object.GetVisual(0) : gfxVisual();
}

CEntityCarpet* CarpetOf(CEntity* entity) { return entity ? entity->GetComponent<CEntityCarpet>() : nullptr; }

}  // namespace

// ---- construction ----

CEffectSystem::CEffectSystem(CLevel* level, const TEffectName& groupName) : mLevel(level), mGroupName(groupName) {
  EffectGroup();
}

const gfxScnGrp& CEffectSystem::EffectGroup() {
  if (mGroup) return mGroup;
  // The application's scene; without one (headless tools, tests) the level's own, which exists once
  // the level starts loading: until then effects run without anything to show.
  if (mScene.IsEmpty())
    if (CGameApp* app = CGameApp::GetInstance())
      if (CEngine* engine = app->GetEngine()) mScene = engine->GetScene();
  if (mScene.IsEmpty() && mLevel)
    if (CLevelCarpet* carpet = mLevel->GetComponent<CLevelCarpet>())
      if (gfxScene* scene = carpet->GetScene()) mScene = *scene;
  mGroup = mScene.CreateGroup(mGroupName);
  return mGroup;
}

CEffectSystem::~CEffectSystem() {
  UnloadAll();
  mTraceObjects.clear();
  if (mScene && mScene.GetGroupCount() > 0) mScene.Get()->RemoveGroup(mGroupName);
  mGroup = gfxScnGrp();
  mScene = gfxScene();
  mLevel = nullptr;
}

// ---- descriptions ----

bool CEffectSystem::Load(const resFileId& file) {
  if (!IsConfinedDataFile(file)) return false;
  return LoadRoot(LockDataFile(file));
}

bool CEffectSystem::LoadRoot(const resLock& root) {
  if (!IsDict(root)) return false;
  TEffectName iso;
  if (const CLanguagesList* languages = CSingleton<CLanguagesList>::Get()) {
    const char* code = languages->GetIsoCode(languages->GetCurrentLanguage());
    if (code && *code) iso = TEffectName(code);
  }
  // Interned per read: a static name would outlive the string manager across runtime restarts.
  const TEffectName kDefault("default");
  const TEffectName kClass("class");
  const u32 count = root.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const resLock key = root.DictKey(i);
    const TEffectName name = key.GetType() == res::TYPE_ID ? key.GetId() : TEffectName();
    resLock entry = root.DictVal(i);
    if (!IsDict(entry)) continue;
    const resLock variants = entry.DictFind(kDefault);
    if (variants.IsValid()) {
      const resLock localized = iso.IsEmpty() ? resLock() : entry.DictFind(iso);
      entry = localized.IsValid() ? localized : variants;
      if (!IsDict(entry)) continue;
    }
    const resLock classes = entry.DictFind(kClass);
    if (IsDict(classes)) {
      for (u32 c = 0; c < classes.GetSize(); ++c) {
        const TEffectName typeName = Id(classes.DictKey(c));
        const s32 type = GetEntityTypeFromName(typeName.c_str());
        TEffectDesc* desc = ReadDesc(name, classes.DictVal(c));
        if (!desc) continue;
        auto it = mClass.find(type);
        if (it == mClass.end()) it = mClass.insert(type, TDescMap()).first;
        Store(it->second, name, desc);
      }
    }
    if (TEffectDesc* desc = ReadDesc(name, entry)) Store(mGlobal, name, desc);
  }
  return true;
}

TEffectDesc* CEffectSystem::ReadDesc(const TEffectName& name, const resLock& entry) {
  TEffectDesc* desc = cfg::CreateObject<TEffectDesc>(0);
  if (!desc) return nullptr;
  desc->mName = name;
  desc->mTime = SecondsToMs(entry.DictFind("time"));
  if (!IsDict(entry)) return desc;
  const resLock particles = entry.DictFind("particle_system");
  if (particles.IsValid())
    if (TParticleSystemDesc* part = NewPart<TParticleSystemDesc>(desc)) ReadParticleSystem(part, particles);
  const resLock animated = entry.DictFind("animated_object");
  if (animated.IsValid())
    if (TAnimatedObjectDesc* part = NewPart<TAnimatedObjectDesc>(desc)) ReadAnimatedObject(part, animated);
  const resLock childs = entry.DictFind("childs");
  if (childs.IsValid())
    if (TChildsDesc* part = NewPart<TChildsDesc>(desc)) ReadChilds(part, childs);
  const resLock trace = entry.DictFind("trace");
  if (trace.IsValid())
    if (TTraceDesc* part = NewPart<TTraceDesc>(desc)) ReadTrace(part, trace);
  const resLock sound = entry.DictFind("sound");
  if (sound.IsValid())
    if (TSoundDesc* part = NewPart<TSoundDesc>(desc)) ReadSound(part, sound);
  return desc;
}

void CEffectSystem::Store(TDescMap& map, const TEffectName& name, TEffectDesc* desc) {
  auto it = map.find(name);
  if (it == map.end()) {
    map.insert(name, desc);
    return;
  }
  // A later file overrides an entry of the same name: the one it replaces is freed here, not leaked.
  DeleteDesc(it->second);
  it->second = desc;
}

void CEffectSystem::DeleteDesc(TEffectDesc* desc) {
  if (!desc) return;
  // The game's sound module may drop the loaded sounds nobody describes any more.
  const TSoundDesc* sound = desc->GetComponent<TSoundDesc>();
  if (CChannel* manager = sound ? SoundManager() : nullptr)
    for (const resFileId& file : sound->mFiles) manager->SendMessage(TMsgRemoveSound{file});
  cfg::DestroyObject(0, desc);
}

void CEffectSystem::DeleteAll(TDescMap& map) {
  for (auto& entry : map) DeleteDesc(entry.second);
  map.clear();
}

const TEffectDesc* CEffectSystem::FindDesc(const TEffectName& name, s32 entityType) const {
  auto cls = mClass.find(entityType);
  if (cls != mClass.end()) {
    auto it = cls->second.find(name);
    if (it != cls->second.end()) return it->second;
  }
  auto it = mGlobal.find(name);
  return it != mGlobal.end() ? it->second : nullptr;
}

const CEffectSystem::TDescMap* CEffectSystem::GetClassDescs(s32 entityType) const {
  auto it = mClass.find(entityType);
  return it != mClass.end() ? &it->second : nullptr;
}

u32 CEffectSystem::GetDescCount() const {
  u32 count = mGlobal.size();
  for (const auto& cls : mClass) count += cls.second.size();
  return count;
}

void CEffectSystem::PrepareTraces() {
  const gfxManager manager = gfx::CAPI::GetManager();
  for (auto& entry : mGlobal) {
    TTraceDesc* trace = entry.second->GetComponent<TTraceDesc>();
    if (!trace || trace->mFile.IsEmpty()) continue;
    const TEffectName key(trace->mFile.GetFullPath());
    if (mTraceObjects.contains(key)) continue;
    gfxScnObj object = EffectGroup().CreateObject(TEffectName("trace"));
    if (object && manager) {
      const resRef resource = manager.GetResource(trace->mFile);
      if (!resource.IsEmpty()) gfx::LoadObjectDesc(resLock(resource), *object.Get(), resLock(), qotTaskQueue());
    }
    mTraceObjects.insert(key, object);
    trace->mTraceObject = object;
  }
}

void CEffectSystem::UnloadAll() {
  for (TParticleSystemInstance& ps : mParticleSystems)
    Release(ps.mObject, !ps.mPart->mAttachNode.IsEmpty(), ps.mOwner.Get());
  mParticleSystems.clear();
  for (TAnimatedObjectInstance& ao : mAnimatedObjects)
    Release(ao.mObject, !ao.mPart->mAttachNode.IsEmpty(), ao.mOwner.Get());
  mAnimatedObjects.clear();
  mChilds.clear();
  mTraces.clear();
  for (TSoundInstance& sound : mSounds)
    if (sound.mSound.IsValid()) sound.mSound.Stop();
  mSounds.clear();
  for (auto& cls : mClass) DeleteAll(cls.second);
  mClass.clear();
  DeleteAll(mGlobal);
}

void CEffectSystem::Release(const gfxScnObj& object, bool linkedToOwner, CEntity* owner) {
  object.GetFrame().Detach();
  if (linkedToOwner)
    if (CEntityCarpet* carpet = CarpetOf(owner)) carpet->UnlinkObject(object);
}

// ---- launching ----

s32 CEffectSystem::LaunchByName(const TEffectName& name, const TVec& position, const TVec& direction, s32 entityType) {
  return Launch(FindDesc(name, entityType), position, direction, entityType);
}

s32 CEffectSystem::Launch(const TEffectDesc* desc, const TVec& position, const TVec& direction, s32 entityType) {
  const s32 id = mNextId;
  mNextId = mNextId == 0x7FFFFFFF ? 0 : mNextId + 1;
  CEntity* owner = mCurrentOwner.Get();
  if (!owner && entityType == ENTITY_TYPE_PLAYER) owner = mLocalPlayer.Get();
  if (!desc) return id;

  if (const TParticleSystemDesc* part = desc->GetComponent<TParticleSystemDesc>())
    LaunchParticleSystem(id, desc->mName, part, position, direction, owner);
  if (const TAnimatedObjectDesc* part = desc->GetComponent<TAnimatedObjectDesc>())
    LaunchAnimatedObject(id, part, position, owner);
  if (const TChildsDesc* part = desc->GetComponent<TChildsDesc>()) {
    if (mChilds.size() < kMaxInstancesPerKind) {
      TChildsInstance childs;
      childs.mId = id;
      childs.mPart = part;
      childs.mRemaining = part->mLongestDelay;
      childs.mPosition = position;
      childs.mDirection = direction;
      childs.mEntityType = entityType;
      childs.mOwner = owner;
      childs.mDue.reserve(part->mChildren.size());
      mChilds.push_back(childs);
    }
  }
  if (const TTraceDesc* part = desc->GetComponent<TTraceDesc>()) {
    if (mTraces.size() < kMaxInstancesPerKind) {
      TTraceInstance trace;
      trace.mPart = part;
      trace.mRemaining = part->mTime;
      trace.mId = id;
      const gfxVisualTrace visual(FirstVisual(part->mTraceObject));
      trace.mTrace = visual ? visual.AddTrace(position, direction, s32(mTraces.size())) : -1;
      mTraces.push_back(trace);
    }
  }
  if (const TSoundDesc* part = desc->GetComponent<TSoundDesc>()) LaunchSound(id, part, position, entityType);
  return id;
}

void CEffectSystem::LaunchParticleSystem(s32 id, const TEffectName& name, const TParticleSystemDesc* part,
                                         const TVec& position, const TVec& direction, CEntity* owner) {
  if (mParticleSystems.size() >= kMaxInstancesPerKind) return;
  TParticleSystemInstance ps;
  ps.mId = id;
  ps.mPart = part;
  ps.mObject = EffectGroup().CreateObject(name);
  const gfxManager manager = gfx::CAPI::GetManager();
  if (ps.mObject && manager && !part->mFile.IsEmpty())
    ps.mObject.AddVisual(TEffectName("ps"), manager.CreateVisual(part->mFile), 0xFFFFFFFFu);
  ps.mObject.SetCullable(false, false);
  ps.mRemaining = part->mTime;
  ps.mOwner = owner;
  const gfxScnObj object = ps.mObject;
  mParticleSystems.push_back(ps);

  object.GetFrame().SetWorldPosition(position);
  const gfxVisualPS visual(FirstVisual(object));
  if (visual) visual.GetParticleSystem().SetDirection(part->mHasDirection ? part->mDirection : direction);

  CEntityCarpet* carpet = CarpetOf(owner);
  if (part->mAttachNode.IsEmpty() || !carpet) return;
  const TEffectName kRoot("Root");
  if (part->mAttachNode == kRoot) {
    carpet->LinkObject(object, false);
    return;
  }
  const gfxScnFrame node = carpet->GetSceneObject().GetFrame().Find(part->mAttachNode, 1);
  if (!part->mSoftlink) {
    object.GetFrame().Detach();
    if (node) node.AddChild(object.GetFrame());
    object.GetFrame().SetLocalPosition(part->mAttachOffset);
  } else {
    carpet->LinkObjectToFrame(object, node, part->mAttachOffset, false);
  }
}

bool CEffectSystem::LimitsApply(const TAnimatedObjectDesc* part, const CEntity* owner) const {
  return (owner && part->mInstancesPerEntity > 0) || part->mMaxGlobalInstances > 0;
}

void CEffectSystem::LaunchAnimatedObject(s32 id, const TAnimatedObjectDesc* part, const TVec& position,
                                         CEntity* owner) {
  TAnimatedObjectInstance* instance = nullptr;
  bool reattach = true;
  if (LimitsApply(part, owner)) {
    s32 count = 0;
    TAnimatedObjectInstance* oldest = nullptr;
    for (TAnimatedObjectInstance& ao : mAnimatedObjects) {
      if (ao.mPart != part || (owner && ao.mOwner.Get() != owner)) continue;
      ++count;
      if (!oldest || ao.mStartTime < oldest->mStartTime) oldest = &ao;
    }
    const bool room = (owner && count < part->mInstancesPerEntity) || count < part->mMaxGlobalInstances || !oldest;
    if (!room) {
      instance = oldest;
      reattach = !owner || instance->mOwner.Get() != owner;
      // It answers to this launch from now on: its caller updates and cancels it by the id it got.
      instance->mId = id;
      instance->mRemaining = part->mTime;
      if (part->mForceRestart || !instance->mObject.IsEnabled()) {
        for (u32 v = 0; v < instance->mObject.GetVisualCount(); ++v)
          if (const gfxVisualPS ps{instance->mObject.GetVisual(v)}) ps.GetParticleSystem().Restart();
        instance->mObject.SetEnabled(true, false);
      }
      instance->mOwner = owner;
    }
  }
  if (!instance) {
    if (mAnimatedObjects.size() >= kMaxInstancesPerKind) return;
    TAnimatedObjectInstance ao;
    ao.mId = id;
    ao.mPart = part;
    ao.mRemaining = part->mTime;
    ao.mOwner = owner;
    ao.mObject = EffectGroup().CreateObject(TEffectName("animated_object_instance"));
    const gfxManager manager = gfx::CAPI::GetManager();
    if (ao.mObject && manager && !part->mEntityObjectMode && !part->mObject.IsEmpty()) {
      const resRef resource = manager.GetResource(part->mObject);
      if (!resource.IsEmpty()) gfx::LoadObjectDesc(resLock(resource), *ao.mObject.Get(), resLock(), qotTaskQueue());
    }
    // The attract path moves the object by hand; the controller holds its scale at the one it was
    // made with.
    if (ao.mObject && part->mAttractMode == TAnimatedObjectDesc::kAttractAngular)
      ao.mObject.SetController(gfx::CScaleController::Create().get());
    if (ao.mObject && !part->mAnimation.IsEmpty()) {
      // An animation that does not read leaves the object in its rest pose.
      const anm::CAnimResRef clip = anm::LoadAnimRes(part->mAnimation);
      gfx::CAnimLayerList* layers = clip.IsValid() ? ao.mObject.GetAnimLayerList().get() : nullptr;
      if (layers) {
        layers->GetAnimation().Apply(clip, anm::TPlayParams{0.0f, 1.0f, 1, 1, 0}, 0);
      } else if (!clip.IsValid() && !part->mAnimationReported) {
        part->mAnimationReported = true;
        QOZ_ASSERT_MSG(false, "effect animation %s: could not be read", part->mAnimation.GetFullPath());
      }
    }
    if (part->mUseTargetDummy && mGroup) ao.mTargetDummy = mGroup.CreateDummy(TEffectName("target_dummy")).GetFrame();
    mAnimatedObjects.push_back(ao);
    instance = &mAnimatedObjects.back();
  }
  instance->mObject.GetFrame().SetWorldPosition(position);
  instance->mPosition = position;
  instance->mPositionKnown = false;
  instance->mStartTime = u32(sal::GetTimeMs());
  if (reattach) AttachAnimatedObject(*instance, owner);
}

void CEffectSystem::AttachAnimatedObject(TAnimatedObjectInstance& instance, CEntity* owner) {
  const TAnimatedObjectDesc* part = instance.mPart;
  const gfxScnObj& object = instance.mObject;
  CEntityCarpet* carpet = CarpetOf(owner);
  if (!part->mAttachNode.IsEmpty()) {
    if (!carpet) return;
    const TEffectName kRoot("Root");
    if (part->mAttachNode == kRoot) {
      carpet->LinkObject(object, part->mLinkRotation);
      return;
    }
    const gfxScnObj& body = carpet->GetSceneObject();
    if (body) {
      const gfxScnFrame node = body.GetFrame().Find(part->mAttachNode, 1);
      if (node) {
        node.AddChild(object.GetFrame());
        object.GetFrame().SetLocalPosition(part->mAttachOffset);
        object.SetVisible(body.IsVisible(), true);
      }
      return;
    }
    // A weapon's objects are its presentation's, not its carpet's.
    const CWeaponCarpet* weapon = owner->GetComponent<CWeaponCarpet>();
    const gfxScnObj held = weapon ? weapon->GetVisualsObject(0) : gfxScnObj();
    const gfxScnFrame node = held ? held.GetFrame().Find(part->mAttachNode, 1) : gfxScnFrame();
    if (node) {
      node.AddChild(object.GetFrame());
      object.GetFrame().SetLocalPosition(part->mAttachOffset);
    }
    return;
  }
  if (part->mAttractMode == TAnimatedObjectDesc::kAttractAngular) {
    object.GetFrame().SetWorldPosition(instance.mPosition);
    return;
  }
  if (!mAttachFrame) return;
  if (carpet && part->mSoftlink) carpet->LinkObjectToFrame(object, *mAttachFrame, part->mAttachOffset, false);
  else {
    mAttachFrame->AddChild(object.GetFrame());
    object.GetFrame().SetLocalPosition(TVec());
  }
}

void CEffectSystem::LaunchSound(s32 id, const TSoundDesc* part, const TVec& position, s32 entityType) {
  if (mSounds.size() >= kMaxInstancesPerKind) return;
  TSoundInstance sound;
  sound.mId = id;
  sound.mPart = part;
  sound.mPosition = position;
  if (!part->mFiles.empty()) {
    const resFileId& file = part->mFiles[u32(RandomInt(0, s32(part->mFiles.size()) - 1))];
    auto tag = part->mTags.find(entityType);
    if (tag == part->mTags.end()) tag = part->mTags.find(kAnyType);
    const TEffectName name = tag != part->mTags.end() ? tag->second : TEffectName();
    if (CChannel* manager = SoundManager()) manager->SendMessage(TMsgPlaySound{file, name, part->mOffset, &sound.mSound});
    if (sound.mSound.IsValid()) {
      sound.mSound.SetPosition(position);
      // A looping sound repeats until it is stopped.
      sound.mSound.SetLoop(part->mLoop, 0);
      sound.mSound.SetVolume(part->mVolume);
    }
  }
  mSounds.push_back(sound);
}

// ---- stepping ----

void CEffectSystem::Update(u32 step) {
  auto decrease = [step](u32& remaining) { remaining = remaining > step ? remaining - step : 0; };

  for (u32 i = 0; i < mParticleSystems.size();) {
    TParticleSystemInstance& ps = mParticleSystems[i];
    decrease(ps.mRemaining);
    if (ps.mRemaining > 0) {
      ++i;
      continue;
    }
    Release(ps.mObject, !ps.mPart->mAttachNode.IsEmpty(), ps.mOwner.Get());
    mParticleSystems.erase(mParticleSystems.begin() + i);
  }

  for (u32 i = 0; i < mAnimatedObjects.size();) {
    TAnimatedObjectInstance& ao = mAnimatedObjects[i];
    const TAnimatedObjectDesc* part = ao.mPart;
    if (ao.mRemaining > 0) {
      if (part->mAttractMode == TAnimatedObjectDesc::kAttractAngular) Attract(ao, step);
      else decrease(ao.mRemaining);
    }
    if (part->mRemoveWithEntity && !ao.mOwner.Get()) {
      bool alive = false;
      for (u32 v = 0; v < ao.mObject.GetVisualCount(); ++v) {
        if (const gfxVisualPS ps{ao.mObject.GetVisual(v)}) {
          ps.GetParticleSystem().SetEmitting(false);
          alive = alive || ps.GetParticleSystem().IsAlive();
        }
      }
      if (!(alive && ao.mRemaining > 0)) ao.mRemaining = 0;
    }
    if (ao.mRemaining > 0) {
      ++i;
      continue;
    }
    if (LimitsApply(part, ao.mOwner.Get())) {
      if (ao.mObject.IsEnabled()) ao.mObject.SetEnabled(false, false);
      ++i;
    } else if (part->mEntityObjectMode) {
      ++i;
    } else {
      Release(ao.mObject, !part->mAttachNode.IsEmpty(), ao.mOwner.Get());
      mAnimatedObjects.erase(mAnimatedObjects.begin() + i);
    }
  }

  // Children launched here may add childs instances of their own: the list is walked by index over
  // the count it had when the step began, so it may grow (and move) safely; the new ones start with
  // the next step.
  const u32 childsCount = mChilds.size();
  for (u32 i = 0; i < childsCount && i < mChilds.size(); ++i) {
    TChildsInstance& childs = mChilds[i];
    childs.mDue.clear();
    const u32 before = childs.mElapsed;
    const u32 after = before > 0xFFFFFFFFu - step ? 0xFFFFFFFFu : before + step;
    childs.mElapsed = after;
    for (const TChildsDesc::TChild& child : childs.mPart->mChildren)
      if (before <= child.mDelay && child.mDelay < after) childs.mDue.push_back(child.mName);
    decrease(childs.mRemaining);
    if (childs.mDue.empty()) continue;
    // Copies: a launch may grow the list and move the record.
    const dtl::vector<TEffectName> due = childs.mDue;
    const TVec position = childs.mPosition;
    const TVec direction = childs.mDirection;
    const s32 type = childs.mEntityType;
    mCurrentOwner = childs.mOwner.Get();
    for (const TEffectName& name : due) Launch(FindDesc(name, type), position, direction, type);
    mCurrentOwner = nullptr;
  }
  // The finished ones go in one pass, the others keeping their order: erasing them one at a time
  // moved the rest of a full list for each.
  u32 kept = 0;
  for (u32 i = 0; i < mChilds.size(); ++i) {
    const TChildsInstance& childs = mChilds[i];
    bool pending = false;
    for (const TChildsDesc::TChild& child : childs.mPart->mChildren)
      if (child.mDelay >= childs.mElapsed) pending = true;
    if (childs.mRemaining == 0 && !pending) continue;
    if (kept != i) mChilds[kept] = std::move(mChilds[i]);
    ++kept;
  }
  if (kept < mChilds.size()) mChilds.erase(mChilds.begin() + kept, mChilds.end());

  for (u32 i = 0; i < mTraces.size();) {
    decrease(mTraces[i].mRemaining);
    if (mTraces[i].mRemaining == 0) mTraces.erase(mTraces.begin() + i);
    else ++i;
  }

  for (u32 i = 0; i < mSounds.size();) {
    sndSound& sound = mSounds[i].mSound;
    if (sound.IsValid()) {
      const u32 state = sound.GetState();
      if (state == 1) sound.SetPosition(mSounds[i].mPosition);
      else if (state == 2) sound = sndSound();
    }
    if (!sound.IsValid()) mSounds.erase(mSounds.begin() + i);
    else ++i;
  }
}

void CEffectSystem::Attract(TAnimatedObjectInstance& ao, u32 dt) {
  const TAnimatedObjectDesc* part = ao.mPart;
  if (!ao.mPositionKnown) {
    if (ao.mObject) ao.mObject.GetFrame().GetWorldPosition(ao.mPosition);
    ao.mPositionKnown = true;
  }
  CEntity* owner = ao.mOwner.Get();
  TVec target;
  bool hasTarget = false;
  if (const CMotor* motor = owner ? owner->GetComponent<CMotor>() : nullptr) {
    target = motor->GetPosition().mPosition;
    hasTarget = true;
  } else if (const CProjectileController* projectile = owner ? owner->GetComponent<CProjectileController>() : nullptr) {
    target = projectile->GetPosition();
    hasTarget = true;
  }
  auto decrease = [&]() { ao.mRemaining = ao.mRemaining > dt ? ao.mRemaining - dt : 0; };
  if (!hasTarget) {
    decrease();
    return;
  }
  if (!part->mAttractNode.IsEmpty())
    if (CEntityCarpet* carpet = CarpetOf(owner)) {
      const gfxScnFrame node = carpet->GetSceneObject().GetFrame().Find(part->mAttractNode, 0);
      if (node) node.GetWorldPosition(target);
    }
  const float dx = ao.mPosition.x - target.x;
  const float dy = ao.mPosition.y - target.y;
  const float dz = ao.mPosition.z - target.z;
  const float seconds = float(dt) * 0.001f;
  const float angle = std::atan2(dx, dy) + part->mRotSpeed * seconds;
  const float r = std::sqrt(dx * dx + dy * dy);
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float remaining = float(ao.mRemaining) * 0.001f;
  const float radius = r - seconds * d / remaining;
  ao.mPosition.x = target.x + radius * std::sin(angle);
  ao.mPosition.y = target.y + radius * std::cos(angle);
  if (std::fabs(dz) > 1e-6f) {
    const float t = (1.0f - float(ao.mRemaining) / float(part->mTime > 0 ? part->mTime : 1)) * 1.5707964f;
    if (ao.mPosition.z > target.z) ao.mPosition.z = target.z - dz * std::sin(t + 4.712389f);
    else ao.mPosition.z = target.z + dz * std::sin(t + 1.5707964f);
  }
  ao.mObject.GetFrame().SetWorldPosition(ao.mPosition);
  if (radius < part->mEndDistance) ao.mRemaining = 0;
  decrease();
}

// ---- cancel and update by id ----

void CEffectSystem::Cancel(s32 id) {
  for (u32 i = 0; i < mParticleSystems.size(); ++i) {
    TParticleSystemInstance& ps = mParticleSystems[i];
    if (ps.mId != id) continue;
    // As the time-out does: a cancelled effect linked to its owner's presentation leaves the links too,
    // or the carpet would keep moving an object the effects no longer own.
    Release(ps.mObject, !ps.mPart->mAttachNode.IsEmpty(), ps.mOwner.Get());
    mParticleSystems.erase(mParticleSystems.begin() + i);
    break;
  }
  for (u32 i = 0; i < mAnimatedObjects.size(); ++i) {
    TAnimatedObjectInstance& ao = mAnimatedObjects[i];
    if (ao.mId != id) continue;
    Release(ao.mObject, !ao.mPart->mAttachNode.IsEmpty(), ao.mOwner.Get());
    mAnimatedObjects.erase(mAnimatedObjects.begin() + i);
    break;
  }
  for (u32 i = 0; i < mTraces.size(); ++i) {
    TTraceInstance& trace = mTraces[i];
    if (trace.mId != id) continue;
    const gfxVisualTrace visual(FirstVisual(trace.mPart->mTraceObject));
    if (visual && trace.mTrace >= 0) visual.StopTrace(trace.mTrace, s32(i));
    break;
  }
  for (u32 i = 0; i < mSounds.size(); ++i) {
    if (mSounds[i].mId != id || !mSounds[i].mPart->mCancellable) continue;
    if (mSounds[i].mSound.IsValid()) mSounds[i].mSound.Stop();
    mSounds.erase(mSounds.begin() + i);
    break;
  }
}

bool CEffectSystem::UpdateEffect(s32 id, const TVec& position, CEntity* owner, bool restart) {
  for (TAnimatedObjectInstance& ao : mAnimatedObjects) {
    if (ao.mId != id) continue;
    if (ao.mPart->mUseTargetDummy && ao.mTargetDummy) {
      ao.mTargetDummy.SetWorldPosition(position);
      ao.mObject.GetFrame().SetTarget(ao.mTargetDummy);
    }
    if (ao.mPart->mEntityObjectMode)
      if (CEntityCarpet* carpet = CarpetOf(owner)) {
        ao.mObject = carpet->GetSceneObject();
        // The effect moves the object from now on; the carpet's glide would pull it back.
        carpet->SetInterpolation(false);
      }
    if (restart) ao.mRemaining = ao.mPart->mTime;
    return true;
  }
  return false;
}

}  // namespace qoz::game

#include "Level/CLevelCarpet.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>

#include "gfx/api/CManager.h"
#include "Data/CGameParams.h"
#include "Data/CLevelDesc.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Game/SceneBloom.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelCarpetMessages.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/RenderHandles.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "qot/tick/Screen.h"
#include "phy/phyAPI.h"
#include "phy/phyIntersectionQuery.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"
#include "qot/debug/assert.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropDef.h"
#include "qot/ptable/CPropType.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr u32 kRayHitCapacity = 100;
constexpr u32 kOverlapPairs = 10;
constexpr u32 kLevelLayer = 1;
constexpr u32 kEntityTypeCount = 12;
constexpr float kGravityZ = -7.5f;
// Far beyond any level's "shot_rays_count"; a larger setting is taken as this many.
constexpr s32 kMaxRingRays = 64;
// Scene-file load mode: read the scene with the groups' contents deferred, not started.
constexpr int kSceneLoadMode = 2;

// Drives the shake's oscillation for every level alike and is never reset.
float gShakeCounter = 0.0f;
// Lens flares re-test their occlusion this often, in seconds.
constexpr float kFlareTestInterval = 0.1f;
constexpr float kShakeStep = 0.0125f;

template <class T>
void SetGlobal(const char* name, const T& value) {
  const gfxManager manager = gfx::CAPI::GetManager();
  if (!manager.IsEmpty()) manager.SetGlobalParam(CPropDef(qot::HashStringNS(name), CPropTypeBuilder<T>::Value()), &value);
}

bool Finite(const TVec& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

phyUniverse MakeUniverse(const char* name, bool gravity) {
  phy::TUniverseDescriptor d;
  d.mMaxGeoms = 2048;
  d.mExtraProxies = 10;
  d.mInitialPairCapacity = 100;
  d.mBroadPhaseType = 3;
  phyUniverse universe = phyAPI::CreateUniverse(d);
  if (!universe.IsValid()) return universe;
  universe.SetName(qot::HashStringNS(name));
  if (gravity) universe.SetGravity(TVec(0.0f, 0.0f, kGravityZ));
  return universe;
}

bool IsCharacter(s32 type) {
  return type == ENTITY_TYPE_PLAYER || type == ENTITY_TYPE_NETWORK_PLAYER || type == ENTITY_TYPE_ENEMY;
}

// The query's own capsule, told from what it touches by its shape and place: it belongs to no
// universe and carries no user data, like level geometry.
bool IsQueryCapsule(const phyEntity& entity, const TMsgQueryPhysicsCapsule& msg) {
  if (entity.GetKind() != phy::EEntityKind_Geom) return false;
  const phyGeom geom(static_cast<phy::CEntityProxy<phy::IEntity>*>(entity.GetProxy()));
  const phyGeom capsule = geom.AsCapsule();
  return capsule.IsValid() && capsule.GetRadius() == msg.mRadius && capsule.GetHeight() == msg.mLength &&
         capsule.GetPose().mPosition == msg.mPosition;
}

CEngine* AppEngine() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetEngine() : nullptr;
}

bool TypeMasked(u32 mask, s32 type) { return mask != 0 && type >= 0 && type < s32(kEntityTypeCount) && (mask & (1u << type)); }

}  // namespace

struct CLevelCarpet::Data : CWeakRefTarget {
  struct TResponse : CWeakRefTarget {
    CEntityDesc* mDesc = nullptr;
    void OnResponse(const TMsgFindEntityDescResponse* msg) { mDesc = msg->mDescription; }
  };

  bool mLoading = false;
  // Scene actions are the graphics manager's: without graphics the triggers are found but not run.
  bool mRunsTriggers = true;
  bool mLoaded = false;
  resFileId mSceneFile;
  gfxScene mScene;
  gfxScnCam mLevelCamera;  // the scene's camera the description names; empty when it has none
  gfxScnCam mHandedCamera;  // the camera this level gave the engine's 3D layer
  gfxScnGrp mEntitiesGroup;
  phyUniverse mPhysics;
  phyUniverse mLogic;
  phyUniverse mCamera;
  phyGroup mPhysicsGroup;
  phyRayCastQuery mRayQuery;
  phyIntersectionQuery mOverlapQuery;
  CLevel* mLevel = nullptr;
  CChannel* mStatusChannel = nullptr;
  bool mRagdolls = false;
  dtl::vector<TVec> mRing;
  const char* mFailure = nullptr;
  u32 mPhysicsSteps = 0;
  float mShakeIntensity = 0.0f;
  TVec mShakeOffset;
  s32 mShakeFrames = 0;
  bool mVisualsApplied = false;
  // The flares given this level's occlusion test, taken back when the level goes.
  dtl::vector<dtl::CRefPtr<gfx::CVisual>> mFlares;

  Data(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics, CLevel* level);
  ~Data();

  CChannel* LevelChannel() const { return mLevel ? mLevel->GetLevelChannel() : nullptr; }
  const CLevelDesc* Desc() const { return mLevel ? mLevel->GetDesc() : nullptr; }
  CEntity* FindEntity(s32 id) const {
    const CEntityMgr* manager = mLevel ? mLevel->GetEntityMgr() : nullptr;
    return manager ? manager->FindEntity(id) : nullptr;
  }

  phyGroup LoadPhysics(phyUniverse& universe, const resFileId& file);
  bool StartLoading(CChannel* channel);
  bool TriggersReady() const;
  void RunTrigger(const qot::HashStringNS& name) const {
    if (mRunsTriggers) mScene.FindTrigger(name).Execute();
  }
  void OnLevelLoaded(CChannel* channel);
  void DoQuery(phyUniverse& universe, const TVec& dir, float length, float radius, u32 rays,
               TMsgTracePhysicsRay* msg);
  bool VLFCheckVis(const TVec& from, const TVec& to);

  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel);
  void OnMsgTick(const TMsgOnTick* msg, CChannel* channel);
  void OnFillLevelCacheData(const TMsgFillLevelCacheData* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg, CChannel* channel);
  void OnPlayerStatChanged(const TMsgStatChanged* msg, CChannel* channel);
  void OnTracePhysicsRay(const TMsgTracePhysicsRay* msg);
  void OnQueryPhysicsCapsule(const TMsgQueryPhysicsCapsule* msg);
  void OnRender(const TMsgRenderLevelCarpet* msg);
  void OnGetEntitiesGroup(const TMsgGetEntitiesGroup* msg);
  void OnRaiseLevelTrigger(const TMsgRaiseLevelTrigger* msg);
  void OnPreloadEntity(const TMsgPreloadEntity* msg);
  void OnMsgSetCameraParams(const TMsgSetCameraParams* msg);
  void OnSetDefaultCamera(const TMsgSetDefaultCamera* msg);
  void OnSetLevelVisualsEnabled(const TMsgSetLevelVisualsEnabled* msg);
  void OnShakeCamera(const TMsgShakeCamera* msg);
  bool CameraFeedback(TVec& offset);
  void ApplyVisualSettings();
  void SetFog(bool on) const;
  void SetBloom(bool on) const;
  void SetShadows(bool on) const;
  void WireLensFlares(float rgbScale);
  bool CheckFlare(GVec3<float> camera, GVec3<float> source) { return VLFCheckVis(camera, source); }
};

CLevelCarpet::Data::Data(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics,
                         CLevel* level)
    : mSceneFile(scene), mLevel(level) {
  mPhysics = MakeUniverse("Physics_phyUniverse", true);
  mLogic = MakeUniverse("Logic_phyUniverse", false);
  mCamera = MakeUniverse("Camera_phyUniverse", false);
  mPhysicsGroup = LoadPhysics(mPhysics, physics);
  if (!cameraPhysics.IsEmpty()) LoadPhysics(mCamera, cameraPhysics);
  mRayQuery = phyRayCastQuery::Create(kRayHitCapacity);
  mOverlapQuery = phyIntersectionQuery::Create(kOverlapPairs);

  if (CChannel* channel = LevelChannel()) {
    channel->RegisterCallback<TMsgFillLevelCacheData>(this, &Data::OnFillLevelCacheData);
    channel->RegisterCallback<TMsgEntityCreated>(this, &Data::OnEntityCreated);
    channel->RegisterCallback<TMsgTracePhysicsRay>(this, &Data::OnTracePhysicsRay);
    channel->RegisterCallback<TMsgQueryPhysicsCapsule>(this, &Data::OnQueryPhysicsCapsule);
    channel->RegisterCallback<TMsgRenderLevelCarpet>(this, &Data::OnRender);
    channel->RegisterCallback<TMsgGetEntitiesGroup>(this, &Data::OnGetEntitiesGroup);
    channel->RegisterCallback<TMsgStatChanged>(this, &Data::OnPlayerStatChanged);
    channel->RegisterCallback<TMsgLevelStatusChanged>(this, &Data::OnLevelStatusChanged);
    channel->RegisterCallback<TMsgRaiseLevelTrigger>(this, &Data::OnRaiseLevelTrigger);
    channel->RegisterCallback<TMsgPreloadEntity>(this, &Data::OnPreloadEntity);
  }

  const CGameParams* params = CGameParams::Get();
  const qot::HashStringNS ragdolls("use_ragdolls");
  // Written as 1 or as true.
  mRagdolls = params && params->GetInt(ragdolls, params->GetBool(ragdolls, false) ? 1 : 0) == 1;
  const float rays = params ? params->GetParam(STAT_SHOT_RAYS_COUNT) : 0.0f;
  // Truncated toward zero; a negative, huge or not finite setting cannot size the ring.
  s32 n = (rays >= 0.0f && rays < float(kMaxRingRays)) ? s32(rays) : (rays >= float(kMaxRingRays) ? kMaxRingRays : 0);
  mRing.reserve(u32(n) + 1);
  mRing.push_back(TVec());
  for (s32 i = 1; i <= n; ++i) {
    const double a = 2.0 * M_PI * double(i - 1) / double(n);
    mRing.push_back(TVec(float(cos(a)), 0.0f, float(sin(a))));
  }
}

CLevelCarpet::Data::~Data() {
  for (const dtl::CRefPtr<gfx::CVisual>& flare : mFlares)
    static_cast<gfx::CVisualLensFlare*>(flare.get())->SetVisibilityTest(gfx::CVisualLensFlare::TVisibilityTest(), 0.0f);
  mFlares.free_mem();
  if (mVisualsApplied) {
    DetachSceneBloom();
    SetFog(false);
    SetShadows(false);
  }
  mRing.free_mem();
  CEngine* engine = AppEngine();
  const gfxScnCam shown = engine ? engine->GetCamera() : gfxScnCam();
  mLevelCamera = gfxScnCam();  // let go before the scene's file goes
  if (!mScene.IsEmpty() && !mSceneFile.IsEmpty()) mScene.Unload(mSceneFile);
  // The 3D layer must not go on drawing through a camera of the scene just unloaded: the level's own,
  // or one a scene action made active.
  if (engine && shown && !(shown == engine->GetDefaultCamera()) &&
      (mHandedCamera == shown || !(mScene.FindCamera(shown.GetFrame().GetName()) == shown)))
    engine->SetCamera(gfxScnCam());
  mHandedCamera = gfxScnCam();
  if (!mEntitiesGroup.IsEmpty() && mScene.Get()) mScene.Get()->RemoveGroup(mEntitiesGroup.GetName());
  mRayQuery = phyRayCastQuery();
  mOverlapQuery = phyIntersectionQuery();
  mPhysicsGroup = phyGroup();
  if (mCamera.IsValid()) mCamera.Destroy();
  if (mPhysics.IsValid()) mPhysics.Destroy();
  if (mLogic.IsValid()) mLogic.Destroy();
  mCamera = mPhysics = mLogic = phyUniverse();
  mEntitiesGroup = gfxScnGrp();
  mScene = gfxScene();
}

phyGroup CLevelCarpet::Data::LoadPhysics(phyUniverse& universe, const resFileId& file) {
  if (file.IsEmpty() || !universe.IsValid()) return phyGroup();
  resLock lock;
  if (!OpenResLock(lock, file)) return phyGroup();
  phyGroup group = universe.CreateGroup(qot::HashStringNS("LevelPhysics"));
  group.Load(lock.GetRef(), phy::kLoadAll);
  if (!group.IsValid()) return group;
  // Level geometry is told apart from entities' volumes by its empty user data, and is never thick.
  phyEntity entity;
  for (bool more = group.GetFirstEntity(entity); more; more = group.GetNextEntity(entity)) {
    if (entity.GetKind() != phy::EEntityKind_Geom) continue;
    phyGeom geom(static_cast<phy::CEntityProxy<phy::IEntity>*>(entity.GetProxy()));
    geom.SetUserData(nullptr);
    geom.GetExtension().SetIntersectionClass(kLevelLayer);
  }
  return group;
}

// ---- loading ----

void CLevelCarpet::Data::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg, CChannel* channel) {
  if (msg->mStatus != kLevelStartLoading || mLoading || mLoaded) return;
  if (!StartLoading(channel) && channel)
    channel->DelayMessage(TMsgLevelStatusChanged{kLevelLoadingError, qotNetInt64(-1LL), nullptr}, 0);
}

bool CLevelCarpet::Data::StartLoading(CChannel* channel) {
  if (mScene.IsEmpty())
    if (CEngine* engine = AppEngine()) mScene = engine->GetScene();
  if (mScene.IsEmpty()) {
    // A program without graphics (headless tools, tests) has no application scene: the level
    // keeps one of its own so that its groups, cameras and triggers are still read.
    gfx::CScene* own = cfg::CreateObject<gfx::CScene>(0, cfg::TMemoryMonitorInfo(), static_cast<gfx::CWorld*>(nullptr));
    if (own) {
      own->Init(qot::HashStringNS("LevelScene"));
      mScene = gfxScene(own);
    }
  }
  mRunsTriggers = gfx::CManager::Get() != nullptr;
  mFailure = nullptr;
  resLock probe;
  if (mSceneFile.IsEmpty() || mScene.IsEmpty() || !OpenResLock(probe, mSceneFile)) {
    mFailure = "the scene file does not load";
    return false;
  }
  probe = resLock();
  if (mScene.Load(mSceneFile, kSceneLoadMode, true) == 0) {
    mFailure = "the scene file does not read whole";
    return false;
  }
  if (const CLevelDesc* desc = Desc()) {
    for (const CLevelDesc::TName& name : desc->GetInitTriggers()) {
      const gfxScnTrigger trigger = mScene.FindTrigger(name);
      if (!trigger) {
        mFailure = "the scene lacks an init trigger";
        return false;
      }
      if (mRunsTriggers && !trigger.StartPreparation()) {
        mFailure = "an init trigger does not prepare";
        return false;
      }
    }
  }
  mLoading = true;
  mStatusChannel = channel;
  if (channel) channel->RegisterCallback<TMsgOnTick>(this, &Data::OnMsgTick);
  return true;
}

bool CLevelCarpet::Data::TriggersReady() const {
  const CLevelDesc* desc = Desc();
  if (!desc) return true;
  for (const CLevelDesc::TName& name : desc->GetInitTriggers()) {
    const gfxScnTrigger trigger = mScene.FindTrigger(name);
    if (!trigger || (mRunsTriggers && !trigger.IsReady())) return false;
  }
  return true;
}

void CLevelCarpet::Data::OnMsgTick(const TMsgOnTick*, CChannel* channel) {
  if (mLoaded) {
    TVec offset;
    if (mLevelCamera) CameraFeedback(offset);
    return;
  }
  if (!mLoading || !TriggersReady()) return;
  if (const CLevelDesc* desc = Desc())
    for (const CLevelDesc::TName& name : desc->GetInitTriggers()) RunTrigger(name);
  mLoading = false;
  OnLevelLoaded(channel);
}

// The level's first moments: its camera's handlers, its "start" triggers, its camera, the news that
// the scene is in, then the visual settings.
void CLevelCarpet::Data::OnLevelLoaded(CChannel* channel) {
  if (channel) {
    channel->RegisterCallback<TMsgSetCameraParams>(this, &Data::OnMsgSetCameraParams);
    channel->RegisterCallback<TMsgSetDefaultCamera>(this, &Data::OnSetDefaultCamera);
    channel->RegisterCallback<TMsgSetLevelVisualsEnabled>(this, &Data::OnSetLevelVisualsEnabled);
  }
  if (const CLevelDesc* desc = Desc()) {
    for (const CLevelDesc::TName& name : desc->GetStartTriggers()) RunTrigger(name);
    mLevelCamera = mScene.FindCamera(desc->GetDefaultCamera());
    const int width = qot::GetScreenWidth(), height = qot::GetScreenHeight();
    // A screen not known yet (0 high) keeps the aspect the scene file gave.
    if (mLevelCamera && width > 0 && height > 0) mLevelCamera.SetAspect(float(width) / float(height));
    // The 3D layer draws through the level's camera from now on.
    if (CEngine* engine = AppEngine(); engine && mLevelCamera) {
      engine->SetCamera(mLevelCamera);
      mHandedCamera = mLevelCamera;
    }
  }
  mLoaded = true;
  if (channel) {
    // Whoever hears the news may end the level, and this presentation with it.
    WeakPtr<Data> alive(this);
    channel->SendMessage(TMsgLevelStatusChanged{kLevelSceneLoaded, qotNetInt64(-1LL), nullptr});
    if (!alive.Get()) return;
    // A level loads once.
    channel->RemoveCallback(this, &Data::OnLevelStatusChanged);
  }
  ApplyVisualSettings();
}

// ---- the camera ----

// The shake moves the point looked at, never the eye; it shows with the next look or turn.
void CLevelCarpet::Data::OnMsgSetCameraParams(const TMsgSetCameraParams* msg) {
  if (!mLevelCamera) return;
  const TVec up(0.0f, 0.0f, 1.0f);
  const TVec& a = msg->mPosition;
  switch (msg->mMode) {
    case 1: {
      if (!Finite(a) || !Finite(msg->mLookAt)) return;
      const TVec d = msg->mLookAt - a;
      const float length = Length(d);
      // Two points on one spot give no direction: the eye moves there and keeps looking the way it did.
      if (!(length > 1e-6f) || !isfinite(length)) {
        mLevelCamera.GetFrame().SetWorldPosition(a);
        return;
      }
      mLevelCamera.SetLookAt(a, a + d * (1.0f / length) + mShakeOffset, up);
      break;
    }
    case 2: {
      if (!Finite(a)) return;
      TVec eye;
      mLevelCamera.GetFrame().GetWorldPosition(eye);
      TVec direction;
      MakeRotationFromAngles(direction, a.y, a.x);
      mLevelCamera.SetLookAt(eye, eye + direction + mShakeOffset, up);
      break;
    }
    case 3:
      if (Finite(a)) mLevelCamera.GetFrame().SetWorldPosition(a);
      break;
    case 4:
      if (isfinite(msg->mFov) && msg->mFov > 0.0f) mLevelCamera.SetFov(msg->mFov, mLevelCamera.Get()->GetFovKind());
      break;
    default:
      break;
  }
}

void CLevelCarpet::Data::OnSetDefaultCamera(const TMsgSetDefaultCamera*) {
  if (!mScene.IsEmpty()) RunTrigger(qot::HashStringNS("DefaultCamera"));
}

void CLevelCarpet::Data::OnShakeCamera(const TMsgShakeCamera* msg) {
  if (isfinite(msg->mAmount) && msg->mAmount > mShakeIntensity) mShakeIntensity = msg->mAmount;
  mShakeFrames = msg->mLast;
}

bool CLevelCarpet::Data::CameraFeedback(TVec& offset) {
  gShakeCounter += 0.1f;
  if (mShakeFrames > INT_MIN) --mShakeFrames;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (mShakeIntensity > 0.0f) {
    const float intensity = mShakeIntensity;
    const float r1 = RandomUnit(), r2 = RandomUnit(), r3 = RandomUnit();
    x = intensity * (kShakeStep + kShakeStep * (r1 - 0.5f));
    y = intensity * (kShakeStep + kShakeStep * (r2 - 0.5f));
    z = intensity * (kShakeStep + kShakeStep * (r3 - 0.5f));
    // Damped gently while frames remain, then halved every tick.
    mShakeIntensity *= mShakeFrames >= 0 ? 0.9f : 0.5f;
    if (fabsf(mShakeIntensity) <= 1e-6f) mShakeIntensity = 0.0f;
  }
  const float t = gShakeCounter;
  offset = TVec(x * cosf(t), y * cosf(0.9f * t), 2.0f * z * cosf(1.1f * t));
  mShakeOffset = offset;
  return offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f;
}

// ---- visual settings ----

void CLevelCarpet::Data::SetFog(bool on) const {
  const CLevelDesc* desc = Desc();
  galTexture texture;
  float heightNear = 0.0f, depthNear = 0.0f, heightScale = 100.0f, depthFar = 100.0f;
  if (on && desc) {
    const CLevelDesc::TData& d = desc->GetData();
    const gfxManager manager = gfx::CAPI::GetManager();
    if (!manager.IsEmpty() && !d.mFogMap.IsEmpty()) texture = manager.GetTexture(d.mFogMap);
    heightNear = d.mFogHeightNear;
    depthNear = d.mFogDepthNear;
    heightScale = d.mFogHeightScale;
    depthFar = d.mFogDepthFar;
  }
  if (CEngine* engine = AppEngine()) engine->SetFog(texture, depthNear, heightNear, depthFar, heightScale);
}

void CLevelCarpet::Data::SetBloom(bool on) const {
  const CLevelDesc* desc = Desc();
  if (!on || !desc) {
    DetachSceneBloom();
    return;
  }
  AttachSceneBloom();
  SetGlobal("Bloom Intensity", desc->GetData().mBloomIntensity);
  SetGlobal("Bloom Threshold", desc->GetData().mBloomThreshold);
}

// Mode 1 draws shadow maps; a device without their targets refuses it and gets planar shadows.
void CLevelCarpet::Data::SetShadows(bool on) const {
  gfxRenderPreset preset = gfx::CAPI::GetPreset(gfx::CAPI::GetCurrentPresetName());
  if (preset.IsEmpty()) return;
  if (!on) {
    preset.SetShadowMode(0);
  } else if (!preset.SetShadowMode(1)) {
    preset.SetPlanarShadows(0.06f, -1.0f, 1.0f, -1.0f);
  }
}

void CLevelCarpet::Data::ApplyVisualSettings() {
  mVisualsApplied = true;
  const CGameParams* params = CGameParams::Get();
  SetGlobal("ReflectionQuality", ClampFloatToUInt(params ? params->GetParam(STAT_REFLECTION_QUALITY) : 0.0f));
  SetGlobal("EnableLightMapEnvMod", ClampFloatToUInt(params ? params->GetParam(STAT_LIGHTMAP_ENV_MODULATED) : 0.0f));
  const CLevelDesc* desc = Desc();
  if (!desc) return;
  if (desc->GetData().mFogEnabled) SetFog(true);
  if (desc->GetData().mBloomEnabled) SetBloom(true);
  SetShadows(desc->GetData().mShadow);
  WireLensFlares(desc->GetData().mRgbScale);
}

// Every lens flare under the groups the scene file lists gets this level's occlusion test; a
// positive colour scale goes to every material of those groups.
void CLevelCarpet::Data::WireLensFlares(float rgbScale) {
  resLock root;
  if (mSceneFile.IsEmpty() || !OpenResLock(root, mSceneFile)) return;
  resLock groups = root.DictFind("Groups");
  resLock other;
  if (groups.GetType() == res::TYPE_FILEID) {
    if (!OpenResLock(other, groups.GetFileId())) return;
    groups = other;
  }
  const bool isDict = groups.GetType() == res::TYPE_DICT;
  if (!isDict && groups.GetType() != res::TYPE_ARRAY) return;
  const gfx::CVisualLensFlare::TVisibilityTest test(this, &Data::CheckFlare);
  const qot::HashStringNS& flareKind = gfx::CVisualLensFlare::GetKindName();
  dtl::vector<gfx::CScnFrame*> pending;
  for (u32 i = 0; i < groups.GetSize(); ++i) {
    const qot::HashStringNS name = (isDict ? groups.DictKey(i) : groups.Item(i)).AsId(qot::HashStringNS());
    const gfxScnGrp group = name.IsEmpty() ? gfxScnGrp() : mScene.FindGroup(name);
    if (group.IsEmpty()) continue;
    // Walked with a list of its own: a deep scene tree never deepens the stack.
    pending.clear();
    pending.push_back(group.GetFrame().Get());
    while (!pending.empty()) {
      gfx::CScnFrame* frame = pending.back();
      pending.pop_back();
      if (!frame) continue;
      for (gfx::CScnFrame* child = frame->GetFirstChild(); child; child = child->GetNextSibling()) pending.push_back(child);
      if (frame->GetKind() != gfx::kKindObject) continue;
      const gfxScnObj object{gfxScnFrame(frame)};
      for (u32 v = 0; v < object.GetVisualCount(); ++v) {
        gfx::CVisual* visual = object.GetVisual(v).Get();
        if (!visual || visual->GetType() != flareKind) continue;
        static_cast<gfx::CVisualLensFlare*>(visual)->SetVisibilityTest(test, kFlareTestInterval);
        mFlares.push_back(dtl::CRefPtr<gfx::CVisual>(visual));
      }
    }
    if (rgbScale > 0.0f && isfinite(rgbScale)) group.GetFrame().SetFloat(qot::HashStringNS("RGBScale"), rgbScale, true);
  }
}

// Showing and hiding keep the textures out of memory while hidden when asked.
void CLevelCarpet::Data::OnSetLevelVisualsEnabled(const TMsgSetLevelVisualsEnabled* msg) {
  for (u32 i = 0; i < mScene.GetGroupCount(); ++i) {
    const gfxScnGrp group = mScene.GetGroup(i);
    if (group.IsEmpty()) continue;
    if (msg->mEnabled && msg->mManageTextures) group.LoadTextures();
    group.SetEnabled(msg->mEnabled != 0);
    if (!msg->mEnabled && msg->mManageTextures) group.UnloadTextures();
  }
  const CLevelDesc* desc = Desc();
  if (!desc) return;
  if (desc->GetData().mFogEnabled) SetFog(msg->mEnabled != 0);
  if (desc->GetData().mBloomEnabled) SetBloom(msg->mEnabled != 0);
}

// ---- the level cache, entities and the render step ----

void CLevelCarpet::Data::OnFillLevelCacheData(const TMsgFillLevelCacheData* msg) {
  if (!msg->mCache) return;
  TLevelCarpetCache* cache = msg->mCache->GetComponent<TLevelCarpetCache>();
  if (!cache) {
    cache = cfg::CreateObject<TLevelCarpetCache>(0, cfg::TMemoryMonitorInfo());
    if (!cache || !msg->mCache->AddComponent(cache)) return;
  }
  cache->mGroups.clear();
  const gfxManager manager = gfx::CAPI::GetManager();
  if (!manager.IsEmpty()) manager.PurgeUnused();
  char fx[64] = "";
  if (const CLevelDesc* desc = Desc()) snprintf(fx, sizeof fx, "FXManager_%s", desc->GetName().c_str());
  const qot::HashStringNS fxName(fx);
  for (u32 i = 0; i < mScene.GetGroupCount(); ++i) {
    const gfxScnGrp group = mScene.GetGroup(i);
    if (!group.IsEmpty() && group.GetName() != fxName) cache->mGroups.push_back(group);
  }
}

void CLevelCarpet::Data::OnEntityCreated(const TMsgEntityCreated* msg, CChannel* channel) {
  CEntity* entity = msg->mEntity;
  if (!entity) return;
  const WeakPtr<CEntity> alive(entity);
  entity->mChannel.SendMessage(TMsgSetPhysics{&mPhysics, &mLogic});
  if (!alive.Get() || entity->GetType() != ENTITY_TYPE_PLAYER) return;
  // The camera's field of view follows the local player's "fov", which starts at its idle value.
  const float fov = entity->GetStat(STAT_FOV_IDLE, 0.0f);
  entity->mChannel.SendMessage(TMsgSetStat{STAT_FOV, fov, false});
  if (!alive.Get()) return;
  if (channel) {
    TMsgRegisterToStatChanges listen{};
    for (u32& id : listen.mStatIds) id = kInvalidStatId;
    listen.mStatIds[0] = STAT_FOV;
    listen.mCount = 1;
    listen.mChannel = channel;
    entity->mChannel.SendMessage(listen);
    if (!alive.Get()) return;
    TMsgSetCameraParams params;
    params.mMode = 4;
    params.mFov = fov;
    channel->SendMessage(params);
    if (!alive.Get()) return;
  }
  // The local player's shots and wounds shake the camera.
  entity->mChannel.RegisterCallback<TMsgShakeCamera>(this, &Data::OnShakeCamera);
}

void CLevelCarpet::Data::OnPlayerStatChanged(const TMsgStatChanged* msg, CChannel* channel) {
  if (msg->mStatId != STAT_FOV || !channel) return;
  TMsgSetCameraParams params;
  params.mMode = 4;
  params.mFov = msg->mNewValue;
  channel->SendMessage(params);
}

void CLevelCarpet::Data::OnRender(const TMsgRenderLevelCarpet* msg) {
  if (!mRagdolls || msg->mValue == 0 || !mPhysics.IsValid()) return;
  mPhysics.Update(float(msg->mValue) / 1000.0f, phyReportCollector());
  ++mPhysicsSteps;
}

void CLevelCarpet::Data::OnGetEntitiesGroup(const TMsgGetEntitiesGroup* msg) {
  if (mEntitiesGroup.IsEmpty()) {
    char name[64] = "";
    const CLevelDesc* desc = Desc();
    snprintf(name, sizeof name, "entities_%s", desc ? desc->GetName().c_str() : "");
    const qot::HashStringNS id(name);
    mEntitiesGroup = mScene.FindGroup(id);
    if (mEntitiesGroup.IsEmpty()) mEntitiesGroup = mScene.CreateGroup(id);
  }
  if (msg->mGroup) *msg->mGroup = mEntitiesGroup;
}

void CLevelCarpet::Data::OnRaiseLevelTrigger(const TMsgRaiseLevelTrigger* msg) {
  RunTrigger(msg->mTrigger);
}

void CLevelCarpet::Data::OnPreloadEntity(const TMsgPreloadEntity* msg) {
  CChannel* channel = LevelChannel();
  if (!channel) return;
  static s32 sRequest = 0;
  TResponse response;
  channel->RegisterCallback<TMsgFindEntityDescResponse>(&response, &TResponse::OnResponse);
  TMsgFindEntityDesc find;
  find.mRequest = sRequest++;
  snprintf(find.mName, sizeof find.mName, "%.*s", int(sizeof msg->mName - 1), msg->mName);
  channel->SendMessage(find);
  channel->RemoveCallback(&response, &TResponse::OnResponse);
}

// ---- queries ----

void CLevelCarpet::Data::OnTracePhysicsRay(const TMsgTracePhysicsRay* message) {
  auto* msg = const_cast<TMsgTracePhysicsRay*>(message);
  msg->mHit = false;
  const TVec d = msg->mTo - msg->mFrom;
  const float length = Length(d);
  if (!(length > 0.0f) || !isfinite(length)) return;
  const TVec dir = d * (1.0f / length);
  u32 rays = 1;
  if (msg->mSpread != 0.0f) {
    const s64 wanted = s64(msg->mExtraRays) + 1;
    rays = wanted < 1 ? 1u : (wanted < s64(mRing.size()) ? u32(wanted) : mRing.size());
  }
  DoQuery(mPhysics, dir, length, msg->mThickness, rays, msg);
  if (msg->mSecondUniverse) DoQuery(mCamera, dir, length, msg->mThickness, rays, msg);
}

void CLevelCarpet::Data::DoQuery(phyUniverse& universe, const TVec& dir, float length, float radius, u32 rays,
                                 TMsgTracePhysicsRay* msg) {
  if (!universe.IsValid()) return;
  TQuat q;
  QuatFromDownTo(q, dir);
  TMsgTracePhysicsRay centre;
  for (u32 k = 0; k < rays; ++k) {
    const TVec origin = msg->mFrom + numeric::Rotate(q, mRing[k] * msg->mSpread);
    bool hit = false;
    float bestFraction = 1.0f;
    TVec bestPoint = msg->mTo, bestNormal;
    s32 bestId = -1, bestPart = -1;
    const TPhysicsUserRecord* bestRecord = nullptr;
    if (universe.StartRayCast(mRayQuery, phyRayCastQuery::kReportMaterial, origin, dir, length, radius, 0,
                              ~std::uintptr_t(0), 0xFFFFFFFFu, u32(msg->mCollisionGroup)) == 1) {
      phyRayCastHit h;
      for (bool more = mRayQuery.First(h); more; more = mRayQuery.Next(h)) {
        const s32 kind = h.mEntity.GetKind();
        if (kind != phy::EEntityKind_Geom && kind != phy::EEntityKind_Rigid) continue;
        if (!phy::GetEntityObject(h.mEntity)) continue;
        const float f = h.mDistance / length;
        if (f > bestFraction) continue;
        const auto* record = static_cast<const TPhysicsUserRecord*>(h.mEntity.GetUserData());
        const s32 id = record ? record->mEntityId : -1;
        if (id != -1) {
          bool ignored = false;
          for (s32 other : msg->mIgnoredIds) ignored = ignored || other == id;
          if (ignored) continue;
          const CEntity* entity = FindEntity(id);
          // An id the entity manager does not know stands for nothing that can be hit.
          if (!entity) continue;
          if (msg->mSingleTarget != -1 && msg->mSingleTarget != id) continue;
          const s32 type = entity->GetType();
          if (TypeMasked(msg->mIgnoredTypeMask, type)) continue;
          if (IsCharacter(type) && entity->GetStat(STAT_LIFE, 0.0f) <= 0.0f) continue;
          if (msg->mSkipInvisible && entity->GetStat(STAT_INVISIBILITY, 0.0f) != 0.0f) continue;
        }
        mRayQuery.SetMaxDistance(h.mDistance);
        hit = true;
        bestFraction = f;
        bestId = id;
        bestPoint = origin + dir * h.mDistance;
        bestNormal = h.mNormal;
        bestPart = record ? record->mPart : -1;
        bestRecord = record;
      }
    }
    if (hit || !msg->mHit) {
      msg->mHit = hit;
      msg->mHitEntityId = bestId;
      const CEntity* entity = bestId != -1 ? FindEntity(bestId) : nullptr;
      msg->mHitEntityType = entity ? entity->GetType() : -1;
      msg->mHitPoint = bestPoint;
      msg->mHitNormal = bestNormal;
      msg->mHitPart = bestPart;
      msg->mHitReference = bestRecord;
      msg->mExtra = 0;
    }
    if (k == 0) centre = *msg;
    if (msg->mHit && msg->mHitEntityId != -1) return;
  }
  *msg = centre;
}

void CLevelCarpet::Data::OnQueryPhysicsCapsule(const TMsgQueryPhysicsCapsule* message) {
  auto* msg = const_cast<TMsgQueryPhysicsCapsule*>(message);
  if (!mPhysics.IsValid()) return;
  TQuat q;
  QuatFromTo(q, TVec(0.0f, 1.0f, 0.0f), msg->mAxis);
  if (mPhysics.QueryCapsuleIntersections(mOverlapQuery, nullptr, GPosQuat<float>(msg->mPosition, q), msg->mRadius,
                                         msg->mLength, ~std::uintptr_t(0), 0xFFFFFFFFu, 0xFFFFFFFFu,
                                         0xFFFFFFFFu) <= 0)
    return;
  float best = 3.402823466e38f;
  const TVec base = msg->mPosition - msg->mAxis * (msg->mLength * 0.5f);
  phyIntersectionReport report;
  for (bool more = mOverlapQuery.First(report); more; more = mOverlapQuery.Next(report)) {
    // The capsule is one party; the other is what it touches.
    const bool aIsOther = !IsQueryCapsule(report.mEntityA, *msg);
    const phyEntity& other = aIsOther ? report.mEntityA : report.mEntityB;
    const s32 kind = other.GetKind();
    if ((kind != phy::EEntityKind_Geom && kind != phy::EEntityKind_Rigid) || !phy::GetEntityObject(other)) continue;
    const auto* record = static_cast<const TPhysicsUserRecord*>(other.GetUserData());
    if (record && record->mEntityId != -1) {
      const CEntity* entity = FindEntity(record->mEntityId);
      if (entity && TypeMasked(msg->mIgnoredTypeMask, entity->GetType())) continue;
    }
    if (report.mDetailKind != phyIntersectionReport::kDetailContact) continue;
    for (s32 c = 0; c < report.mContact.mCount && c < s32(TReportContactDetail::kMaxContacts); ++c) {
      const float* p = report.mContact.mPoints[c] + (aIsOther ? 0 : 3);
      const TVec point(p[0], p[1], p[2]);
      const float d2 = LengthSq(point - base);
      if (!msg->mHit || d2 < best) {
        msg->mHit = true;
        msg->mPoint = point;
        best = d2;
      }
    }
  }
}

bool CLevelCarpet::Data::VLFCheckVis(const TVec& from, const TVec& to) {
  const TVec d = to - from;
  const float length = Length(d);
  if (!(length > 0.0f) || !mPhysics.IsValid()) return true;
  if (mPhysics.StartRayCast(mRayQuery, phyRayCastQuery::kReportMaterial | phyRayCastQuery::kNearestFirst, from,
                            d * (1.0f / length), length, 0.0f, 0, ~std::uintptr_t(0), 0xFFFFFFFFu, 0xFFFFFFFFu) != 1)
    return true;
  phyRayCastHit h;
  for (bool more = mRayQuery.First(h); more; more = mRayQuery.Next(h))
    if (h.mDistance < length) return false;
  return true;
}

// ---- the component ----

CLevelCarpet::CLevelCarpet(const resFileId& scene, const resFileId& physics, const resFileId& cameraPhysics,
                           CLevel* level)
    : mData(cfg::CreateObject<Data>(0, cfg::TMemoryMonitorInfo(), scene, physics, cameraPhysics, level)) {}

CLevelCarpet::~CLevelCarpet() { cfg::DestroyObject(0, mData); }

gfxScene* CLevelCarpet::GetScene() { return mData ? &mData->mScene : nullptr; }
bool CLevelCarpet::IsSceneLoaded() const { return mData && mData->mLoaded; }
bool CLevelCarpet::IsLoading() const { return mData && mData->mLoading; }
u32 CLevelCarpet::GetSceneGroupCount() const { return mData ? mData->mScene.GetGroupCount() : 0; }
u32 CLevelCarpet::GetSceneTriggerCount() const {
  return mData && mData->mScene.Get() ? mData->mScene.Get()->GetTriggerCount() : 0;
}
u32 CLevelCarpet::GetPhysicsNodeCount() const {
  return mData && mData->mPhysicsGroup.IsValid() ? mData->mPhysicsGroup.GetNumEntities() : 0;
}
const char* CLevelCarpet::GetFailure() const { return mData ? mData->mFailure : "no memory"; }
u32 CLevelCarpet::GetRingSize() const { return mData ? mData->mRing.size() : 0; }
bool CLevelCarpet::CheckVisibility(const GVec3<float>& from, const GVec3<float>& to) const {
  return !mData || mData->VLFCheckVis(from, to);
}
phyUniverse* CLevelCarpet::GetPhysicsUniverse() { return mData ? &mData->mPhysics : nullptr; }
phyUniverse* CLevelCarpet::GetCameraUniverse() { return mData ? &mData->mCamera : nullptr; }
gfxScnCam CLevelCarpet::GetLevelCamera() const { return mData ? mData->mLevelCamera : gfxScnCam(); }
u32 CLevelCarpet::GetPhysicsSteps() const { return mData ? mData->mPhysicsSteps : 0; }
GVec3<float> CLevelCarpet::GetShakeOffset() const { return mData ? mData->mShakeOffset : GVec3<float>(); }
float CLevelCarpet::GetShakeIntensity() const { return mData ? mData->mShakeIntensity : 0.0f; }
s32 CLevelCarpet::GetShakeFrames() const { return mData ? mData->mShakeFrames : 0; }
float CLevelCarpet::GetShakeCounter() { return gShakeCounter; }
u32 CLevelCarpet::GetLensFlareCount() const { return mData ? mData->mFlares.size() : 0; }

}  // namespace qoz::game

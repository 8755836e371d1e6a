#include "Entities/CEntityCarpet.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/AnimationEvents.h"
#include "Entities/AnimatorMessages.h"
#include "Entities/CAnimation.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityScaleController.h"
#include "Entities/CMotor.h"
#include "Entities/CVisualDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityData.h"
#include "Entities/EntityFootprint.h"
#include "Entities/EntityTypes.h"
#include "Entities/MovementSmoothing.h"
#include "Game/CChannel.h"
#include "Level/LevelCarpetMessages.h"
#include "Level/LevelMessages.h"
#include "gal/CParams.h"
#include "gal/galTexture.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CVisual.h"
#include "anm/CAnimRes.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/ParticleHandles.h"
#include "Entities/CWeaponCarpet.h"
#include "gfx/desc/NodeDesc.h"
#include "numeric/GColor.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "phy/phyRigid.h"
#include "phy/phyUniverse.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;
using TName = qot::HashStringNS;

// Yaw 0 faces -Y; Z is up.
TVec DirectionOf(float yaw, float pitch) {
  return TVec(std::sin(yaw) * std::cos(pitch), -std::cos(yaw) * std::cos(pitch), std::sin(pitch));
}
float YawOf(const TVec& d) { return std::atan2(d.x, -d.y); }
float PitchOf(const TVec& d) {
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(len > 0.0f) || !std::isfinite(len)) return 0.0f;
  return std::asin(std::fmax(-1.0f, std::fmin(1.0f, d.z / len)));
}

// A camera placed by a value that is no number is nowhere: such a value counts as none.
float Finite(float value, float def) { return std::isfinite(value) ? value : def; }
float Param(u32 stat) { return Finite(CGameParams::Get()->GetParam(stat), 0.0f); }
float ParamByName(const char* name) { return Finite(CGameParams::Get()->GetFloat(TName(name), 0.0f), 0.0f); }

void SetLookOnSubtree(gfx::CScnFrame* frame, u32 mode, float alpha, float scale, const GColor<float>& colour) {
  for (; frame; frame = frame->GetNextSibling()) {
    if (gfx::CScnObj* object = gfx::CScnFrame::AsObject(frame)) {
      if (gal::CParams* block = object->GetShaderParams()) {
        block->SetValue(u32(block->Add<float>(TName("InvisibleAlpha"), alpha, true)), alpha, true);
        block->SetValue(u32(block->Add<u32>(TName("InvisibleMode"), mode, true)), mode, true);
        block->SetValue(u32(block->Add<GColor<float>>(TName("RimColor"), colour, true)), colour, true);
        block->SetValue(u32(block->Add<float>(TName("RimLightScale"), scale, true)), scale, true);
      }
    }
    SetLookOnSubtree(frame->GetFirstChild(), mode, alpha, scale, colour);
  }
}

bool DrawsSkin(const gfx::CScnObj& object) {
  for (u32 i = 0; i < object.GetVisualCount(); ++i) {
    const gfx::CVisual::TRef visual = object.GetVisualAt(i);
    if (visual && visual->IsSkinned()) return true;
  }
  return false;
}

// The object whose skeleton the entity's animations pose: the model's own object when it draws a
// skinned visual, else the first object below it, depth first, that does (a body hung under the
// entity's frames). A model without skin animates its own object.
gfxScnObj AnimatedObjectOf(const gfxScnObj& model) {
  gfx::CScnObj* root = model.Get();
  if (!root || DrawsSkin(*root)) return model;
  for (gfx::CScnFrame* f = gfx::CScnFrame::Next(root, root); f; f = gfx::CScnFrame::Next(root, f))
    if (gfx::CScnObj* object = gfx::CScnFrame::AsObject(f); object && DrawsSkin(*object)) return gfxScnObj(object);
  return model;
}

// The entity places its model. The root of its animations carries the distance the motor has
// already walked the entity: taken again it would carry the body away from its entity, so the
// animated object keeps the placement its model gives it and only its bones move.
class CModelPlacement final : public gfx::CTransformController {};

}  // namespace

class CEntityCarpet::Data : public CWeakRefTarget {
 public:
  Data(CEntity* entity, const CPositionDesc& placement);
  ~Data();

  int Init(const char* name, const CEntityDesc* description, const TVec& position);
  gfxScnObj MakeObject(const gfxManager& manager, const char* file, bool skipVisuals, resRef* model) const;
  gfxScnFrame FindNode(const char* param) const;

  void OnMsgEntityMoved(const TMsgEntityMoved* msg);
  void OnMsgEntityReoriented(const TMsgEntityReoriented* msg);
  void OnPostUpdate(const TMsgOnPostUpdate* msg);
  void RotateWithYawPitch(const TVec& position, float yaw, const gfxScnFrame* pivot, float pitch);
  void RotateCharacter(float yaw, float pitch);
  void OnMsgAttachEntity(const TMsgAttachEntity* msg);
  void OnAttachedToEntity();
  bool Carries(const Data* other) const;
  void OnDetachObject(const TMsgDetachObject* msg);
  void OnPostUpdateLinkedObjects();
  gfxScnFrame FindFrame(qot::HashStringNS name) const;

  struct TLinkedObject {
    gfxScnFrame mFrame;
    bool mFollowRotation = false;
    TVec mOffset;
  };
  dtl::vector<std::pair<gfxScnObj, TLinkedObject>> mLinkedObjects;
  dtl::vector<WeakPtr<CEntity>> mAttachedEntities;
  // Carried by another entity: its carrier places it, so it neither glides nor renders its camera.
  bool mAttached = false;
  void OnMsgSetAnimation(const TMsgSetAnimation* msg);
  void OnMsgSetAnimSpeed(const TMsgSetAnimSpeed* msg);
  void OnMsgCreateAnimLayer(const TMsgCreateAnimLayer* msg);
  void OnSetVisible(const TMsgSetVisible* msg);
  void OnLaunchEffect(const TMsgLaunchEffect* msg);
  void OnAddVisuals(const TMsgAddVisuals* msg);
  // Adds the visuals of one added-visuals file under the tag (an entry of that tag already there is
  // kept, unless the tag is "untagged").
  void AddVisualsFromFile(const TName& tag, const char* path, const CShaderParamsDesc* params);
  void AddEquipmentLooks(const CEntityDesc* description);
  u32 SetShaderParams(gfx::CVisual* visual, const CShaderParamsDesc* table) const {
    return CEntityCarpet::SetShaderParams(visual, table);
  }
  void OnAttachWeapon(const TMsgAttachWeapon* msg);
  void OnSetPhysics(const TMsgSetPhysics* msg);
  void InitPhysicsGroup(const phyGroup& group);
  static void SetPhysicsGroupEnabled(bool enabled, const phyGroup& group);
  void OnSetPhysicsEnabled(const TMsgSetPhysicsEnabled* msg);
  void UpdatePhysics();
  void UpdateBoundingVolume();
  TPhysicsUserRecord* NewUserData(const qot::HashStringNS& bodyName, const qot::HashStringNS& node);
  // The model's bodies bound to the object's nodes; answers how many were bound.
  u32 BindSkeletonBodies();
  void OnCancelEffect(const TMsgCancelEffect* msg);
  void OnSetEntityScale(const TMsgSetEntityScale* msg);
  void ApplyScale(const TVec& scale);
  void OnGetEntityNode(const TMsgGetEntityNode* msg);
  void OnEntityDead(const TMsgEntityDead* msg);
  void OnAnimateCameraRotation(const TMsgAnimateCameraRotation*) {}
  void OnLinkCameraToEntity(const TMsgLinkCameraToEntity* msg) { mCameraLinked = msg->mEntityId == mEntityId; }
  void OnGetEntityZonePos(const TMsgGetEntityZonePos* msg);
  void OnGetLevelZonePos(const TMsgGetEntityZonePos* msg);
  void OnRender(const TMsgRenderEntities* msg);
  void OnPlayerStatChanged(const TMsgStatChanged* msg);

  void UpdateCamera(s32 dt);
  void SetInvisibleMode(u32 mode, float alpha, float scale, const GColor<float>& colour);
  void ResetLook();
  gfx::CAnimLayerList* Layers() const {
    return mAnimated.IsEmpty() ? nullptr : mAnimated.GetAnimLayerList().get();
  }

  CChannel* mChannel;
  TName mName;
  s32 mEntityId;
  gfxScnObj mObject;
  // Where the animations play: the object owning the skeleton (AnimatedObjectOf), mObject or below it.
  gfxScnObj mAnimated;
  // Holds the body at the entity's visual scale; the skinned root takes it in place of the placement
  // controller, as any controller keeps the animations' root motion off the object.
  CEntityScaleController::THandle mScale;
  gfxScnObj mGroundObject;
  gfxScnGrp mGroup;
  gfxScnFrame mHeadNode, mAimNode, mTorsoAimNode, mTorsoNode;
  bool mAimEnabled = true;
  float mTorsoMaxRotation = 0.0f;
  bool mResetTorso = true;
  TVec mSpawnPosition;
  // The model resource, held from Init until the physics group is built from it.
  resRef mModel;
  phyUniverse mUniverse;
  phyGroup mPhysicsGroup;
  bool mBodiesBuilt = false;  // the physics volumes were made (bound, loaded or the capsule)
  TVec mBoundsMin, mBoundsMax;
  TEntityFootprint mFootprint;
  // The user records of the group's bodies, owned here: hits are traced back to the entity by them.
  dtl::vector<TPhysicsUserRecord*> mUserData;
  bool mIsCharacter = false;
  numeric::TQuaternion<float> mOrientation;
  TVec mPosition;
  TVec mFromPosition, mToPosition;
  float mYaw = 0.0f, mTargetYaw = 0.0f, mPitch = 0.0f, mTargetPitch = 0.0f;
  bool mOrientationDirty = false;
  s32 mElapsed = 0;  // ms since the last move
  CChannel* mLevelChannel;
  // The level's channel while it lives, to take this record's zone answers off it at the end: the
  // level outlives many characters, and a dead handler left behind would be walked by every query.
  WeakPtr<CChannel> mLevelLink;
  s32 mType;
  bool mCameraLinked = false;
  WeakPtr<CEntity> mEntity;
  float mCameraTargetDistance = 0.0f;
  float mCameraStrafe = 0.0f;
  float mCameraHeight = 0.0f;
  TVec mCameraPosition;
  float mCameraDistance = 0.0f;
  float mCameraInterpolationTime = 0.0f;
  TVec mViewDirection;
  s32 mCameraRecoverTimer = 0;
  s32 mCameraRecoverTime = 0;
  float mCameraRayThickness = 0.0f;
  // The camera has been placed once: the eye is its pivot from then on.
  bool mCameraPlaced = false;
  bool mInterpolate = true;
  bool mInitialised = false;
  // The description's texture parameters, copied at Init.
  CShaderParamsDesc mShaderParams;
  GColor<float> mRimColor{1.0f, 1.0f, 1.0f, 1.0f};
  float mRimLightScale = 1.0f;
};

CEntityCarpet::Data::Data(CEntity* entity, const CPositionDesc& placement)
    : mChannel(&entity->mChannel),
      mEntityId(entity->mId),
      mOrientation(placement.mOrientation),
      mPosition(placement.mPosition),
      mFromPosition(placement.mPosition),
      mToPosition(placement.mPosition),
      mLevelChannel(entity->mLevelChannel),
      mType(entity->GetType()),
      mEntity(entity),
      mViewDirection(DirectionOf(0.0f, 0.0f)) {
  mYaw = mTargetYaw = YawOf(placement.mDirection);
  mPitch = mTargetPitch = PitchOf(placement.mDirection);
  CChannel& c = *mChannel;
  c.RegisterCallback<TMsgEntityMoved>(this, &Data::OnMsgEntityMoved);
  c.RegisterCallback<TMsgEntityReoriented>(this, &Data::OnMsgEntityReoriented);
  c.RegisterCallback<TMsgSetAnimation>(this, &Data::OnMsgSetAnimation);
  c.RegisterCallback<TMsgSetAnimSpeed>(this, &Data::OnMsgSetAnimSpeed);
  c.RegisterCallback<TMsgCreateAnimLayer>(this, &Data::OnMsgCreateAnimLayer);
  c.RegisterCallback<TMsgSetVisible>(this, &Data::OnSetVisible);
  c.RegisterCallback<TMsgAddVisuals>(this, &Data::OnAddVisuals);
  c.RegisterCallback<TMsgLaunchEffect>(this, &Data::OnLaunchEffect);
  c.RegisterCallback<TMsgCancelEffect>(this, &Data::OnCancelEffect);
  c.RegisterCallback<TMsgSetEntityScale>(this, &Data::OnSetEntityScale);
  c.RegisterCallback<TMsgGetEntityNode>(this, &Data::OnGetEntityNode);
  c.RegisterCallback<TMsgEntityDead>(this, &Data::OnEntityDead);
  c.RegisterCallback<TMsgAnimateCameraRotation>(this, &Data::OnAnimateCameraRotation);
  c.RegisterCallback<TMsgLinkCameraToEntity>(this, &Data::OnLinkCameraToEntity);
  c.RegisterCallback<TMsgOnPostUpdate>(this, &Data::OnPostUpdate);
  c.RegisterCallback<TMsgAttachEntity>(this, &Data::OnMsgAttachEntity);
  c.RegisterCallback<TMsgDetachObject>(this, &Data::OnDetachObject);
  c.RegisterCallback<TMsgAttachWeapon>(this, &Data::OnAttachWeapon);
  c.RegisterCallback<TMsgSetPhysics>(this, &Data::OnSetPhysics);
  c.RegisterCallback<TMsgSetPhysicsEnabled>(this, &Data::OnSetPhysicsEnabled);
  if (IsCharacterType(mType)) {
    c.RegisterCallback<TMsgGetEntityZonePos>(this, &Data::OnGetEntityZonePos);
    if (mLevelChannel) {
      mLevelChannel->RegisterCallback<TMsgGetEntityZonePos>(this, &Data::OnGetLevelZonePos);
      mLevelLink = mLevelChannel;
    }
  }
  mCameraTargetDistance = ParamByName("camera_offset_distance");
  mCameraStrafe = ParamByName("camera_offset_strafe");
  mCameraHeight = ParamByName("camera_offset_height");
  mCameraDistance = mCameraTargetDistance;
  mCameraInterpolationTime = Param(STAT_CAMERA_INTERPOLATION_TIME);
  const float recover = Param(STAT_CAMERA_RECOVER_TIME);
  // A whole number of milliseconds that a frame's time can count down.
  mCameraRecoverTime = (std::isfinite(recover) && recover > 0.0f) ? s32(std::fmin(recover, 3.6e6f)) : 0;
  mCameraRayThickness = Param(STAT_CAMERA_RAY_THICKNESS);
}

CEntityCarpet::Data::~Data() {
  if (CChannel* level = mLevelLink.Get()) level->RemoveCallback(this, &Data::OnGetLevelZonePos);
  mAttachedEntities.clear();
  // Effects that followed this entity stop emitting with it; what they already threw out fades.
  while (!mLinkedObjects.empty()) {
    const gfxScnObj& object = mLinkedObjects.back().first;
    for (u32 i = 0; i < object.GetVisualCount(); ++i)
      gfxVisualPS(object.GetVisual(i)).GetParticleSystem().SetEmitting(false);
    mLinkedObjects.pop_back();
  }
  if (!mObject.IsEmpty()) {
    // The bodies bound to the skeleton carry records freed below: they leave the universe now,
    // whoever else still holds the object.
    if (mObject.HasPhysicsBindings()) mObject.ReleasePhysicsBindings();
    mObject.GetFrame().Detach();
    if (gfxScnGrp group = mObject.GetGroup()) group.RemoveChild(mObject.GetFrame());
    mObject = gfxScnObj();
    mAnimated = gfxScnObj();
  }
  if (!mGroundObject.IsEmpty()) {
    if (gfxScnGrp group = mGroundObject.GetGroup()) group.RemoveChild(mGroundObject.GetFrame());
    mGroundObject = gfxScnObj();
  }
  mGroup = gfxScnGrp();
  if (mPhysicsGroup.IsValid()) mPhysicsGroup.Destroy();
  mPhysicsGroup.Reset();
  for (TPhysicsUserRecord* record : mUserData) cfg::DestroyObject(0, record);
  mUserData.clear();
}

gfxScnObj CEntityCarpet::Data::MakeObject(const gfxManager& manager, const char* file, bool skipVisuals,
                                           resRef* kept) const {
  if (!file || !*file || mGroup.IsEmpty()) return gfxScnObj();
  // The name is kept as an id: the text handed in may sit in the program's one path buffer, which
  // the load writes over.
  const resFileId id(file);
  if (!gfx::CAPI::IsAvailable()) {
    // Nothing is drawn without graphics, yet the model's frames still place the head and torso that
    // sight, aim and blasts read: its node tree is read without visuals, so that a server's match
    // plays as a client's. No model resource is kept, so the body stays the capsule it is anyway.
    resLock description;
    if (!OpenResLock(description, id)) return gfxScnObj();
    gfxScnObj object = mGroup.CreateObject(mName);
    if (object.IsEmpty() || gfx::LoadObjectNodes(description, *object.Get())) return object;
    mGroup.RemoveChild(object.GetFrame());
    return gfxScnObj();
  }
  const resRef model = manager.GetResource(id);
  if (model.IsEmpty()) {
    // Without graphics there is nothing to read models with; with them, a model that does not read
    // is the content's fault and is said.
    QOZ_ASSERT_MSG(!gfx::CAPI::IsAvailable(), "entity \"%s\": its model \"%s\" cannot be read", mName.c_str(),
                   id.GetFullPath());
    return gfxScnObj();
  }
  if (kept) *kept = model;
  gfxScnObj object = mGroup.CreateObject(mName);
  if (object.IsEmpty()) return object;
  const bool loaded = skipVisuals ? gfx::LoadObjectNodes(resLock(model), *object.Get())
                                  : gfx::LoadObjectDesc(resLock(model), *object.Get(), resLock(), qotTaskQueue());
  if (!loaded) {
    QOZ_ASSERT_MSG(false, "entity \"%s\": its model \"%s\" does not load", mName.c_str(), id.GetFullPath());
    mGroup.RemoveChild(object.GetFrame());
    return gfxScnObj();
  }
  return object;
}

gfxScnFrame CEntityCarpet::Data::FindNode(const char* param) const {
  const char* name = CGameParams::Get()->GetString(TName(param), "");
  if (!name || !*name) return gfxScnFrame();
  return mObject.GetFrame().Find(TName(name), 0);
}

int CEntityCarpet::Data::Init(const char* name, const CEntityDesc* description, const TVec& position) {
  if (!description) return 0;
  mInitialised = true;
  mName = TName(name ? name : "");
  mFromPosition = mToPosition = position;
  if (mLevelChannel) {
    TMsgGetEntitiesGroup group;
    group.mGroup = &mGroup;
    mLevelChannel->SendMessage(group);
  }
  mSpawnPosition = position;
  mIsCharacter = IsCharacterType(mType);
  const char* model = description->GetVisualFile(nullptr);
  // Weapons are drawn by their own presentation; an entity without a model has nothing to show,
  // to follow with the camera or to dress by its stats.
  const bool shown = model && *model && mType != ENTITY_TYPE_WEAPON;
  if (shown) {
    const gfxManager manager = gfx::CAPI::GetManager();
    const bool skip = description->HasTag(TName("skip_visuals"));
    mObject = MakeObject(manager, model, skip, &mModel);
    if (!mObject.IsEmpty()) {
      mGroundObject = MakeObject(manager, description->GetShadowFile(), skip, nullptr);
      const CStatsTable& stats = description->GetStats();
      if (stats.GetStat(GetStatId("shadow_caster"), 0.0f) != 0.0f) mObject.SetShadowCast(true, false);
      if (stats.GetStat(GetStatId("shadow_receiver"), 0.0f) != 0.0f) mObject.SetShadowRecv(true, false);
      mObject.GetFrame().SetWorldPosition(position);
      mObject.SetLodScale(6.0f);
      mScale = CEntityScaleController::Create();
      if (mScale) mObject.SetController(mScale.get());
      mAnimated = AnimatedObjectOf(mObject);
      if (DrawsSkin(*mAnimated.Get()) && !mAnimated.GetController()) {
        const dtl::CRefPtr<gfx::CTransformController> placement(cfg::CreateObject<CModelPlacement>(0));
        mAnimated.SetController(placement.get());
      }
      mAimNode = FindNode("aim_node");
      mTorsoAimNode = FindNode("torso_aim_node");
      mTorsoNode = FindNode("torso_node");
      mHeadNode = FindNode("head_node");
      CEntity* entity = mEntity.Get();
      mTorsoMaxRotation = (entity ? entity->GetStat(STAT_TORSO_MAX_ROTATION, 0.0f) : 0.0f) * 0.017453292f;
      mAimEnabled = !mAimNode.IsEmpty() && !mTorsoAimNode.IsEmpty();
      for (u32 i = 0; i < description->GetNumAnimatedObjects(); ++i) {
        gfxScnObj child = MakeObject(manager, description->GetAnimatedObjectFile(i), false, nullptr);
        if (child.IsEmpty()) continue;
        const anm::CAnimResRef clip = anm::LoadAnimRes(resFileId(description->GetAnimatedObjectAnimation(i)));
        if (clip.IsValid()) {
          anm::TPlayParams params;
          if (gfx::CAnimLayerList* list = child.GetAnimLayerList().get()) list->GetAnimation().Apply(clip, params, 0);
        }
        child.GetFrame().Detach();
        mObject.GetFrame().AddChild(child.GetFrame());
      }
    }
  }
  if (const CShaderParamsDesc* params = description->GetComponent<CShaderParamsDesc>()) {
    for (u32 i = 0; i < mObject.GetVisualCount(); ++i) SetShaderParams(mObject.GetVisual(i).Get(), params);
    mShaderParams.Merge(*params);
  }
  AddEquipmentLooks(description);
  if (!mObject.IsEmpty()) {
    mChannel->RegisterCallback<TMsgRenderEntities>(this, &Data::OnRender);
  }
  if (mIsCharacter && shown) {
    if (CEntity* entity = mEntity.Get()) {
      mCameraTargetDistance = Finite(entity->GetStat(STAT_CAMERA_DISTANCE_IDLE, 0.0f), mCameraTargetDistance);
      if (CStatsTable* stats = entity->GetComponent<CStatsTable>()) {
        stats->RegisterToStatChanges(STAT_CAMERA_DISTANCE, mChannel);
        stats->RegisterToStatChanges(STAT_INVISIBILITY, mChannel);
        stats->RegisterToStatChanges(STAT_FORCE_FIELD, mChannel);
      }
      mChannel->RegisterCallback<TMsgStatChanged>(this, &Data::OnPlayerStatChanged);
    }
  }
  if (!mObject.IsEmpty()) {
    const float s = description->GetStats().GetStat(STAT_VISUAL_SCALE, 1.0f);
    if (std::isfinite(s)) ApplyScale(TVec(s, s, s));
  }
  return 1;
}

// ---- movement (the placement as the motor last gave it) ----

void CEntityCarpet::Data::OnMsgEntityMoved(const TMsgEntityMoved* msg) {
  const TVec& to = msg->mPlacement.mPosition;
  // Arriving where it was already heading: it has just stopped, and the body may settle.
  if (!msg->mTeleport && to == mToPosition && !(mFromPosition == mToPosition)) mOrientationDirty = true;
  mElapsed = 0;
  mFromPosition = mToPosition;
  mToPosition = to;
  if (msg->mTeleport) {
    mFromPosition = to;
    mOrientationDirty = true;
  }
  mTargetYaw = YawOf(msg->mPlacement.mDirection);
  if (mAimEnabled && !mAimNode.IsEmpty() && !mTorsoAimNode.IsEmpty()) mTargetPitch = PitchOf(msg->mPlacement.mDirection);
  mOrientation = msg->mPlacement.mOrientation;
  mPosition = mToPosition;
  if (mOrientationDirty || !(msg->mVelocity == TVec(0.0f, 0.0f, 0.0f))) UpdatePhysics();
  TMsgEntityMoved carried = *msg;
  carried.mEntityId = mEntityId;
  carried.mTeleport = false;
  // By index: an entity attached by a receiver joins the list while it is walked. A receiver may
  // end this entity too, and the walk then stops with it.
  WeakPtr<Data> self(this);
  for (size_t i = 0, n = mAttachedEntities.size(); i < n && i < mAttachedEntities.size(); ++i) {
    if (CEntity* attached = mAttachedEntities[i].Get()) attached->mChannel.SendMessage(carried);
    if (!self.Get()) return;
  }
}

void CEntityCarpet::Data::OnMsgEntityReoriented(const TMsgEntityReoriented* msg) {
  mYaw = mTargetYaw;
  mTargetYaw = YawOf(msg->mDirection);
  if (mTargetYaw != mYaw) mOrientationDirty = true;
  mPitch = mTargetPitch;
  mTargetPitch = PitchOf(msg->mDirection);
  if (mTargetPitch != mPitch) mOrientationDirty = true;
  mOrientation = msg->mOrientation;
  UpdatePhysics();
}

void CEntityCarpet::Data::OnPostUpdate(const TMsgOnPostUpdate* msg) {
  if (mAttached) return OnPostUpdateLinkedObjects();
  // A frame's time is never negative, and a long pause only saturates the glide.
  if (msg->mElapsed > 0) mElapsed = mElapsed > (1 << 30) - msg->mElapsed ? (1 << 30) : mElapsed + msg->mElapsed;
  float yaw = mTargetYaw, pitch = mTargetPitch;
  if (mInterpolate && !mObject.IsEmpty()) {
    const float h = float(mElapsed) * SmoothingRatePerMs(mType);
    const TVec p = SmoothedPosition(mFromPosition, mToPosition, h);
    if (!mAimEnabled || mAimNode.IsEmpty() || mTorsoAimNode.IsEmpty()) {
      if (mYaw != yaw || mPitch != pitch || !(mFromPosition == mToPosition) || mOrientationDirty) {
        RotateWithYawPitch(p, yaw, nullptr, pitch);
        mOrientationDirty = false;
      }
    } else {
      if (h < 1.0f) {
        yaw = mYaw + h * AngleDifference(mYaw, yaw);
        pitch = mPitch + h * AngleDifference(mPitch, pitch);
      }
      // Arrived, the aim is the target, and the next move turns on from there: a frame long enough
      // to arrive must not leave an older aim to swing back to.
      mYaw = yaw;
      mPitch = pitch;
      gfx::TQuat current;
      mObject.GetFrame().GetWorldRotation(current);
      bool keep = false;
      const float body = BodyYawForAim(AngleZOfQuat(current), yaw, mTorsoMaxRotation, mResetTorso, keep);
      RotateWithYawPitch(p, body, nullptr, 0.0f);
      RotateCharacter(yaw, pitch);
    }
  }
  mViewDirection = DirectionOf(yaw, pitch);
  OnPostUpdateLinkedObjects();
}

// ---- carried entities and linked objects ----

// The entity's own frames first; then the objects below it: a hand is a bone of the body object the
// model carries, and what hangs there follows the animated hand.
gfxScnFrame CEntityCarpet::Data::FindFrame(qot::HashStringNS name) const {
  if (mObject.IsEmpty() || name.IsEmpty()) return gfxScnFrame();
  const gfxScnFrame own = mObject.GetFrame().Find(name, 0);
  return own.IsEmpty() ? mObject.GetFrame().Find(name, 1) : own;
}

void CEntityCarpet::Data::OnMsgAttachEntity(const TMsgAttachEntity* msg) {
  if (msg->mMode != 0 || !msg->mEntity) return;
  CEntityCarpet* carpet = msg->mEntity->GetComponent<CEntityCarpet>();
  if (!carpet || carpet->GetData() == this || carpet->GetData()->Carries(this)) return;
  mAttachedEntities.push_back(WeakPtr<CEntity>(msg->mEntity));
  Data& carried = *carpet->GetData();
  carried.OnAttachedToEntity();
  if (carried.mObject.IsEmpty() || mObject.IsEmpty()) return;
  gfxScnFrame at = FindFrame(msg->mNode);
  if (at.IsEmpty()) at = mObject.GetFrame();
  const gfxScnFrame frame = carried.mObject.GetFrame();
  GMat3x4<float> world;
  frame.GetWorldMatrix(world);
  frame.Detach();
  at.AddChild(frame);
  frame.SetWorldMatrix(world);
}

void CEntityCarpet::Data::OnAttachWeapon(const TMsgAttachWeapon* msg) {
  const CWeaponCarpet* weapon = msg->mCarpet;
  if (!weapon || (msg->mMode != 0 && msg->mMode != 1)) return;
  for (u32 i = 0; i < weapon->GetVisualsCount(); ++i) {
    const gfxScnObj object = weapon->GetVisualsObject(i);
    if (object.IsEmpty()) continue;
    const gfxScnFrame frame = object.GetFrame();
    if (msg->mMode == 1) {
      frame.Detach();
      for (auto it = mLinkedObjects.begin(); it != mLinkedObjects.end(); ++it)
        if (it->first == object) {
          mLinkedObjects.erase(it);
          break;
        }
      continue;
    }
    const char* point = weapon->GetAttachPointName(i);
    if (!point) continue;
    // A hand the model lacks leaves the weapon on an empty frame: linked, placed by the post-update.
    const gfxScnFrame node = FindFrame(TName(point));
    if (!frame.GetParent().IsEmpty()) frame.Detach();
    node.AddChild(frame);
    frame.SetLocalTransform(TVec(0.0f, 0.0f, 0.0f), gfx::TQuat::Identity());
    object.SetShadowCast(mObject.IsShadowCast(), false);
    object.SetShadowRecv(mObject.IsShadowRecv(), false);
    mLinkedObjects.insert(mLinkedObjects.begin(), {object, TLinkedObject{node, true, TVec(0.0f, 0.0f, 0.0f)}});
    for (u32 v = 0; v < object.GetVisualCount(); ++v) SetShaderParams(object.GetVisual(v).Get(), &mShaderParams);
    object.SetVisible(mObject.IsVisible(), true);
  }
  // The subtree just shown holds the muzzle flashes too, which wait for a shot.
  if (msg->mMode == 0) weapon->HideFlashes();
}

// Whether other rides this entity, directly or on what it carries. Attaches that would close a loop
// are refused with it, so this walk and the forwarding of moves end.
bool CEntityCarpet::Data::Carries(const Data* other) const {
  for (const WeakPtr<CEntity>& ref : mAttachedEntities) {
    const CEntity* attached = ref.Get();
    const CEntityCarpet* carpet = attached ? attached->GetComponent<CEntityCarpet>() : nullptr;
    if (carpet && (carpet->GetData() == other || carpet->GetData()->Carries(other))) return true;
  }
  return false;
}

void CEntityCarpet::Data::OnAttachedToEntity() {
  if (!mObject.IsEmpty()) mObject.GetFrame().Detach();
  mAttached = true;
}

void CEntityCarpet::Data::OnDetachObject(const TMsgDetachObject* msg) {
  TMsgSetVisible visible;
  visible.mVisible = msg->mVisible;
  // A component that hears it may end the entity, and this presentation with it.
  WeakPtr<Data> self(this);
  mChannel->SendMessage(visible);
  if (!self.Get()) return;
  if (!mObject.IsEmpty()) {
    mObject.GetFrame().Detach();
    if (!mGroup.IsEmpty()) mGroup.AddChild(mObject.GetFrame());
  }
  mAttached = false;
}

void CEntityCarpet::Data::OnPostUpdateLinkedObjects() {
  if (mLinkedObjects.empty() || mObject.IsEmpty()) return;
  TVec p;
  gfx::TQuat q;
  mObject.GetFrame().GetWorldPosition(p);
  mObject.GetFrame().GetWorldRotation(q);
  CEntity* entity = mEntity.Get();
  float scale = entity ? entity->GetStat(STAT_VISUAL_SCALE, 1.0f) : 1.0f;
  if (!std::isfinite(scale)) scale = 1.0f;
  for (auto& [object, link] : mLinkedObjects) {
    const gfxScnFrame frame = object.GetFrame();
    if (link.mFrame.IsEmpty()) {
      frame.SetWorldPosition(p);
      if (link.mFollowRotation) frame.SetWorldRotation(q);
      continue;
    }
    TVec at;
    gfx::TQuat turn;
    link.mFrame.GetWorldPosition(at);
    link.mFrame.GetWorldRotation(turn);
    frame.SetWorldPosition(at + numeric::Rotate(turn, link.mOffset) * scale);
    if (link.mFollowRotation) frame.SetWorldRotation(turn);
    object.SetScale(TVec(scale, scale, scale), true);
  }
}

void CEntityCarpet::Data::RotateWithYawPitch(const TVec& position, float yaw, const gfxScnFrame* pivot, float pitch) {
  gfxScnFrame frame = mObject.GetFrame();
  TMathQuat turn;
  QuatFromAngleZ(turn, yaw);
  frame.SetWorldPosition(position);
  frame.SetWorldRotation(turn);
  TVec before;
  if (pivot) pivot->GetWorldPosition(before);
  // An object standing on a footprint keeps the orientation its moves give it. A character's
  // capsule stands in for bodies bound to its nodes, which make no footprint: it turns by its aim.
  const bool standing = !mFootprint.mPoints.empty() && !mIsCharacter;
  frame.SetWorldRotation(standing && !pivot ? mOrientation : YawPitchRotation(yaw, pitch));
  if (pivot) {
    TVec after;
    pivot->GetWorldPosition(after);
    frame.SetWorldPosition(position + (before - after));
  }
}

void CEntityCarpet::Data::RotateCharacter(float yaw, float pitch) {
  if (!mTorsoAimNode.IsEmpty()) mTorsoAimNode.SetWorldRotation(YawPitchRotation(yaw, pitch * 0.5f));
  if (!mAimNode.IsEmpty()) mAimNode.SetWorldRotation(YawPitchRotation(yaw, pitch));
}

// ---- physics volumes, their box and footprint ----

namespace {

// The handles of a group's member by its kind (the group hands out kind-tagged entities).
phyGeom GeomOf(const phyEntity& e) {
  return phyGeom(static_cast<phy::CEntityProxy<phy::IEntity>*>(e.GetProxy()));
}
phyCRS SystemOf(const phyEntity& e) { return phyCRS(static_cast<phy::CEntityProxy<phy::IEntity>*>(e.GetProxy())); }
phyEntity EntityOf(const phyGeom& geom) {
  return phyEntity(phy::EEntityKind_Geom, geom.GetProxy(), nullptr, reinterpret_cast<std::uintptr_t>(geom.GetProxy()));
}

qot::HashStringNS NodeOf(const gfx::CPhysicsBindings* bindings, const phyEntity& e) {
  const gfx::CScnFrame* node = bindings ? bindings->FindFrameOfEntity(e) : nullptr;
  return node ? node->GetName() : qot::HashStringNS();
}

bool Finite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Collision classes of an entity's volumes: bodies apart from geometries.
constexpr u32 kRigidLayer = 4;
constexpr u32 kGeomLayer = 2;

}  // namespace

TPhysicsUserRecord* CEntityCarpet::Data::NewUserData(const qot::HashStringNS& bodyName, const qot::HashStringNS& node) {
  TPhysicsUserRecord* record = cfg::CreateObject<TPhysicsUserRecord>(0);
  if (!record) return nullptr;
  record->mEntityId = mEntityId;
  record->mPart = GetHitZoneByShapeName(bodyName.c_str());
  record->mNode = node;
  mUserData.push_back(record);
  return record;
}

void CEntityCarpet::Data::OnSetPhysics(const TMsgSetPhysics* msg) {
  if (!mObject.IsEmpty()) {
    mObject.GetFrame().SetLocalPosition(TVec(0.0f, 0.0f, 0.0f));
    mObject.GetFrame().SetWorldPosition(mSpawnPosition);
  }
  if (!msg->mPhysics) return;
  mUniverse = *msg->mPhysics;
  if (!mUniverse.IsValid()) return;
  // Without graphics (a server) no model is read, yet shots must still find the characters: they
  // stand in the capsule all the same. Only once: a later universe keeps the bodies built.
  const bool capsuleOnly = mModel.IsEmpty() && mIsCharacter && !mBodiesBuilt;
  if (mModel.IsEmpty() && !capsuleOnly) return;
  mBodiesBuilt = true;
  if (!mIsCharacter) {
    mPhysicsGroup = mUniverse.CreateGroup(mName);
    mPhysicsGroup.Load(mModel, phy::kLoadGeoms);
    InitPhysicsGroup(mPhysicsGroup);
  } else if (capsuleOnly || BindSkeletonBodies() == 0) {
    // A character without a model, or whose model binds no body to its skeleton, stands in one
    // upright capsule, its centre 0.8 above the feet.
    mPhysicsGroup = mUniverse.CreateGroup(mName);
    const GPosQuat<float> origin(TVec(0.0f, 0.0f, 0.0f), TMathQuat::Identity());
    // A quarter turn about X stands the capsule's axis up.
    const TMathQuat upright(0.70710678f, 0.0f, 0.0f, 0.70710678f);
    const phyGeom capsule =
        mUniverse.CreateCapsule(0.5f, 1.0f, origin, GPosQuat<float>(TVec(0.0f, 0.0f, 0.8f), upright), 0);
    if (capsule.IsValid()) mPhysicsGroup.AddEntity(EntityOf(capsule));
    InitPhysicsGroup(mPhysicsGroup);
  }
  mModel = resRef();
}

u32 CEntityCarpet::Data::BindSkeletonBodies() {
  if (mObject.IsEmpty()) return 0;
  const dtl::CRefPtr<gfx::CPhysicsBindings> bindings = mObject.GetPhysicsBindings();
  if (!bindings) return 0;
  // The level's universe, which the level steps and removes: the bindings own none of it. The
  // bodies follow their nodes (pushed each tick); the nodes stay the animation's.
  bindings->SetUniverse(mUniverse, false);
  bindings->SetRigidSystem(phyCRS(), false);
  bindings->SetOptions(false, true, false);
  bindings->Load(resLock(mModel), phy::kLoadAll);
  const u32 bound = bindings->CreateBindings(gfx::CPhysicsBindings::kKindGeoms | gfx::CPhysicsBindings::kKindRigids,
                                             gfx::CPhysicsBindings::kFlagPush);
  if (bound == 0) {
    // Bodies that no node carries would stand at the spawn point for good, beside the capsule.
    mObject.ReleasePhysicsBindings();
    return 0;
  }
  InitPhysicsGroup(bindings->GetGroup());
  // The box was measured at the origin and the bodies left at the entity's placement: back onto
  // their nodes, then scaled with the object.
  bindings->Sync();
  mObject.SetScale(mObject.GetScale(), true);
  return bound;
}

void CEntityCarpet::Data::InitPhysicsGroup(const phyGroup& group) {
  if (!group.IsValid()) return;
  // Bodies are named in their records by the nodes they are bound to.
  const dtl::CRefPtr<gfx::CPhysicsBindings> bindings =
      mObject.HasPhysicsBindings() ? mObject.GetPhysicsBindings() : dtl::CRefPtr<gfx::CPhysicsBindings>();
  bool first = true;
  const GPosQuat<float> origin(TVec(0.0f, 0.0f, 0.0f), TMathQuat::Identity());
  phyEntity e;
  for (bool more = group.GetFirstEntity(e); more; more = group.GetNextEntity(e)) {
    switch (e.GetKind()) {
      case phy::EEntityKind_CRS: {
        phyCRS system = SystemOf(e);
        system.SetPriority(0);
        system.SetActive(true);
        system.SetFreezing(0.1f, 0.5f);
        system.SetJointCorrection(0.25f, 0.1f, 0.25f);
        break;
      }
      case phy::EEntityKind_Rigid: {
        phyRigid body(static_cast<phy::CRigid*>(e.GetMember()));
        body.SetUserData(NewUserData(e.GetName(), NodeOf(bindings.get(), e)));
        body.GetCollisionInfo().SetCollisionClass(kRigidLayer);
        break;
      }
      case phy::EEntityKind_Geom: {
        phyGeom geom = GeomOf(e);
        const u32 flags = geom.GetFlags();
        geom.SetFlags(flags & ~1u);
        // Measured at the origin: the box is the entity's own, whatever its placement.
        geom.SetPose(origin);
        TVec lo, hi;
        geom.GetBounds(lo, hi);
        if (first) {
          mBoundsMin = lo;
          mBoundsMax = hi;
        } else {
          mBoundsMin = TVec(std::fmin(mBoundsMin.x, lo.x), std::fmin(mBoundsMin.y, lo.y), std::fmin(mBoundsMin.z, lo.z));
          mBoundsMax = TVec(std::fmax(mBoundsMax.x, hi.x), std::fmax(mBoundsMax.y, hi.y), std::fmax(mBoundsMax.z, hi.z));
        }
        geom.SetUserData(NewUserData(e.GetName(), NodeOf(bindings.get(), e)));
        geom.GetExtension().SetCollisionClass(kGeomLayer);
        geom.SetPose(GPosQuat<float>(mPosition, mOrientation));
        geom.SetFlags(flags);
        first = false;
        break;
      }
      default: break;
    }
  }
  const float b = Param(STAT_BOUNDING_VOLUME_BORDER);
  mBoundsMin = mBoundsMin - TVec(b, b, b);
  mBoundsMax = mBoundsMax + TVec(b, b, b);
  UpdateBoundingVolume();
}

void CEntityCarpet::Data::SetPhysicsGroupEnabled(bool enabled, const phyGroup& group) {
  if (!group.IsValid()) return;
  phyEntity e;
  for (bool more = group.GetFirstEntity(e); more; more = group.GetNextEntity(e)) {
    if (e.GetKind() == phy::EEntityKind_CRS) SystemOf(e).SetEnabled(enabled);
    else if (e.GetKind() == phy::EEntityKind_Geom) GeomOf(e).SetEnabled(enabled);
  }
}

void CEntityCarpet::Data::OnSetPhysicsEnabled(const TMsgSetPhysicsEnabled* msg) {
  SetPhysicsGroupEnabled(msg->mEnabled, mPhysicsGroup);
  if (mIsCharacter && !mObject.IsEmpty() && mObject.HasPhysicsBindings())
    SetPhysicsGroupEnabled(msg->mEnabled, mObject.GetPhysicsBindings()->GetGroup());
}

void CEntityCarpet::Data::UpdatePhysics() {
  if (!mPhysicsGroup.IsValid()) return;
  const GPosQuat<float> target(mPosition, mOrientation);
  bool moved = false;
  phyEntity e;
  for (bool more = mPhysicsGroup.GetFirstEntity(e); more; more = mPhysicsGroup.GetNextEntity(e)) {
    if (e.GetKind() != phy::EEntityKind_Geom) continue;
    phyGeom geom = GeomOf(e);
    const GPosQuat<float> at = geom.GetPose();
    const TMathQuat& q = at.mOrientation;
    const TMathQuat& t = target.mOrientation;
    if (at.mPosition == target.mPosition && q.x == t.x && q.y == t.y && q.z == t.z && q.w == t.w) continue;
    geom.SetFlags(geom.GetFlags() & ~1u);
    geom.SetPose(target);
    moved = true;
  }
  if (moved) UpdateBoundingVolume();
}

void CEntityCarpet::Data::UpdateBoundingVolume() {
  if (!mPhysicsGroup.IsValid()) return;
  const TMathQuat& q = mOrientation;
  // A box or placement that is no number covers no ground.
  if (!Finite(mBoundsMin) || !Finite(mBoundsMax) || !Finite(mPosition) ||
      !(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))) {
    mFootprint.mPoints.clear();
    mFootprint.mMinHeight = mFootprint.mMaxHeight = 0.0f;
    return;
  }
  BuildFootprint(mBoundsMin, mBoundsMax, mOrientation, mPosition, mFootprint);
}

// ---- animation ----

void CEntityCarpet::Data::OnMsgSetAnimation(const TMsgSetAnimation* msg) {
  if (!msg || !msg->mAnimation) return;
  gfx::CAnimLayerList* list = Layers();
  if (!list) return;
  anm::TPlayParams params;
  params.start = msg->mStart;
  params.speed = msg->mSpeed;
  params.loop = msg->mLoop ? 1 : 0;
  params.fractional = msg->mFractional ? 1 : 0;
  const bool blends = msg->mBlendTime > 0.0f && std::isfinite(msg->mBlendTime);
  anm::TFadeParams fade;
  fade.transitionPoint = -1.0f;
  fade.startWeight = blends ? 0.0f : 1.0f;
  fade.fadeLength = blends ? msg->mBlendTime : 0.0f;
  fade.rootBlend = 1;
  const anm::CAnimResRef& clip = msg->mAnimation->GetResource();
  const gfxAnimation base = list->GetAnimation();
  if (msg->mDirect) {
    if (clip.IsValid()) base.Apply(clip, params, 0);
    else base.Stop();
    return;
  }
  if (msg->mLayer == 0) {
    if (clip.IsValid()) base.ApplyWithTransition(clip, params, fade);
    mResetTorso = true;
    return;
  }
  const gfxAnimLayer layer(list->FindLayer(TName(GetAnimLayerName(msg->mLayer))));
  if (layer.IsEmpty()) return;
  if (clip.IsValid()) {
    const s32 fadeIn = blends ? s32(std::fmin(msg->mBlendTime * 1000.0f, 3.6e6f)) : 0;
    layer.Play(clip, params, fadeIn, 0);
  } else if (msg->mAnimation->IsNotKeep() || msg->mForceStop) {
    layer.FadeOut(75);
  }
}

void CEntityCarpet::Data::OnMsgSetAnimSpeed(const TMsgSetAnimSpeed* msg) {
  if (!msg->mAnimation) return;
  gfx::CAnimLayerList* list = Layers();
  if (!list) return;
  if (msg->mLayer == 0) {
    list->GetAnimation().GetInfo().SetSpeed(msg->mSpeed);
    return;
  }
  anm::TStateGetter state = gfxAnimLayer(list->FindLayer(TName(GetAnimLayerName(msg->mLayer)))).GetTimeSource();
  if (!state.IsEmpty() && !state.IsFinished()) state.SetSpeed(msg->mSpeed);
}

void CEntityCarpet::Data::OnMsgCreateAnimLayer(const TMsgCreateAnimLayer* msg) {
  gfx::CAnimLayerList* list = Layers();
  if (!list) return;
  const TName name(GetAnimLayerName(msg->mLayer));
  if (list->FindLayer(name)) return;
  const resLock file = LockDataFile(msg->mFile);
  if (file.IsValid()) list->CreateLayer(name, file);
}

// ---- added visuals and texture parameters ----

u32 CEntityCarpet::SetShaderParams(gfx::CVisual* visual, const CShaderParamsDesc* table) {
  const u32 count = table ? table->GetCount() : 0;
  if (!visual || count == 0) return count;
  const gfxManager manager = gfx::CAPI::GetManager();
  for (u32 i = 0; i < count; ++i) {
    const TName name(table->GetName(i));
    const TName file = table->GetValue(name);
    galTexture texture = manager.GetTexture(resFileId(file.c_str()));
    const dtl::CRefPtrConst<gal::CTexture> counted = texture.GetTexture();
    if (!counted) continue;
    for (u32 m = 0; m < visual->GetMaterialCount(); ++m) {
      const gfx::CMaterial::TRef material = visual->GetMaterialAt(m);
      const s32 slot = material ? material->Find<dtl::CRefPtrConst<gal::CTexture>>(name) : -1;
      if (slot != -1) material->SetValue(u32(slot), counted);
    }
  }
  return count;
}

u32 CEntityCarpet::GetVisualDescCount(const resLock& file) {
  if (file.GetType() != res::TYPE_DICT) return 0;
  const resLock scene = file.DictFind("scene");
  const resLock childs = scene.GetType() == res::TYPE_DICT ? scene.DictFind("childs") : resLock();
  if (childs.GetType() != res::TYPE_ARRAY || childs.GetSize() == 0) return 0;
  const resLock first = childs.Item(0);
  const resLock visuals = first.GetType() == res::TYPE_DICT ? first.DictFind("visuals") : resLock();
  return visuals.GetType() == res::TYPE_ARRAY ? visuals.GetSize() : 0;
}

resLock CEntityCarpet::GetVisualDesc(const resLock& file, u32 index, u32* lod) {
  if (lod) *lod = 0;
  if (index >= GetVisualDescCount(file)) return resLock();
  const resLock visual = file.DictFind("scene").DictFind("childs").Item(0).DictFind("visuals").Item(index);
  const resLock level = visual.GetType() == res::TYPE_DICT ? visual.DictFind("LOD") : resLock();
  if (lod && level.IsValid()) *lod = level.AsUInt(0);
  return visual;
}

void CEntityCarpet::Data::OnAddVisuals(const TMsgAddVisuals* msg) {
  const CAddVisualsDesc* desc = msg->mVisuals;
  const u32 n = desc ? desc->GetCount(msg->mSet) : 0;
  if (n == 0 || mObject.IsEmpty()) return;
  const CShaderParamsDesc* params = msg->mShaderParams ? msg->mShaderParams : &mShaderParams;
  for (u32 i = 0; i < n; ++i) {
    const char* tagText = desc->GetName(msg->mSet, i);
    AddVisualsFromFile(TName(tagText ? tagText : ""), desc->GetVisualFile(msg->mSet, i), params);
  }
}

void CEntityCarpet::Data::AddVisualsFromFile(const TName& tag, const char* path, const CShaderParamsDesc* params) {
  if (!path || !*path || mObject.IsEmpty()) return;
  if (tag != TName("untagged") && mObject.FindVisual(tag) != -1) return;
  const gfxManager manager = gfx::CAPI::GetManager();
  const resRef file = manager.GetResource(resFileId(path));
  const resLock root(file);
  const u32 count = GetVisualDescCount(root);
  for (u32 b = 0; b < count; ++b) {
    u32 lod = 0;
    const resLock visualDesc = GetVisualDesc(root, b, &lod);
    gfxVisual visual = manager.CreateVisual(visualDesc, TName("visStd"));
    if (visual.IsEmpty()) continue;
    SetShaderParams(visual.Get(), params);
    // A level of detail past the mask's width shows at every level.
    mObject.AddVisual(tag, visual, lod < 32 ? (1u << lod) : 0xFFFFFFFFu);
  }
}

// What the profile dresses the description in (its equipment list) shows through the description's
// own "on_equip" added visuals, one look per equipped name it lists: a character that is only
// looked at (the dressing room's) wears its items without building an entity for each. A name the
// section does not list adds nothing, so a description without such a section looks as before.
void CEntityCarpet::Data::AddEquipmentLooks(const CEntityDesc* description) {
  const CAddVisualsDesc* looks = description->GetComponent<CAddVisualsDesc>();
  const CEntityDesc::TItemsMap* equipment = description->GetEquipment();
  if (!looks || !equipment) return;
  const CShaderParamsDesc* params = description->GetComponent<CShaderParamsDesc>();
  for (u32 i = 0; i < looks->GetCount(1); ++i) {
    const char* name = looks->GetName(1, i);
    if (!name || !*name) continue;
    const TName look(name);
    bool worn = false;
    for (const auto& slot : *equipment) worn = worn || slot.second.contains(look);
    if (worn) AddVisualsFromFile(look, looks->GetVisualFile(1, i), params);
  }
}

// ---- visibility, effects, scale, nodes, death ----

void CEntityCarpet::Data::OnSetVisible(const TMsgSetVisible* msg) {
  mObject.SetVisible(msg->mVisible, true);
  mGroundObject.SetVisible(msg->mVisible, true);
}

void CEntityCarpet::Data::OnLaunchEffect(const TMsgLaunchEffect* msg) {
  if (!mLevelChannel) return;
  TMsgLaunchEffect copy = *msg;
  if (mCameraLinked) copy.mPosition = mCameraPosition;
  copy.mEntityId = mEntityId;
  copy.mInstance = -1;
  mLevelChannel->SendMessage(copy);
  const_cast<TMsgLaunchEffect*>(msg)->mInstance = copy.mInstance;
}

void CEntityCarpet::Data::OnCancelEffect(const TMsgCancelEffect* msg) {
  if (mLevelChannel) mLevelChannel->SendMessage(*msg);
}

void CEntityCarpet::Data::OnSetEntityScale(const TMsgSetEntityScale* msg) {
  const TVec& s = msg->mScale;
  if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z)) ApplyScale(s);
}

void CEntityCarpet::Data::ApplyScale(const TVec& scale) {
  if (mObject.IsEmpty()) return;
  if (!mScale || mObject.GetController() != mScale.get()) {
    // Another controller took the object (none made for want of memory): the scale is set directly.
    mObject.SetScale(scale, false);
    return;
  }
  CEntityScaleController::SetScale(mScale, scale);
  // At once, not at the object's next update: the body is measured and bound at its scale before then.
  mScale->Update(0);
}

void CEntityCarpet::Data::OnGetEntityNode(const TMsgGetEntityNode* msg) {
  if (!msg->mFrame) return;
  *msg->mFrame = (msg->mName && !mObject.IsEmpty()) ? mObject.GetFrame().Find(TName(msg->mName), 0) : gfxScnFrame();
}

void CEntityCarpet::Data::OnEntityDead(const TMsgEntityDead* msg) {
  if (msg->mEntityId != mEntityId) return;
  mAimEnabled = false;
  TMsgSetPhysicsEnabled off;
  off.mEnabled = false;
  OnSetPhysicsEnabled(&off);
  mInterpolate = false;
}

// ---- zones ----

void CEntityCarpet::Data::OnGetLevelZonePos(const TMsgGetEntityZonePos* msg) {
  if (msg->mEntityId == mEntityId) OnGetEntityZonePos(msg);
}

void CEntityCarpet::Data::OnGetEntityZonePos(const TMsgGetEntityZonePos* message) {
  auto* msg = const_cast<TMsgGetEntityZonePos*>(message);
  const TVec eyeAboveFeet = mToPosition + TVec(0.0f, 0.0f, kEyeHeight);
  switch (msg->mZone) {
    case ZONE_CAMERA_EYE:
      msg->mPosition = mCameraPlaced ? mCameraPosition + mViewDirection * mCameraDistance : eyeAboveFeet;
      msg->mOrientation = mOrientation;
      break;
    case ZONE_CAMERA_DIR: msg->mPosition = DirectionOf(mTargetYaw, mTargetPitch); break;
    case ZONE_WEAPON_CANNON:
      // The weapon in hand's muzzle is its own presentation's to tell; until it does, the eye.
      msg->mPosition = eyeAboveFeet;
      msg->mOrientation = mOrientation;
      break;
    case ZONE_TORSO:
      if (mTorsoNode.IsEmpty()) return;
      mTorsoNode.GetWorldPosition(msg->mPosition);
      break;
    case ZONE_HEAD:
      if (mHeadNode.IsEmpty()) return;
      mHeadNode.GetWorldPosition(msg->mPosition);
      break;
    case ZONE_ROOT: msg->mPosition = mToPosition + TVec(0.0f, 0.0f, 0.5f); break;
    case ZONE_AIM_REF:
      if (mAimNode.IsEmpty()) {
        msg->mPosition = eyeAboveFeet;
        msg->mOrientation = mOrientation;
      } else {
        mAimNode.GetWorldPosition(msg->mPosition);
        mAimNode.GetWorldRotation(msg->mOrientation);
      }
      break;
    default: return;
  }
  msg->mFound = true;
}

// ---- render step and camera ----

void CEntityCarpet::Data::UpdateCamera(s32 dt) {
  TVec p;
  mObject.GetFrame().GetWorldPosition(p);
  const TVec& d = mViewDirection;
  const TVec pivot = p + TVec(d.y, -d.x, 0.0f) * mCameraStrafe + TVec(0.0f, 0.0f, mCameraHeight);
  mCameraPosition = pivot;
  mCameraPlaced = true;
  // No interpolation time (or none that can divide) means the camera is at its target at once.
  const float t = (mCameraInterpolationTime > 0.0f && std::isfinite(mCameraInterpolationTime))
                      ? std::fmin(1.0f, float(dt) / mCameraInterpolationTime)
                      : 1.0f;
  if (mCameraRecoverTimer < 1) {
    mCameraDistance = (1.0f - t) * mCameraDistance + t * mCameraTargetDistance;
    mCameraDistance = std::fmax(0.0f, std::fmin(mCameraDistance, mCameraTargetDistance));
  } else {
    mCameraRecoverTimer -= dt;
  }
  TVec camera = pivot;
  if (std::fabs(mCameraDistance) > 1e-6f) {
    const TVec candidate = pivot - d * mCameraDistance;
    TMsgTracePhysicsRay ray;
    ray.mFrom = pivot;
    ray.mTo = candidate;
    ray.mThickness = mCameraRayThickness;
    ray.mIgnoredIds[0] = mEntityId;
    ray.mIgnoredTypeMask = 0;
    ray.mSingleTarget = -1;
    ray.mSecondUniverse = true;
    ray.mCollisionGroup = 3;
    ray.mSkipInvisible = false;
    if (mLevelChannel) mLevelChannel->SendMessage(ray);
    if (!ray.mHit) {
      camera = candidate;
    } else {
      mCameraRecoverTimer = mCameraRecoverTime;
      camera = ray.mHitPoint + d * 0.1f;
      const TVec gap = camera - pivot;
      mCameraDistance = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    }
  }
  mCameraPosition = camera;
  if (mLevelChannel) {
    TMsgSetCameraParams params;
    params.mPosition = camera;
    params.mLookAt = camera + d;
    mLevelChannel->SendMessage(params);
  }
}

void CEntityCarpet::Data::OnRender(const TMsgRenderEntities* msg) {
  if (mAttached) return;
  if (mEntity.Get() && mCameraLinked) UpdateCamera(s32(msg->mValue));
  if (!mGroundObject.IsEmpty() && !mObject.IsEmpty()) {
    TVec p;
    mObject.GetFrame().GetWorldPosition(p);
    const CEntity* entity = mEntity.Get();
    const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr;
    p.z += 0.01f - (motor ? motor->GetDisplacement().z : 0.0f);
    mGroundObject.GetFrame().SetWorldPosition(p);
  }
}

// ---- looks ----

void CEntityCarpet::Data::SetInvisibleMode(u32 mode, float alpha, float scale, const GColor<float>& colour) {
  if (!mObject.IsEmpty()) SetLookOnSubtree(mObject.GetFrame().Get(), mode, alpha, scale, colour);
}

void CEntityCarpet::Data::ResetLook() {
  mRimLightScale = 1.0f;
  mRimColor = GColor<float>(1.0f, 1.0f, 1.0f, 1.0f);
  SetInvisibleMode(0, 0.0f, 1.0f, mRimColor);
}

void CEntityCarpet::Data::OnPlayerStatChanged(const TMsgStatChanged* msg) {
  const float v = msg->mNewValue, o = msg->mOldValue;
  if (msg->mStatId == STAT_CAMERA_DISTANCE) {
    mCameraTargetDistance = Finite(v, mCameraTargetDistance);
  } else if (msg->mStatId == STAT_INVISIBILITY) {
    if (v == 0.0f && o > 0.0f) {
      ResetLook();
      mGroundObject.SetVisible(true, true);
    } else if (v > 0.0f && o <= 0.0f) {
      const bool player = mType == ENTITY_TYPE_PLAYER;
      const float alpha = player ? 0.2f : 0.0f;
      mRimLightScale = player ? 0.5f : 1.0f;
      mRimColor = player ? GColor<float>(1.0f, 1.0f, 1.0f, 1.0f) : GColor<float>(0.0f, 0.0f, 0.0f, 1.0f);
      SetInvisibleMode(1, alpha, mRimLightScale, mRimColor);
      mGroundObject.SetVisible(false, true);
    }
  } else if (msg->mStatId == STAT_FORCE_FIELD) {
    if (v == 0.0f && o > 0.0f) {
      ResetLook();
    } else if (v > 0.0f && o <= 0.0f) {
      mRimColor = GColor<float>(0.0046f, 0.71f, 0.94f, 1.0f);
      mRimLightScale = 0.2f;
      SetInvisibleMode(0, 1.0f, 0.2f, mRimColor);
    }
  }
}

// ---------------------------------------------------------------------------------------------

CEntityCarpet::CEntityCarpet(CEntity* entity, const CPositionDesc& placement)
    : mData(cfg::CreateObject<Data>(0, cfg::TMemoryMonitorInfo(), entity, placement)) {}

CEntityCarpet::~CEntityCarpet() { cfg::DestroyObject(0, mData); }

int CEntityCarpet::Init(const char* name, const CEntityDesc* description, const GVec3<float>& position) {
  return mData->Init(name, description, position);
}

const gfxScnObj& CEntityCarpet::GetSceneObject() const { return mData->mObject; }
const gfxScnObj& CEntityCarpet::GetGroundObject() const { return mData->mGroundObject; }
void CEntityCarpet::SetInterpolation(bool on) { mData->mInterpolate = on; }
bool CEntityCarpet::GetInterpolation() const { return mData->mInterpolate; }

void CEntityCarpet::LinkObject(const gfxScnObj& object, bool followRotation) {
  LinkObjectToFrame(object, gfxScnFrame(), TVec(0.0f, 0.0f, 0.0f), followRotation);
}

void CEntityCarpet::LinkObjectToFrame(const gfxScnObj& object, const gfxScnFrame& frame, const GVec3<float>& offset,
                                      bool followRotation) {
  if (mData->mObject.IsEmpty() || object.IsEmpty()) return;
  object.SetVisible(mData->mObject.IsVisible(), true);
  mData->mLinkedObjects.push_back({object, Data::TLinkedObject{frame, followRotation, offset}});
}

void CEntityCarpet::UnlinkObject(const gfxScnObj& object) {
  auto& links = mData->mLinkedObjects;
  for (auto it = links.begin(); it != links.end(); ++it)
    if (it->first == object) {
      links.erase(it);
      return;
    }
}
const phyGroup& CEntityCarpet::GetPhysicsGroup() const { return mData->mPhysicsGroup; }
void CEntityCarpet::GetBounds(GVec3<float>& min, GVec3<float>& max) const {
  min = mData->mBoundsMin;
  max = mData->mBoundsMax;
}
const TEntityFootprint& CEntityCarpet::GetFootprint() const { return mData->mFootprint; }
bool CEntityCarpet::IsInitialised() const { return mData->mInitialised; }
const GVec3<float>& CEntityCarpet::GetSpawnPosition() const { return mData->mSpawnPosition; }

}  // namespace qoz::game

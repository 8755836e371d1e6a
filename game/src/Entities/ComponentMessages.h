#pragma once
// The messages the entity components exchange with the level, the actions and each other while a
// match runs: per-tick updates, ray and entity queries answered by the level during the send,
// movement and damage, items and weapons, shots and their results, projectiles. Senders own and
// fill them; fields marked out are written by the handler.
#include "Entities/CPositionDesc.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class CAddVisualsDesc;
class CAnimDesc;
class CChannel;
class CEntity;
class CEntityDesc;
class CShaderParamsDesc;
class CWeaponCarpet;

using TQuatF = numeric::TQuaternion<float>;

// ---- the level's per-tick updates ----

struct TMsgUpdateMotor {};

// ---- what the level answers at once ----

// The user record of an entity's physics volume: whose it is, which part of the body it covers (0
// the head) and the node it hangs from.
struct TPhysicsUserRecord {
  s32 mEntityId = -1;
  s32 mPart = -1;
  qot::HashStringNS mNode;
};

struct TMsgTracePhysicsRay {
  static constexpr u32 kIgnoredIds = 9;
  GVec3<float> mFrom;
  GVec3<float> mTo;
  s32 mExtraRays = 0;      // 0: the nearest hit of one ray
  float mSpread = 0.0f;    // not 0: mExtraRays + 1 rays spread over it
  float mThickness = 0.0f;
  s32 mIgnoredIds[kIgnoredIds] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  u32 mIgnoredTypeMask = 0;  // a bit per entity type
  s32 mSingleTarget = -1;
  bool mSecondUniverse = false;
  s32 mCollisionGroup = 6;
  bool mSkipInvisible = false;
  bool mHit = false;              // out
  s32 mHitEntityId = -1;          // out: -1 for level geometry or nothing
  s32 mHitEntityType = -1;        // out
  GVec3<float> mHitPoint;         // out: the ray's end when nothing was hit (a zero-length ray leaves it)
  GVec3<float> mHitNormal;        // out
  s32 mHitPart = -1;              // out
  const TPhysicsUserRecord* mHitReference = nullptr;  // out
  u32 mExtra = 0;                 // out
};

// The contact of a capsule with the level or an entity nearest to the capsule's base end (the
// centre less half the axis). The caller clears mHit; the handler only ever sets it.
struct TMsgQueryPhysicsCapsule {
  GVec3<float> mPosition;
  GVec3<float> mAxis{0.0f, 0.0f, 1.0f};  // unit length
  float mLength = 0.0f;
  float mRadius = 0.0f;
  u32 mIgnoredTypeMask = 0;  // a bit per entity type
  bool mHit = false;         // in and out
  GVec3<float> mPoint;       // out
};

struct TMsgQueryFactionAllegiance {
  s32 mEntityId = -1;
  s32 mOtherId = -2;  // -2: the local player
  s32 mAnswer = -1;   // out: 0 same team, 1 different, -1 unknown
};

struct TMsgQueryEntityType {
  s32 mEntityId = -1;
  s32 mAnswer = -1;  // out
};

// Answered during the send: a TMsgEntityFound per match on the reply channel (null: the channel the
// request came on), then one TMsgNoMoreEntitiesFound.
struct TMsgFindEntities {
  static constexpr u32 kNameSize = 64;
  enum EKind : s32 { kAll = 0, kVisibleTo = 1, kInSector = 2, kById = 3, kByName = 4 };
  s32 mQueryId = -1;
  s32 mKind = kById;
  CPositionDesc mPlacement;  // the sector's origin is its position
  s32 mEntityId = -1;        // by id: the entity; visible: the viewer
  CChannel* mReply = nullptr;
  u32 mTypeMask = 0;  // a bit per entity type
  float mHeading = 0.0f;  // the sector's, in radians
  float mRange = 0.0f;
  float mWidth = 0.0f;  // radians
  char mName[kNameSize] = {};
};
// Search requests take their numbers from one counter of the program.
s32 NextEntitySearch();
// Asks the level for the entity with the id; it answers TMsgEntityFound on `reply`. The request's
// number is stored in `requestId` before the search goes out, so an answer given during the send
// is already recognised. Without a level channel nothing is sent.
void SendEntitySearchById(CChannel* level, s32 entityId, CChannel* reply, s32* requestId);

struct TMsgEntityFound {
  s32 mQueryId = -1;
  CEntity* mEntity = nullptr;
};

struct TMsgNoMoreEntitiesFound {
  s32 mQueryId = -1;
};

// Whether the observer's zone sees the target's; also answered on each entity's own channel.
struct TMsgCheckVisibility {
  s32 mObserverId = -1;
  s32 mObserverZone = 0;
  s32 mTargetId = -1;
  s32 mTargetZone = 4;
  GVec3<float> mPoint;   // out
  bool mVisible = false;  // out
};

// The world position of a named point of an entity (EEntityZone) or of a weapon's locator.
struct TMsgGetEntityZonePos {
  s32 mEntityId = -1;  // -1: the entity that receives it
  s32 mZone = -1;
  GVec3<float> mPosition;    // out
  TQuatF mOrientation;       // out
  bool mFound = false;       // out
};

struct TMsgGetEntityPosDesc {
  s32 mEntityId = -1;    // -1 any
  s32 mEntityType = -1;  // -1 any
  bool mFound = false;   // in and out: answered once
  CPositionDesc mPlacement;  // out
};

struct TMsgShakeCamera {
  s32 mFirst = 0;
  float mAmount = 0.0f;
  s32 mLast = 0;
};

struct TMsgSetVisible {
  bool mVisible = false;
};

// To an entity's presentation: its physics on or off.
struct TMsgSetPhysicsEnabled {
  bool mEnabled = false;
};

// ---- movement, events and damage ----

struct TMsgEntityMoved {
  s32 mEntityId = -1;
  CPositionDesc mPlacement;
  GVec3<float> mVelocity;      // this tick's change of position
  GVec3<float> mDisplacement;  // the visible position's offset from the ground (jumps, falls)
  bool mTeleport = false;      // the placement jumped this tick
};

struct TMsgEntityReoriented {
  GVec3<float> mDirection;
  TQuatF mOrientation;
};

struct TMsgEntityFalling {
  enum EKind : s32 { kTakeOff = 0, kAirborne = 1, kLanded = 2 };
  s32 mKind = kTakeOff;
  u32 mEntityId = 0;
  float mLandingSpeed = 0.0f;  // units per second; 0 unless landed
  float mFallDistance = 0.0f;  // 0 unless landed
};

struct TMsgCheckForCloseObstacle {
  bool mEnabled = false;
  float mDistance = 0.0f;
};

// The report of damage applied to the entity whose channel it reaches; the first 40 bytes are the
// network's form.
struct TMsgDamageDone {
  u32 mAttackerId = 0xFFFFFFFFu;
  GVec3<float> mVector;
  s32 mVictimId = -1;
  float mLife = 0.0f;  // the victim's life left; 0 or less means dead
  float mDamage = 0.0f;
  s32 mSourceIndex = -1;
  s32 mExtra = 0;
  bool mExplosion = false;
  float mRawDamage = 0.0f;
  float mAmplification = 0.0f;
  float mReduction = 0.0f;
};

// The same 52 bytes as the report, for the debug drawer.
struct TMsgDamageDoneExtraInfo : TMsgDamageDone {};

// Asked on "Entities" for every damage: each damage modifier adds its share to mValue.
struct TMsgApplyDamageMod {
  enum EQuery : s32 { kReduction = 0, kAmplification = 1 };
  u32 mAttackerOwnerId = 0xFFFFFFFFu;  // the attacker's id with only its top four bits kept
  s32 mVictimId = -1;
  s32 mQuery = kReduction;
  s32 mSourceIndex = -1;
  float mValue = 0.0f;  // in and out
};

// Life reached its maximum.
struct TMsgLifeFull {
  s32 mEntityId = -1;
};

struct TMsgQueryNextWaypoint {
  GVec3<float> mWaypoint;  // out
  bool mFound = false;     // out
};

// Which fields a type reads: 0 and 1 a direction (a, b, c) with a speed weight d (1 moves by
// exactly (a, b, c)); 2 a point to walk to, 3 one to teleport to, 4 a facing direction, 5 a point to
// face (a, b, c); 6 faces the next waypoint; 7 an orientation (a, b, c, d); 8 the network's placement,
// velocity and displacement; 11 drops every queued order. Projectiles take 9 and 10.
struct TMsgMoveOrder {
  enum EType : s32 {
    kDirection = 0,
    kFixedStep = 1,
    kWalkTo = 2,
    kTeleport = 3,
    kFaceDirection = 4,
    kFacePoint = 5,
    kFaceWaypoint = 6,
    kOrientation = 7,
    kNetwork = 8,
    kClearOrders = 11,
  };
  static constexpr s32 kStop = 9;
  static constexpr s32 kStick = 10;
  s32 mType = -1;
  float mA = 0.0f, mB = 0.0f, mC = 0.0f, mD = 0.0f;  // for a stop, mA not 0 is its flag
  CPositionDesc mPlacement;
  GVec3<float> mVelocity;
  GVec3<float> mDisplacement;
};

struct TMsgActionEvent {
  static constexpr s32 kProjectileTrailEnd = 61;
  static constexpr s32 kProjectileImpacts = 65;
  s32 mEvent = -1;
  CPositionDesc mPlacement;
  bool mFlag = false;
  s32 mValue = -1;
};

struct TMsgReceiveDamage {
  s32 mAttackerId = -1;
  s32 mVictimId = -1;
  GVec3<float> mPoint;
  float mDamage = 0.0f;
  s32 mWeaponIndex = -1;
  s32 mHitPart = -1;
  bool mFlag = false;
};

struct TMsgEntityDead {
  s32 mEntityId = -1;
  s32 mEntityType = -1;
  const char* mName = nullptr;
  s32 mValues[3] = {-1, 0, 0};
};

// ---- items ----

struct TMsgItem {
  enum EOperation : s32 { kAdded = 0, kEquipped = 1, kUnequipped = 2, kCarrierDied = 3 };
  s32 mOperation = -1;
  s32 mItemId = -1;
  s32 mItemType = -1;
  CChannel* mCarrierChannel = nullptr;
  s32 mCarrierType = -1;
  bool mVisible = false;
  bool mApplyAnimTable = true;
};

struct TMsgAddItem {
  qot::HashStringNS mItem;
  qot::HashStringNS mSlot;
};

struct TMsgItemEquipped {
  s32 mItemId = -1;
  s32 mDescIndex = -1;
  CChannel* mItemChannel = nullptr;
};

struct TMsgSwapWeapon {
  s32 mFrames = 0;
  s32 mState = 0;  // 0 going down, 1 swapping, 2 coming up
  s32 mEntityId = -1;
  s32 mOldItem = -1;
  s32 mNewItem = -1;
};

struct TMsgAddVisuals {
  s32 mSet = 0;  // 0 "on_item", 1 "on_equip"
  const char* mName = nullptr;
  const CAddVisualsDesc* mVisuals = nullptr;
  const CShaderParamsDesc* mShaderParams = nullptr;
  bool mFlag = true;
};

// ---- weapons ----

struct TMsgReload {
  static constexpr s32 kCompleted = 2;
  s32 mFrames = 0;
  s32 mState = 0;
  s32 mEntityId = -1;
  s32 mValue = 0;
};

struct TMsgAddAmmo {
  float mAmount = 0.0f;
};

struct TMsgGadgetResupply {
  u32 mShopItemId = 0;
  u32 mCount = 0;
};

struct TMsgAmmoConsumed {
  const CEntityDesc* mWeapon = nullptr;
  float mAmount = 0.0f;
};

struct TMsgAttachWeapon {
  CWeaponCarpet* mCarpet = nullptr;
  bool mFlag = false;
  s32 mMode = 0;  // 0 attach, 1 detach
};

struct TMsgSetAnimMode {
  const char* mMode = nullptr;
  bool mEnter = false;
  bool mFlag = false;
};

struct TMsgSetAnimTable {
  const CAnimDesc* mAnim = nullptr;
};

struct TMsgAddAnimationDetectors {
  const CAnimDesc* mAnim = nullptr;
};

struct TMsgRemoveAnimationDetectors {
  const CAnimDesc* mAnim = nullptr;
};

// ---- shots ----

struct TMsgShoot {
  s32 mFirerType = -1;
  s32 mFirerId = -1;
  GVec3<float> mFrom;
  GVec3<float> mTo;
  s32 mFireInterval = 0;
  s32 mProjectileId = -1;  // -1: the weapon chooses
  bool mConsume = false;
  s32 mWeaponIndex = -1;
};

struct TMsgShootResult {
  s32 mFirerId = -1;
  s32 mTargetId = -1;
  float mDamage = 0.0f;
  GVec3<float> mPoint;
  GVec3<float> mOrigin;
  GVec3<float> mNormal;
  const TPhysicsUserRecord* mHitReference = nullptr;
  s32 mProjectileId = -1;
  s32 mHitPart = -1;
  s32 mWeaponIndex = -1;
  s32 mHitState = -1;  // 0 hit, -1 nothing
  bool mPrimary = true;
};

struct TMsgLevelImpact {
  GVec3<float> mPoint;
  GVec3<float> mNormal;
  s32 mHitState = -1;
  s32 mWeaponIndex = -1;
};

struct TMsgSetProjectileParable {
  s32 mProjectileId = -1;
  float mAngle = 0.0f;  // radians
  GVec3<float> mTarget;
};

// ---- aiming and looking ----

// The entity started (1) or stopped (0) aiming; the zoom takes the given ticks.
struct TMsgEntityAimChanged {
  s32 mEntityId = -1;
  bool mAiming = false;
  s32 mTicks = 0;
};

// The auto-targeting's choice: an entity (null for none) and its zone (EEntityZone).
struct TMsgSetAutotarget {
  CEntity* mEntity = nullptr;
  s32 mZone = -1;
};

// Turn the look towards an entity's zone, or a point, for a while at a speed in radians a second.
struct TMsgLookAtEntity {
  s32 mEntityId = -1;
  s32 mZone = -1;
  s32 mDurationMs = 0;
  float mTurnSpeed = 0.0f;
};
struct TMsgLookAtPoint {
  GVec3<float> mPoint;
  s32 mDurationMs = 0;
  float mTurnSpeed = 0.0f;
};

// What lies under an entity's crosshair: an entity (-1 none) with its zone (-1 any), and the point.
struct TMsgEnemyOnTarget {
  s32 mEntityId = -1;
  s32 mZone = -1;
  GVec3<float> mPoint;
};

// Asked on the entity's channel and answered in place by its look action.
struct TMsgQueryEnemyOnTarget {
  bool mFound = false;  // out
  TMsgEnemyOnTarget mTarget;  // out
};

// ---- projectiles ----

struct TMsgProjectileStatus {
  s32 mEntityId = -1;
  GVec3<float> mPosition;
  GVec3<float> mVelocity;  // units per tick
  u16 mTicksToExplode = 0;
  u16 mActivationTicks = 0;
  s32 mDescIndex = -1;
};

struct TMsgProjectileBounced {
  GVec3<float> mPosition;
  s32 mEntityId = -1;
  const CEntityDesc* mDesc = nullptr;
};

// A new fuse for the projectile's explosion, in ticks from now; the match controller sends a
// replicated projectile's own count, from its owner's peer.
struct TMsgSetTicksToLive {
  s32 mEntityId = -1;
  u16 mTicks = 0;
};

struct TMsgAttachEntity {
  CEntity* mEntity = nullptr;
  s32 mMode = 0;  // not 0: ignored
  qot::HashStringNS mNode;
};

// To an attached entity: it leaves its carrier and is shown or hidden.
struct TMsgDetachObject {
  bool mVisible = true;
};

struct TMsgProjectileAttach {
  static constexpr u32 kNodeSize = 32;
  s32 mProjectileId = -1;
  s32 mTargetId = -1;
  char mNode[kNodeSize] = {};
  GVec3<float> mPosition;
  TQuatF mRotation;
};

// The active projectiles' statuses, gathered for the network: one record per id, for the owner the
// filter names (-1 all).
class CProjectileStatusList {
 public:
  explicit CProjectileStatusList(s32 ownerFilter) : mOwnerFilter(ownerFilter) {}
  // The record of the id, appended when missing; null when the id belongs to another owner or there
  // is no room.
  TMsgProjectileStatus* GetRecord(s32 id);
  u32 GetCount() const { return mRecords.size(); }
  const TMsgProjectileStatus& Get(u32 i) const { return mRecords[i]; }

 private:
  s32 mOwnerFilter;
  dtl::vector<TMsgProjectileStatus> mRecords;
};

struct TMsgFillActiveProjectileStatus {
  CProjectileStatusList* mList = nullptr;
};

// The owner's player entity: an id's top four bits name the peer that owns it.
constexpr s32 OwnerPlayerId(s32 id) { return s32(u32(id) & 0xF0000000u); }

// Damage fall-off: 1 up to the minimum distance, 0 from the maximum on, linear in the squared
// distance between them.
float DistanceFactor(float distanceSq, float minDistance, float maxDistance);
// The unit vector along v; zero when v has no direction (zero, too short or not finite).
GVec3<float> UnitOrZero(const GVec3<float>& v);

}  // namespace qoz::game

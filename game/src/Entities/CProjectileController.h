#pragma once
// What flies a projectile entity (rockets, grenades, thrown gadgets) once a weapon has spawned it:
// every motor tick it steps the flight under friction and gravity, asks the level for a ray along
// the step, bounces off what it hits, damages what its trail passes through, turns, and publishes
// its movement and status. It can be stopped, stuck onto what it last hit, attached to a node of
// another entity (by its own word or the network's) and launched on an arc towards a point.
// Explosions, time-outs and effects belong to the projectile's actions, which hear the action
// events raised here.
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CProjectileDesc;

class CProjectileController : public CWeakRefTarget {
 public:
  // The trail damages at most this many entities once each; further ones are not remembered.
  static constexpr u32 kMaxTrailVictims = 7;
  // Outside records (the network's statuses and attachments) are refused past these.
  static constexpr float kMaxCoordinate = 100000.0f;
  static constexpr float kMaxSpeedPerTick = 1000.0f;
  static constexpr float kMaxAttachOffset = 1000.0f;

  // The trajectory of the last steps, for debugging: where each step began and whether it bounced.
  struct TDebugInfo {
    static constexpr u32 kCapacity = 300;
    struct TEntry {
      GVec3<float> mPosition;
      bool mBounced = false;
    };
    // Keeps the last kCapacity entries.
    void Add(const GVec3<float>& position, bool bounced);
    u32 GetCount() const { return mEntries.size(); }
    // 0 is the oldest kept entry.
    const TEntry& Get(u32 i) const { return mEntries[(mStart + i) % mEntries.size()]; }

    dtl::vector<TEntry> mEntries;
    u32 mStart = 0;
  };

  struct TLastHit {
    bool mHit = false;
    s32 mEntityId = -1;
    s32 mEntityType = -1;
    GVec3<float> mPoint;
    GVec3<float> mNormal;
    s32 mPart = -1;
    // Copied from the hit volume's record at the hit: the volume may be gone by the time it is read.
    qot::HashStringNS mNode;
    u32 mExtra = 0;
  };

  // The position and the velocity (units per tick) come from the creation request's placement.
  CProjectileController(CEntity* entity, const GVec3<float>& position, const GVec3<float>& velocity);
  ~CProjectileController();
  CProjectileController(const CProjectileController&) = delete;
  CProjectileController& operator=(const CProjectileController&) = delete;

  void OnUpdateMotor(const TMsgUpdateMotor* msg, CChannel* channel);
  void OnProjectileStatus(const TMsgProjectileStatus* msg);
  void OnFillActiveProjectileStatus(const TMsgFillActiveProjectileStatus* msg);
  void OnGetEntityPosDesc(const TMsgGetEntityPosDesc* msg);
  void OnProjectileAttach(const TMsgProjectileAttach* msg);
  void OnMoveOrder(const TMsgMoveOrder* msg);
  void OnSetProjectileParable(const TMsgSetProjectileParable* msg);
  void OnAttachTargetFound(const TMsgEntityFound* msg);
  void OnStickTargetFound(const TMsgEntityFound* msg);
  void OnTargetMoved(const TMsgEntityMoved* msg);
  void OnTargetDestroyed(const TMsgDestroyEntity* msg);

  // The rotation turning a onto b, from the vectors as given (not normalised): the identity below an
  // angle of 0.05, the half turn (0, 1, 0, 0) above 3.1, and for vectors without a turning axis
  // (parallel or opposite) the identity or the half turn.
  static TQuatF RotationBetween(const GVec3<float>& a, const GVec3<float>& b);

  const TMsgProjectileStatus& GetStatus() const { return mStatus; }
  const GVec3<float>& GetPosition() const { return mStatus.mPosition; }
  const GVec3<float>& GetVelocity() const { return mStatus.mVelocity; }
  const TQuatF& GetOrientation() const { return mOrientation; }
  const GVec3<float>& GetAngularVelocity() const { return mAngularVelocity; }
  bool IsStuck() const { return mStuck; }
  s32 GetAttachedTo() const { return mAttachedTo; }
  const TLastHit& GetLastHit() const { return mLastHit; }
  const dtl::vector<u32>& GetTrailVictims() const { return mTrailVictims; }
  const TDebugInfo* GetDebugInfo() const { return mDebugInfo; }

 private:
  const CProjectileDesc* GetDesc() const;
  float Stat(u32 id, float def = 0.0f) const;
  CChannel* OwnChannel() const;
  void Publish();
  void StartSearch(s32 targetId, bool stick);
  bool OnTargetFound(const TMsgEntityFound* msg);
  void FillRay(TMsgTracePhysicsRay& ray, float thickness) const;

  TMsgProjectileStatus mStatus;
  GVec3<float> mPreviousVelocity;
  GVec3<float> mAngularVelocity;
  GVec3<float> mLaunchPosition;
  TQuatF mOrientation;
  WeakPtr<CEntity> mEntity;
  bool mStuck = false;
  dtl::vector<u32> mTrailVictims;
  s32 mAttachedTo = -1;
  s32 mPendingQuery = -1;
  qot::HashStringNS mAttachNode;
  GVec3<float> mAttachPosition;
  TQuatF mAttachRotation;
  TLastHit mLastHit;
  TDebugInfo* mDebugInfo = nullptr;
  WeakPtr<CChannel> mLevelChannel;
};

}  // namespace qoz::game

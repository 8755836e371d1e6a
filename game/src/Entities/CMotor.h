#pragma once
// The component that owns a moving entity's placement and moves it. It keeps the entity on the
// level's navigation mesh, runs a queue of move orders once per level tick (directions, paths to a
// point, the network's placements, teleports), lets gravity bring down the vertical displacement that
// jump links and network corrections leave, keeps the entity's circle in the level's avoidance
// resolver, and announces every tick's result with TMsgEntityMoved. Facing changes are made at once
// and announced with TMsgEntityReoriented.
//
// Orders come from one fixed-size pool ("MotorOrder Pool") that the application creates at start-up
// and destroys at shutdown; without it, or when it is full, a move order is dropped.
#include <initializer_list>
#include <new>
#include "Entities/ComponentMessages.h"
#include "Entities/IEntityLevel.h"

#include "Game/WeakPtr.h"
#include "Nav/CNavPath.h"

namespace qoz::phy::col {
class IDebugDrawer;
}

namespace qoz::game {

class CChannel;
class CStatsTable;

// The largest of the sizes, rounded up to 16 bytes.
constexpr u32 LargestOf16(std::initializer_list<size_t> sizes) {
  size_t largest = 0;
  for (size_t s : sizes) largest = s > largest ? s : largest;
  return u32((largest + 15u) & ~size_t(15u));
}

class CMotor : public CWeakRefTarget {
 public:
  static constexpr u32 kNoPoly = IEntityNavigation::kNoPoly;
  static constexpr float kTicksPerSecond = 30.0f;

  // ---- move orders ----

  enum EOrderKind : s32 { kKindDirection = 0, kKindPath = 1, kKindNetwork = 2, kKindTeleport = 3 };
  enum EOrderState : s32 { kFinished = 0, kFailed = 1, kCreated = 2, kRunning = 3, kSuspended = 4 };
  enum EOrderFlags : u32 {
    kFlagQueue = 1,         // behind the queued orders
    kFlagReplaceFirst = 2,  // in front, replacing a finished first order
    kFlagPlayer = 0x20,     // issued for the player type (no effect on movement)
    kFlagFixedStep = 0x40,  // a direction order moves by its vector unchanged
  };

  struct TOrderLink {
    TOrderLink* mPrev = this;
    TOrderLink* mNext = this;
  };

  // A queued order; every kind is made in the pool's items.
  struct TOrder : TOrderLink {
    TOrder(CMotor* motor, float factor, u32 flags) : mMotor(motor), mSpeedFactor(factor), mFlags(flags) {}
    virtual ~TOrder() = default;
    virtual bool Start() = 0;
    virtual void Update() = 0;
    virtual s32 GetKind() const = 0;
    virtual void DebugDraw(phy::col::IDebugDrawer*) const {}
    // False (and the order failed) for a created or running order without a motor.
    virtual bool Validate();
    virtual bool IsOver() const { return mState != kRunning && mState != kSuspended; }

    CMotor* mMotor;
    float mSpeedFactor;
    u32 mFlags;
    s32 mState = kCreated;
    u32 mScratch = 0;
  };

  // Moves one tick along its vector, then finishes.
  struct TDirectionOrder : TOrder {
    TDirectionOrder(CMotor* motor, const GVec3<float>& direction, float factor, u32 flags)
        : TOrder(motor, factor, flags), mDirection(direction) {}
    bool Start() override;
    void Update() override;
    s32 GetKind() const override { return kKindDirection; }
    GVec3<float> mDirection;
  };

  // Walks a path found on the mesh to the target, waypoint by waypoint.
  struct TPathOrder : TOrder {
    TPathOrder(CMotor* motor, const CPositionDesc& target, float factor, u32 flags)
        : TOrder(motor, factor, flags), mTarget(target) {}
    bool Start() override;
    void Update() override;
    s32 GetKind() const override { return kKindPath; }
    // Segments already passed in (1, 0, 1, 1), the others in (0.3, 0, 0.3, 1).
    void DebugDraw(phy::col::IDebugDrawer* drawer) const override;
    // (0, 0, 0) once the path is used up.
    GVec3<float> GetCurrentWaypoint() const;
    CPositionDesc mTarget;
    CNavPath mPath;
    u32 mWaypoint = 0;
    bool mRegistered = false;  // the mesh holds the path
  };

  // Follows the placements the network reports for a remote entity, extrapolating between them.
  struct TNetworkOrder : TOrder {
    TNetworkOrder(CMotor* motor, u32 flags) : TOrder(motor, 1.0f, flags) {}
    bool Start() override;
    void Update() override;
    s32 GetKind() const override { return kKindNetwork; }
    void SetData(const CPositionDesc& placement, const GVec3<float>& velocity, const GVec3<float>& displacement);
    CPositionDesc mTarget;
    GVec3<float> mVelocity;
    GVec3<float> mDisplacement;
    bool mNewData = false;
  };

  // Puts the entity down on the mesh under a point.
  struct TTeleportOrder : TOrder {
    TTeleportOrder(CMotor* motor, const GVec3<float>& target) : TOrder(motor, 1.0f, 0), mTarget(target) {}
    bool Start() override;
    void Update() override;
    s32 GetKind() const override { return kKindTeleport; }
    GVec3<float> mTarget;
    CPositionDesc mResolved;
    u32 mPoly = kNoPoly;
    GVec3<float> mDisplacement;
  };

  struct TOrdersList {
    TOrderLink mSentinel;
  };

  // One pool item holds any kind of order.
  static constexpr u32 kOrderItemSize =
      LargestOf16({sizeof(TDirectionOrder), sizeof(TPathOrder), sizeof(TNetworkOrder), sizeof(TTeleportOrder)});

  // ---- the motor ----

  // The position snaps to the nearest navigation polygon within 4 units, else within 1000; it stays
  // where it is (polygon kNoPoly) when there is none. Announces the placement as a teleport.
  CMotor(s32 entityId, IEntityNavigation* navMesh, const CPositionDesc& placement, CStatsTable* stats,
         CChannel* channel, s32 type);
  ~CMotor();
  CMotor(const CMotor&) = delete;
  CMotor& operator=(const CMotor&) = delete;

  static void CreateOrderPool();
  // Destroys every order still queued and frees the pool; queues of motors still alive read as empty.
  static void DestroyOrderPool();
  // Items in use, for reports and tests.
  static u32 GetOrderPoolCount();

  const CPositionDesc& GetPosition() const { return mPlacement; }
  // The mesh the motor walks on; null without one.
  IEntityNavigation* GetNavigation() const { return mNavMesh; }
  float GetJumpLinkMaxAngle() const { return mJumpLinkMaxAngle; }
  void SetPlacement(const CPositionDesc& placement) { mPlacement = placement; }
  void SetPosition(const GVec3<float>& ground) { mPlacement.mPosition = ground + mDisplacement; }
  GVec3<float> GetGroundPosition() const { return mPlacement.mPosition - mDisplacement; }
  const GVec3<float>& GetDisplacement() const { return mDisplacement; }
  // Sends the falling messages (take-off, airborne, landed); false when the motor did not survive them.
  bool SetDisplacement(float x, float y, float z);
  bool AddDisplacement(float x, float y, float z) {
    return SetDisplacement(mDisplacement.x + x, mDisplacement.y + y, mDisplacement.z + z);
  }
  float GetSpeedPerTick() const;
  // Whether mPoly names a polygon: a reference can be kNoPoly on a large mesh.
  bool IsOnMesh() const { return mOnMesh; }

  // An order of that kind made in the pool for this motor; null when the pool has no item.
  template <class T, class... Args>
  T* MakeOrder(Args&&... args);
  // Queues an order made in the pool (see the flags); the queue owns it from here.
  void AddOrder(TOrder* order);
  void UpdateOrders();
  // The first queued order of that kind, or null.
  TOrder* FindOrder(s32 kind) const;
  u32 GetOrderCount() const;

  void OnUpdateMotor(const TMsgUpdateMotor* msg);
  void OnMoveOrder(const TMsgMoveOrder* msg);
  void OnCheckForCloseObstacle(const TMsgCheckForCloseObstacle* msg);
  void OnDamageDone(const TMsgDamageDone* msg);
  void OnGetEntityPosDesc(const TMsgGetEntityPosDesc* msg);
  void OnQueryNextWaypoint(const TMsgQueryNextWaypoint* msg);

  CChannel* mChannel;
  CStatsTable* mStats;
  u32 mEntityId;
  bool mTeleported = false;
  TOrdersList* mOrders;
  CPositionDesc mPlacement;
  CPositionDesc mPreviousPlacement;
  GVec3<float> mMoveVector{1.0f, 0.0f, 0.0f};
  float mFallSpeed = 0.0f;
  float mFallDistance = 0.0f;
  float mJumpLinkMaxAngle = 0.0f;
  float mObstacleDistance = 2.0f;
  bool mObstacleCheck = false;
  bool mAvoidance = false;
  s32 mType;
  IEntityNavigation* mNavMesh;
  u32 mPoly = kNoPoly;
  bool mOnMesh = false;
  GVec3<float> mDisplacement;

 private:
  static void* AllocOrder();
  // Unlinks, destroys and returns the order to the pool.
  void DestroyOrder(TOrder* order);
  // During a queue walk the orders are only marked finished; the walk removes them.
  void DestroyAllOrders();
  // Whether the queue still lives in the pool it was made in.
  bool QueueValid();
  void Face(const GVec3<float>& direction);
  bool Send(const TMsgEntityMoved& msg);
  IEntityAvoidance* Avoidance() const { return mNavMesh ? mNavMesh->GetAvoidanceResolver() : nullptr; }
  float Stat(u32 id, float def) const;
  // The move from the ground position towards the target along the mesh, with jump links up to the
  // angle; false when the motor did not survive the falling messages.
  bool MoveTowards(const GVec3<float>& target, float maxAngle);

  u32 mPoolGeneration;
  bool mWalking = false;
};

template <class T, class... Args>
T* CMotor::MakeOrder(Args&&... args) {
  static_assert(sizeof(T) <= kOrderItemSize, "an order kind outgrew the pool's items");
  void* item = AllocOrder();
  return item ? ::new (item) T(this, static_cast<Args&&>(args)...) : nullptr;
}

}  // namespace qoz::game

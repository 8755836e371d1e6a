#include "Entities/CMotor.h"

#include <cmath>
#include <new>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr u32 kPoolChunkBytes = 0x4000;
constexpr float kDefaultAvoidanceRadius = 0.75f;
constexpr float kSnapNear = 4.0f;
constexpr float kSnapFar = 1000.0f;

// Never destroyed with the statics: DestroyOrderPool frees its chunks at the application's shutdown.
dtl::rawPool& OrderPool() {
  alignas(dtl::rawPool) static unsigned char storage[sizeof(dtl::rawPool)];
  static dtl::rawPool& pool = *::new (storage) dtl::rawPool;
  return pool;
}

// Bumped when the pool is destroyed: queues made before then no longer own their items.
u32 gPoolGeneration = 1;

bool IsFinite(const TVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Unlink(CMotor::TOrderLink* link) {
  link->mPrev->mNext = link->mNext;
  link->mNext->mPrev = link->mPrev;
  link->mPrev = link->mNext = link;
}

void InsertAfter(CMotor::TOrderLink* at, CMotor::TOrderLink* link) {
  link->mPrev = at;
  link->mNext = at->mNext;
  at->mNext->mPrev = link;
  at->mNext = link;
}

}  // namespace

// ---- the pool ----

void CMotor::CreateOrderPool() {
  if (!OrderPool().is_init()) OrderPool().init(kOrderItemSize, kPoolChunkBytes, "MotorOrder Pool");
}

void CMotor::DestroyOrderPool() {
  if (!OrderPool().is_init()) return;
  // The orders own memory of their own (a path's points): their destructors run before the chunks go.
  OrderPool().for_each_used(dtl::delegate<bool(void*)>([](void* item) {
    static_cast<TOrder*>(item)->~TOrder();
    return true;
  }));
  ++gPoolGeneration;
  OrderPool().destroy();
}

u32 CMotor::GetOrderPoolCount() { return OrderPool().count(); }

void* CMotor::AllocOrder() { return OrderPool().alloc(); }

// ---- construction ----

CMotor::CMotor(s32 entityId, IEntityNavigation* navMesh, const CPositionDesc& placement, CStatsTable* stats,
               CChannel* channel, s32 type)
    : mChannel(channel),
      mStats(stats),
      mEntityId(u32(entityId)),
      mOrders(cfg::CreateObject<TOrdersList>(0)),
      mPlacement(placement),
      mType(type),
      mNavMesh(navMesh),
      mPoolGeneration(gPoolGeneration) {
  if (channel) {
    channel->RegisterCallback<TMsgUpdateMotor>(this, &CMotor::OnUpdateMotor);
    channel->RegisterCallback<TMsgMoveOrder>(this, &CMotor::OnMoveOrder);
    channel->RegisterCallback<TMsgCheckForCloseObstacle>(this, &CMotor::OnCheckForCloseObstacle);
    channel->RegisterCallback<TMsgDamageDone>(this, &CMotor::OnDamageDone);
    channel->RegisterCallback<TMsgGetEntityPosDesc>(this, &CMotor::OnGetEntityPosDesc);
    channel->RegisterCallback<TMsgQueryNextWaypoint>(this, &CMotor::OnQueryNextWaypoint);
  }

  if (navMesh) {
    TVec point = mPlacement.mPosition;
    u32 poly = kNoPoly;
    if (navMesh->FindNearestPoly(mPlacement.mPosition, kSnapNear, &poly, &point) ||
        navMesh->FindNearestPoly(mPlacement.mPosition, kSnapFar, &poly, &point)) {
      mPoly = poly;
      mOnMesh = true;
      mPlacement.mPosition = point;
    }
  }

  TMsgEntityMoved moved;
  moved.mEntityId = s32(mEntityId);
  moved.mPlacement = mPlacement;
  moved.mTeleport = true;
  if (!Send(moved)) return;

  CGameParams* params = CGameParams::Get();
  const u32 angleStat = type == ENTITY_TYPE_PLAYER ? STAT_PLAYER_JUMP_LINK_MAX_ANGLE : STAT_DEFAULT_JUMP_LINK_MAX_ANGLE;
  if (params) mJumpLinkMaxAngle = params->GetParam(angleStat);
}

CMotor::~CMotor() {
  if (mAvoidance)
    if (IEntityAvoidance* avoidance = Avoidance()) avoidance->RemoveItem(mEntityId);
  mWalking = false;
  if (mOrders) {
    if (QueueValid())
      while (mOrders->mSentinel.mNext != &mOrders->mSentinel)
        DestroyOrder(static_cast<TOrder*>(mOrders->mSentinel.mNext));
    cfg::DestroyObject(0, mOrders);
    mOrders = nullptr;
  }
}

// ---- placement ----

float CMotor::Stat(u32 id, float def) const { return mStats ? mStats->GetStat(id, def) : def; }

float CMotor::GetSpeedPerTick() const { return Stat(STAT_SPEED, 0.0f) / kTicksPerSecond; }

bool CMotor::SetDisplacement(float x, float y, float z) {
  const TVec old = mDisplacement;
  TMsgEntityFalling falling;
  falling.mEntityId = mEntityId;
  bool send = true;
  if (old.z == 0.0f && z > 0.0f) {
    falling.mKind = TMsgEntityFalling::kTakeOff;
  } else if (z == 0.0f && old.z > 0.0f) {
    falling.mKind = TMsgEntityFalling::kLanded;
    falling.mLandingSpeed = -kTicksPerSecond * mFallSpeed;
    falling.mFallDistance = mFallDistance;
    mFallSpeed = 0.0f;
    mFallDistance = 0.0f;
  } else if (z > 0.0f) {
    falling.mKind = TMsgEntityFalling::kAirborne;
  } else {
    send = false;
  }
  // The state is whole before the message goes: its handlers may read the motor, or end the entity.
  mDisplacement = TVec(x, y, z);
  mPlacement.mPosition = mPlacement.mPosition - old + mDisplacement;
  if (!send || !mChannel) return true;
  WeakPtr<CMotor> self(this);
  mChannel->SendMessage(falling);
  return self.Get() != nullptr;
}

bool CMotor::Send(const TMsgEntityMoved& msg) {
  if (!mChannel) return true;
  WeakPtr<CMotor> self(this);
  mChannel->SendMessage(msg);
  return self.Get() != nullptr;
}

// ---- the tick ----

void CMotor::OnUpdateMotor(const TMsgUpdateMotor*) {
  WeakPtr<CMotor> self(this);
  mPreviousPlacement = mPlacement;
  IEntityAvoidance* avoidance = mAvoidance ? Avoidance() : nullptr;
  if (avoidance) {
    avoidance->UpdateItem(mEntityId, mPlacement.mPosition, Stat(STAT_AVOIDANCE_RADIUS, kDefaultAvoidanceRadius));
    // Its own circle would push every move of its orders away.
    avoidance->SetItemActive(mEntityId, false);
  }

  if (mDisplacement.z > 0.0f) {
    mFallSpeed += Stat(STAT_GRAVITY, 0.0f) / (kTicksPerSecond * kTicksPerSecond);
    mFallDistance -= mFallSpeed;
    float z = mDisplacement.z + mFallSpeed;
    float x = 0.9f * mDisplacement.x;
    float y = 0.9f * mDisplacement.y;
    if (z < 0.0f) x = y = z = 0.0f;
    if (!SetDisplacement(x, y, z)) return;
  }

  UpdateOrders();
  if (!self.Get()) return;

  TMsgEntityMoved moved;
  moved.mEntityId = s32(mEntityId);
  moved.mPlacement = mPlacement;
  moved.mVelocity = mPlacement.mPosition - mPreviousPlacement.mPosition;
  moved.mDisplacement = mDisplacement;
  moved.mTeleport = mTeleported;
  mTeleported = false;
  if (!Send(moved)) return;

  // Avoidance may have been switched off (death) or the mesh gone meanwhile.
  if (mAvoidance)
    if (IEntityAvoidance* now = Avoidance()) now->SetItemActive(mEntityId, true);
}

// ---- the queue ----

bool CMotor::QueueValid() {
  if (mPoolGeneration == gPoolGeneration) return true;
  // The pool went with the application: the items are gone, not to be touched.
  mOrders->mSentinel.mPrev = mOrders->mSentinel.mNext = &mOrders->mSentinel;
  mPoolGeneration = gPoolGeneration;
  return false;
}

void CMotor::DestroyOrder(TOrder* order) {
  Unlink(order);
  if (order->GetKind() == kKindPath) {
    TPathOrder* path = static_cast<TPathOrder*>(order);
    if (path->mRegistered && mNavMesh) mNavMesh->RemovePath(&path->mPath);
    path->mRegistered = false;
  }
  order->~TOrder();
  OrderPool().free(order);
}

void CMotor::DestroyAllOrders() {
  if (!mOrders || !QueueValid()) return;
  TOrderLink* end = &mOrders->mSentinel;
  if (mWalking) {
    // The walk holds one of these orders: they end now and go when the walk reaches them.
    for (TOrderLink* l = end->mNext; l != end; l = l->mNext) static_cast<TOrder*>(l)->mState = kFinished;
    return;
  }
  while (end->mNext != end) DestroyOrder(static_cast<TOrder*>(end->mNext));
}

void CMotor::AddOrder(TOrder* order) {
  if (!order) return;
  if (!mOrders) {
    order->~TOrder();
    OrderPool().free(order);
    return;
  }
  QueueValid();
  TOrderLink* end = &mOrders->mSentinel;
  if (order->mFlags & kFlagQueue) {
    InsertAfter(end->mPrev, order);
    return;
  }
  if (order->mFlags & kFlagReplaceFirst) {
    if (end->mNext != end) {
      TOrder* first = static_cast<TOrder*>(end->mNext);
      if (first->mState == kFinished && !mWalking) DestroyOrder(first);
    }
  } else {
    DestroyAllOrders();
  }
  InsertAfter(end, order);
}

CMotor::TOrder* CMotor::FindOrder(s32 kind) const {
  if (!mOrders || mPoolGeneration != gPoolGeneration) return nullptr;
  const TOrderLink* end = &mOrders->mSentinel;
  for (TOrderLink* l = end->mNext; l != end; l = l->mNext)
    if (static_cast<TOrder*>(l)->GetKind() == kind) return static_cast<TOrder*>(l);
  return nullptr;
}

u32 CMotor::GetOrderCount() const {
  if (!mOrders || mPoolGeneration != gPoolGeneration) return 0;
  u32 n = 0;
  const TOrderLink* end = &mOrders->mSentinel;
  for (TOrderLink* l = end->mNext; l != end; l = l->mNext) ++n;
  return n;
}

void CMotor::UpdateOrders() {
  if (!mOrders || !QueueValid() || mWalking) return;
  WeakPtr<CMotor> self(this);
  mWalking = true;
  TOrderLink* end = &mOrders->mSentinel;
  TOrderLink* link = end->mNext;
  while (link != end) {
    TOrder* order = static_cast<TOrder*>(link);
    bool live = true;
    if (order->mState == kCreated) {
      const bool started = order->Validate() && order->Start();
      if (!self.Get()) return;
      live = started && order->Validate() && !order->IsOver();
    }
    if (live && order->mState == kRunning && order->Validate()) {
      order->Update();
      if (!self.Get()) return;
      if (!order->IsOver()) break;
    }
    // Finished, failed or never started: it goes, and the walk goes on.
    link = link->mNext;
    DestroyOrder(order);
  }
  mWalking = false;
}

// ---- messages ----

void CMotor::Face(const TVec& direction) {
  mPlacement.mDirection = direction;
  QuatFromAngleZ(mPlacement.mOrientation, AngleOfVector(direction));
  TMsgEntityReoriented msg;
  msg.mDirection = mPlacement.mDirection;
  msg.mOrientation = mPlacement.mOrientation;
  if (mChannel) mChannel->SendMessage(msg);
}

void CMotor::OnMoveOrder(const TMsgMoveOrder* msg) {
  const bool player = mType == ENTITY_TYPE_PLAYER;
  const TVec abc(msg->mA, msg->mB, msg->mC);
  const float length = std::sqrt(msg->mA * msg->mA + msg->mB * msg->mB + msg->mC * msg->mC + msg->mD * msg->mD);
  switch (msg->mType) {
    case TMsgMoveOrder::kDirection: {
      if (!(length > 0.0f) || !std::isfinite(length)) return;
      // A weight without a direction has nothing to normalise: the entity stands still this tick.
      const TVec direction = UnitOrZero(abc);
      if (direction != TVec()) mMoveVector = direction;
      AddOrder(MakeOrder<TDirectionOrder>(direction, length, player ? kFlagPlayer : 0u));
      return;
    }
    case TMsgMoveOrder::kFixedStep:
      if (!(length > 0.0f) || !std::isfinite(length)) return;
      mMoveVector = abc;
      AddOrder(MakeOrder<TDirectionOrder>(abc, length, player ? kFlagPlayer | kFlagFixedStep : kFlagFixedStep));
      return;
    case TMsgMoveOrder::kWalkTo:
      if (!IsFinite(abc)) return;
      AddOrder(MakeOrder<TPathOrder>(CPositionDesc(abc), 1.0f, player ? kFlagPlayer : 0u));
      return;
    case TMsgMoveOrder::kTeleport:
      if (!IsFinite(abc)) return;
      AddOrder(MakeOrder<TTeleportOrder>(abc));
      mTeleported = true;
      return;
    case TMsgMoveOrder::kFaceDirection:
      if (IsFinite(abc)) Face(abc);
      return;
    case TMsgMoveOrder::kFacePoint: {
      if (!IsFinite(abc) || abc == mPlacement.mPosition) return;
      const TVec direction = UnitOrZero(abc - mPlacement.mPosition);
      if (direction != TVec()) Face(direction);
      return;
    }
    case TMsgMoveOrder::kFaceWaypoint: {
      const TPathOrder* path = static_cast<const TPathOrder*>(FindOrder(kKindPath));
      // A path order not yet started has no waypoint: (0, 0, 0) would turn the entity to the origin.
      if (!path || path->mWaypoint >= path->mPath.GetCount()) return;
      const TVec direction = UnitOrZero(path->GetCurrentWaypoint() - mPlacement.mPosition);
      if (direction != TVec()) Face(direction);
      return;
    }
    case TMsgMoveOrder::kOrientation: {
      const TQuatF q(msg->mA, msg->mB, msg->mC, msg->mD);
      if (!std::isfinite(length)) return;
      mPlacement.mOrientation = q;
      RotateReferenceAxis(mPlacement.mDirection, q);
      TMsgEntityReoriented reoriented;
      reoriented.mDirection = mPlacement.mDirection;
      reoriented.mOrientation = q;
      if (mChannel) mChannel->SendMessage(reoriented);
      return;
    }
    case TMsgMoveOrder::kNetwork: {
      // Placements from other peers: a non-finite one would poison every later move.
      const CPositionDesc& p = msg->mPlacement;
      if (!IsFinite(p.mPosition) || !IsFinite(p.mDirection) || !IsFinite(msg->mVelocity) ||
          !IsFinite(msg->mDisplacement) || !std::isfinite(p.mOrientation.x) || !std::isfinite(p.mOrientation.y) ||
          !std::isfinite(p.mOrientation.z) || !std::isfinite(p.mOrientation.w))
        return;
      if (TOrder* queued = FindOrder(kKindNetwork)) {
        static_cast<TNetworkOrder*>(queued)->SetData(p, msg->mVelocity, msg->mDisplacement);
        return;
      }
      TNetworkOrder* order = MakeOrder<TNetworkOrder>(player ? kFlagPlayer : 0u);
      if (!order) return;
      order->SetData(p, msg->mVelocity, msg->mDisplacement);
      AddOrder(order);
      return;
    }
    case TMsgMoveOrder::kClearOrders:
      DestroyAllOrders();
      return;
    default:
      return;
  }
}

void CMotor::OnCheckForCloseObstacle(const TMsgCheckForCloseObstacle* msg) {
  mObstacleCheck = msg->mEnabled;
  mObstacleDistance = msg->mDistance;
}

void CMotor::OnDamageDone(const TMsgDamageDone* msg) {
  if (!(msg->mLife <= 0.0f) || !mAvoidance) return;
  mAvoidance = false;
  if (IEntityAvoidance* avoidance = Avoidance()) avoidance->RemoveItem(mEntityId);
}

void CMotor::OnGetEntityPosDesc(const TMsgGetEntityPosDesc* msg) {
  if (msg->mFound) return;
  bool match = false;
  if (msg->mEntityType != -1) match = msg->mEntityType == mType;
  else if (msg->mEntityId != -1) match = u32(msg->mEntityId) == mEntityId;
  if (!match) return;
  TMsgGetEntityPosDesc* answer = const_cast<TMsgGetEntityPosDesc*>(msg);
  answer->mPlacement = mPlacement;
  answer->mFound = true;
}

void CMotor::OnQueryNextWaypoint(const TMsgQueryNextWaypoint* msg) {
  TMsgQueryNextWaypoint* answer = const_cast<TMsgQueryNextWaypoint*>(msg);
  const TOrder* path = FindOrder(kKindPath);
  answer->mFound = path != nullptr;
  if (path) answer->mWaypoint = static_cast<const TPathOrder*>(path)->GetCurrentWaypoint();
}

// ---- moving ----

bool CMotor::MoveTowards(const TVec& target, float maxAngle) {
  const TVec ground = GetGroundPosition();
  TVec adjusted = target;
  if (IEntityAvoidance* avoidance = Avoidance()) adjusted = avoidance->Resolve(mPlacement.mPosition, target);
  // Off the mesh there is no polygon to move from: the entity stays.
  if (!mNavMesh || !mOnMesh || !IsFinite(adjusted)) return true;
  TVec position = ground;
  u32 poly = mPoly;
  TVec jump;
  const bool onMesh = mNavMesh->MoveAlongSurface(ground, mPoly, adjusted, maxAngle, &position, &poly, &jump);
  if (!IsFinite(position) || !IsFinite(jump)) return true;
  // On the landing's ground first: the take-off's handlers then read where the entity is seen (the
  // jump displacement keeps it where it left) and the polygon it will land on.
  SetPosition(position);
  mPoly = onMesh ? poly : kNoPoly;
  mOnMesh = onMesh;
  return jump == TVec() || AddDisplacement(jump.x, jump.y, jump.z);
}

}  // namespace qoz::game

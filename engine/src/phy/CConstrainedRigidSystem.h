#pragma once
// qoz::phy::CConstrainedRigidSystem: rigid bodies held by joints and pushed apart by contacts,
// stepped in fixed sub-steps by a sequential-impulse solver whose constraints are ordered by their
// depth in the constraint graph. The system has its own broad phase and pair table for its bodies
// and for the universe's geometries that touch it.
#include "numeric/GMat.h"
#include "phy/CContact.h"
#include "phy/CContactBatch.h"
#include "phy/CEntityProxy.h"
#include "phy/CRigid.h"
#include "phy/GDynamicIterablePool.h"
#include "phy/IEntity.h"
#include "phy/TJointSettings.h"
#include "phy/TCollisionInfo.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"
#include "phy/col/bp/IBroadPhase.h"
#include "phy/GenPairTable.h"
#include "phy/phyCRS.h"
#include "phy/phyIntersectionReport.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

class CGeom;
class CJoint;
class TShapeGroundTriMesh;
class CUniverse;
class CReportCollector;
struct TShape_Descriptor;

// What the response callback fills for the contact about to be made.
struct TResponseRecord {
  float mRestitution = 0.0f;
  float mDynamicFriction = 0.0f;
  float mStaticFriction = 0.0f;
  GVec3<float> mNormal;
};

// The response flags a callback answers.
enum EResponseFlags : u32 {
  kResponseNoContact = 0x001,
  kResponseStopA = 0x002,
  kResponseStopB = 0x004,
  kResponseKinematicA = 0x008,
  kResponseKinematicB = 0x010,
  kResponseDynamicA = 0x020,
  kResponseDynamicB = 0x040,
  kResponseOwnCoefficients = 0x080,
  kResponseOwnNormal = 0x100,
};

// Called with the report of a pair and the system's response record; answers the flags.
using TResponseFn = u32 (*)(void* object, const phyIntersectionReport& report, TResponseRecord& response);

class CConstrainedRigidSystem final : public ISystemEntity, public IRigidSystem {
 public:
  using V3 = GVec3<float>;
  using TPose = GPosQuat<float>;

  struct TPairMP {
    GenContact mRoutine;
    u32 mAge;
    col::TPairCache mCache;
    CContact* mContact;
    float mImpactLower;
    float mImpactTime;
    CGeom* mGeom1;
    CGeom* mGeom2;
    GMat3x4<float> mPose1;
    GMat3x4<float> mPose2;
    V3 mPosition1;
    V3 mPosition2;
    dtl::vector<u16>* mTriangles;
  };

  struct TConstraintGraphLayer {
    u32 mCount = 0;
    IConstraint** mFirst = nullptr;
  };

  // Null when the settings cannot make a system (a sub-step length of 0 or below or not finite, a
  // broad-phase type outside 0-3) or no memory is left. The universe adds the system.
  static CConstrainedRigidSystem* Create(CUniverse* universe, const TCRSSettings& settings);

  CConstrainedRigidSystem(CUniverse* universe, const TCRSSettings& settings);
  ~CConstrainedRigidSystem() override;
  CConstrainedRigidSystem(const CConstrainedRigidSystem&) = delete;
  CConstrainedRigidSystem& operator=(const CConstrainedRigidSystem&) = delete;

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_CRS; }
  void GetEntity(phyEntity& out) override;
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return mEnabled; }
  void SetGroup(CGroup* group) override { mGroup = group; }
  CGroup* GetGroup() const override { return mGroup; }
  const TCollisionInfo& GetCollisionInfo() const override { return mCollisionInfo; }
  TCollisionInfo& GetCollisionInfo() override { return mCollisionInfo; }
  // ISystemEntity
  s32 GetPriority() const override { return mPriority; }
  void AddExternal(TGeomExt* ext) override;
  void UpdateExternal(TGeomExt* ext) override;
  void RemoveExternal(TGeomExt* ext) override;
  u32 GetBodiesVersion() const override { return mBodiesVersion; }
  const col::TBoundingVolume& GetVolume() override;
  void* GetBroadPhaseProxy() const override { return mUniverseProxy; }
  void SetBroadPhaseProxy(void* proxy) override { mUniverseProxy = proxy; }
  void SetGravity(const V3& gravity) override;
  void Step(float dt, const phyReportCollector& collector) override { (void)Update(dt, collector); }
  u32 GetBodyGeomCount() const override;
  CGeom* GetBodyGeom(u32 index) const override;
  void Destroy() override;
  void PredictPoses(float dt) override;
  void MarkMoved() override { mBoundsStale = true; }
  void UpdateProxies() override;
  bp::IBroadPhase* GetBodyBroadPhase() const override { return mBroadPhase; }
  // IRigidSystem
  const TFreezeSettings& GetFreezeSettings() const override { return mFreeze; }
  CEntityProxy<IEntity>* GetHandleProxy() const override { return mProxy; }
  bool HoldsBody(const CRigid* body) const override;
  bool DestroyBody(CRigid* body) override { return DestroyRigid(body); }
  void DropRigidContacts(CRigid* body) override;

  CEntityProxy<IEntity>* GetProxyObject() const { return mProxy; }
  CUniverse* GetUniverse() const { return mUniverse; }
  // Carries out the removals asked while this system or its universe stepped.
  void FinishDeferred();
  // Whether a removal must wait; registers the wait with the universe.
  bool Stepping();
  void SetName(const qot::HashStringNS& name) { mName = name; }
  void SetUserData(void* data) { mUserData = data; }
  void SetEnabled(bool enabled);
  void SetActive(bool active) { mActive = active; }
  bool IsActive() const { return mActive; }
  void SetPriority(s32 priority) { mPriority = priority; }
  void SetDrag(float linear, float angular) {
    mLinearDrag = linear;
    mAngularDrag = angular;
  }
  void SetDefaultMaterial(s32 material) { mDefaultMaterial = material; }
  void SetFreezing(float threshold, float delay) {
    mFreeze.mThreshold = threshold;
    mFreeze.mDelay = delay;
  }
  void SetJointCorrection(float jrp, float jrr, float jerp);
  void SetInternalCollisions(bool on) { mInternalCollisions = on; }
  void SetExternalCollisions(bool on) { mExternalCollisions = on; }
  void SetFixedDT(float dt);
  void SetResponseCallback(TResponseFn fn, void* object) {
    mResponseFn = fn;
    mResponseObject = object;
  }

  // The time simulated: whole sub-steps of the carried remainder plus dt; 0 while inactive.
  float Update(float dt, const phyReportCollector& collector);

  // Bodies. Null when the pool is full or no memory is left.
  CRigid* CreateRigid();
  CRigid* CreateSphereRigid(float radius, const TPose& pose, const TPose& placement);
  CRigid* CreateCapsuleRigid(float radius, float height, const TPose& pose, const TPose& placement);
  CRigid* CreateBoxRigid(const V3& halfSizes, const TPose& pose, const TPose& placement);
  CRigid* CreateMeshRigid(TShape_Descriptor* descriptor, const TPose& pose, const TPose& placement);
  bool DestroyRigid(CRigid* body);
  // A body's generation: grows whenever its pool slot is given back, so a handle on the earlier
  // body sees it gone after the slot is reused.
  u32 GetGeneration(const CRigid* body) const;
  void Clear();

  // Joints (CConstrainedRigidSystemJoints.cpp). Creation answers null for a pair of types the
  // factory does not make, a non-finite frame or no memory, and then changes nothing.
  CJoint* CreateJoint(s32 positionType, s32 rotationType, const TPose& frame, s32 attachment, IMemberEntity* object1,
                      CRigid* body2);
  // Every joint whose object 1 or body 2 is the object is detached and destroyed.
  void DestroyJointsOf(const IEntity* object);
  // Every joint tied to a geometry (the universe's geometries go before their systems).
  void DestroyGeomJoints();
  void ClearJoints();
  // A walk of the joint list.
  bool HoldsJoint(const CJoint* joint) const;
  CJoint* GetFirstJoint() const { return mFirstJoint; }
  u32 GetJointCount() const { return mJointCount; }
  const TJointSettings& GetJointSettings() const { return mJointSettings; }
  void MarkGraphDirty() { mGraphDirty = true; }

  // The collision pass and its parts.
  void Collide();
  bool CollideDiscrete(CGeom* g1, float t1, CGeom* g2, float t2, TPairMP& state, col::TContactManifold& manifold);
  bool CollideContinuous(CGeom* g1, float t1, CGeom* g2, float t2, TPairMP& state, col::TContactManifold& manifold);
  void RemovePair(bp::TPair* pair);
  void RemoveContactsOf(const CRigid* body, const CGeom* geom);
  void RemovePairsOfProxy(void* proxy);
  void ResetContacts();
  void ComputeBounds(float out[6]);
  // Refills list with the mesh's triangles whose own bounds overlap the system's bounds.
  void CollectMeshTriangles(const TShapeGroundTriMesh* mesh, dtl::vector<u16>& list);

  // One sub-step's parts.
  void SubStep();
  void SubStepCCD();
  void IntegrateVelocities();
  void UpdateGraphLayers();
  void BuildConstraintLayers();
  void SolveVelocities();
  // The velocity iterations without the batch (no memory for it).
  void SolveVelocitiesOneByOne(u32 subIter);
  void IntegratePositions();
  void ProjectPositions();
  void UpdateFreezing();
  void ClampToImpact();

  // Read by the suites.
  u32 GetContactCount() const { return mContactPool.GetCount(); }
  u32 GetBodyCount() const { return mBodyPool.GetCount(); }
  u32 GetPairStateCount() const { return mPairStatePool.GetCount(); }
  const dtl::vector<IConstraint*>& GetConstraintList() const { return mConstraintList; }
  u32 GetConstraintCount() const { return mConstraintUsed; }
  u32 GetLayerCount() const { return mLayerCount; }
  u32 GetLayerRecordCount() const { return mLayers.size(); }
  float GetRemainder() const { return mRemainder; }
  float GetFixedDT() const { return mFixedDt; }
  TContactSettings& GetContactSettings() { return mContactSettings; }
  GDynamicIterablePool<CRigid, 5>& GetBodies() { return mBodyPool; }
  GDynamicIterablePool<TPairMP, 5>& GetPairStates() { return mPairStatePool; }
  const dtl::vector<dtl::vector<u16>*>& GetTriangleLists() const { return mTriangleLists; }
  GDynamicIterablePool<CContact, 5>& GetContacts() { return mContactPool; }
  bp::TPairTable* GetPairTable() const { return mPairs; }
  float GetVelocityErrorLinear() const { return mVelocityError[0]; }
  float GetVelocityErrorAngular() const { return mVelocityError[1]; }

 private:
  void DestroyJoint(CJoint* joint, bool object1Going);
  CRigid* FinishShapedBody(CRigid* body, CGeom* geom);
  void HandleBodyPair(bp::TPair* pair, CRigid* a, CRigid* b);
  void HandleExternalPair(bp::TPair* pair, CGeom* ext, TGeomExt* record, CRigid* body);
  // What every pair does after its narrow phase, whatever its members (a and b, reported as g1 and
  // g2; rigidA and rigidB when both are bodies): the end of a contact that no longer touches, the
  // report of a touching pair, the refresh of its contact. True when the pair touches, has no
  // contact and the response allows one: the caller makes it, with flags the response's.
  bool RespondToPair(TPairMP& state, IMemberEntity* a, IMemberEntity* b, CGeom* g1, CGeom* g2, const CRigid* rigidA,
                     const CRigid* rigidB, bool touch, col::TContactManifold& manifold, u32& flags);
  // A new contact's coefficients, normal and settings.
  void FillContact(CContact& contact, CGeom* g1, CGeom* g2, u32 flags, col::TContactManifold& manifold);
  void RelaxPairContact(TPairMP& state);
  TPairMP* StateOf(bp::TPair* pair, CGeom* g1, CGeom* g2);
  bool ReportWanted(IMemberEntity* a, IMemberEntity* b) const;
  u32 Report(CGeom* ga, CGeom* gb, const col::TContactManifold& manifold, s32 state, float time, bool wanted);
  void EndReport(IEntity* a, IEntity* b, float time, bool wanted);
  void ReleaseContact(TPairMP& state);
  CContact* NewContact();
  void WakeAll();
  static void TurnRound(col::TContactManifold& manifold);
  void ApplyNormal(col::TContactManifold& manifold) const;
  void Coefficients(CContact& contact, CGeom* g1, CGeom* g2, u32 flags) const;
  void TellUniverse();
  IMemberEntity* EntityOfKey(bp::TPair::TKey key) const;

  void* mUserData = nullptr;
  CUniverse* mUniverse;
  CGroup* mGroup = nullptr;
  bool mEnabled = true;
  bool mActive = true;
  s32 mPriority = 0;
  u32 mBodiesVersion = 0;
  s32 mMaxBodies;
  s32 mMaxConstraints;
  V3 mGravity;
  float mLinearDrag = 0.0f;
  float mAngularDrag = 0.0f;
  s32 mDefaultMaterial = 0;
  TContactSettings mContactSettings;
  TJointSettings mJointSettings;
  TResponseFn mResponseFn = nullptr;
  void* mResponseObject = nullptr;
  TResponseRecord mResponse;
  phyIntersectionReport mReport;
  float mFixedDt;
  bool mPredict = false;
  bool mFreezing = true;
  TFreezeSettings mFreeze;
  bool mRequiresCCD;
  float mImpactToleranceFactor = 0.1f;
  float mMaxLinearSq = 1000000.0f;
  float mMaxAngularSq;
  GDynamicIterablePool<CRigid, 5> mBodyPool;
  GDynamicIterablePool<TPairMP, 5> mPairStatePool;
  GDynamicIterablePool<CContact, 5> mContactPool;
  u32 mJointCount = 0;
  CJoint* mFirstJoint = nullptr;
  CJoint* mLastJoint = nullptr;
  u32 mJointSerial = 0;
  bool mGraphDirty = true;
  u32 mRemovedSinceBuild = 0;
  dtl::vector<IConstraint*> mConstraintList;
  // Per place of the list: a contact (1) or a joint (0).
  dtl::vector<u8> mConstraintIsContact;
  CContactBatch mBatch;
  u32 mConstraintUsed = 0;
  u32 mLayerCount;
  dtl::vector<TConstraintGraphLayer> mLayers;
  float mVelocityError[2] = {100000.0f, 100000.0f};
  CReportCollector* mCollector = nullptr;
  // Removals asked while the system steps (a response callback destroying a body of the pair or
  // the whole system) wait for the step's end: the pass still walks the records they would free.
  u32 mStepping = 0;
  bool mDestroyAfterStep = false;
  dtl::vector<CRigid*> mDoomedBodies;
  float mRemainder = 0.0f;
  TCollisionInfo mCollisionInfo;
  bool mInternalCollisions = true;
  bool mExternalCollisions = true;
  bp::IBroadPhase* mBroadPhase = nullptr;
  bp::TPairTable* mPairs = nullptr;
  dtl::vector<dtl::vector<u16>*> mTriangleLists;
  col::TBoundingVolume mBounds = col::TBoundingVolume::OfKind(col::EVolumeKind_Box);
  bool mBoundsStale = true;
  CEntityProxy<IEntity>* mProxy = nullptr;
  qot::HashStringNS mName;

  void* mUniverseProxy = nullptr;
  // Per pool slot of the body pool: how often the slot was given back.
  dtl::vector<u32> mGenerations;
  // Per pool slot: its record has been built (it stays so until the system goes).
  dtl::vector<u8> mBuilt;
  // The bodies' geometries in pool order, rebuilt when the bodies version moved on.
  mutable dtl::vector<CGeom*> mGeomCache;
  mutable u32 mGeomCacheVersion = ~0u;
  dtl::vector<u16> mScratchTriangles;
};

}  // namespace qoz::phy

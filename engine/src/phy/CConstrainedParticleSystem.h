#pragma once
// qoz::phy::CConstrainedParticleSystem: cloth, ropes and hair as point particles joined by distance
// constraints. Position-based: Verlet integration with damping, gravity and wind, square-root-free
// relaxation of the constraints, and the particles pushed out of the geometries whose broad-phase
// volumes meet the system's. The first particles are key particles, placed from outside (a pivot
// pose or skinned bones); the rest are simulated at the system's own fixed step of 1/32 s.
//
// The descriptor is embedded and keeps its resource loaded, so the particle records, constraint
// lists and index layers are read in place.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "phy/CCPS_Descriptor.h"
#include "phy/CEntityProxy.h"
#include "phy/IEntity.h"
#include "phy/TCollisionInfo.h"
#include "phy/col/BoundingVolume.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

class CGeom;
class CUniverse;
class CMaterialManager;

class CConstrainedParticleSystem final : public ISystemEntity {
 public:
  using V3 = GVec3<float>;
  using TPose = GPosQuat<float>;

  enum ECollisionMethod : s32 { kCDM_None = 0, kCDM_Discrete = 1, kCDM_Continuous = 2 };
  enum ECollisionGeometry : s32 {
    kCGT_Points = 0,
    kCGT_Segments = 1,
    kCGT_Triangles = 2,
    kCGT_Tetrahedrons = 3,
    kCGT_Hybrid = 4
  };
  // RecoverStretch's flags.
  enum EStretchFlags : u32 { kStretchPivot = 1, kStretchKeys = 2, kStretchRelax = 4 };

  static constexpr float kFixedDT = 0.03125f;
  static constexpr float kInvFixedDT = 32.0f;
  // ln 10000: the drag coefficient is the decade count of speed lost per second.
  static constexpr float kDragScale = 9.2103405f;

  // Tuning the system's own names stand for ("Wind", "W_Intensity", "W_Freq", "W_Dir",
  // "W_Oscilate"); nothing of the descriptor sets them.
  struct TWind {
    u8 mEnabled = 0;
    float mIntensity = 0.05f;
    float mFrequency = 0.5f;
    V3 mDirection{1.0f, 0.0f, 0.0f};
    u8 mOscillate = 0;
  };
  struct TFreezing {
    u8 mEnabled = 0;
    float mThreshold = 1e-4f;
    float mDelay = 2.0f;
  };

  // Reads the descriptor; null (nothing built) when it is refused or no memory is left. The
  // material manager resolves "mtl_name" (null: the module's). The universe adds the system.
  static CConstrainedParticleSystem* Create(CUniverse* universe, const resLock& descriptor,
                                            CMaterialManager* materials = nullptr);

  explicit CConstrainedParticleSystem(CUniverse* universe);
  ~CConstrainedParticleSystem() override;
  CConstrainedParticleSystem(const CConstrainedParticleSystem&) = delete;
  CConstrainedParticleSystem& operator=(const CConstrainedParticleSystem&) = delete;

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_CPS; }
  void GetEntity(phyEntity& out) override;
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return mEnabled != 0; }
  void SetGroup(CGroup* group) override { mGroup = group; }
  CGroup* GetGroup() const override { return mGroup; }
  const TCollisionInfo& GetCollisionInfo() const override { return mCollisionInfo; }
  TCollisionInfo& GetCollisionInfo() override { return mCollisionInfo; }
  // ISystemEntity
  s32 GetPriority() const override { return mPriority; }
  void AddExternal(TGeomExt* ext) override;
  void UpdateExternal(TGeomExt*) override {}
  void RemoveExternal(TGeomExt* ext) override;
  u32 GetBodiesVersion() const override { return mBodiesVersion; }
  const col::TBoundingVolume& GetVolume() override;
  void* GetBroadPhaseProxy() const override { return mUniverseProxy; }
  void SetBroadPhaseProxy(void* proxy) override { mUniverseProxy = proxy; }
  void SetGravity(const V3& gravity) override;
  void Step(float dt, const phyReportCollector&) override { (void)Update(dt); }
  u32 GetBodyGeomCount() const override { return 0; }
  CGeom* GetBodyGeom(u32) const override { return nullptr; }
  void Destroy() override;

  CEntityProxy<IEntity>* GetProxyObject() const { return mProxy; }
  CUniverse* GetUniverse() const { return mUniverse; }
  const CCPS_Descriptor& GetDescriptor() const { return mDescriptor; }
  void SetName(const qot::HashStringNS& name) { mName = name; }
  void SetUserData(void* data) { mUserData = data; }
  void SetEnabled(bool enabled);

  // Whole steps of the carried remainder plus dt; answers the time they cover.
  float Update(float dt);
  // One fixed step and its parts.
  void StepOnce();
  void Integrate();
  void Relax(V3* positions, s32 iterations, s32 mode);
  void RelaxAnchored(V3* positions, s32 iterations, float intensity);
  bool Collide(CGeom* geom);
  void ApplyCollisions();
  void UpdateFreezing();

  void ResetPose(const TPose& pose);
  void MovePivot(const TPose& pose);
  // count must be the number of key particles; any other count is refused.
  bool SetKeyParticles(const V3* positions, u32 count);
  void RecoverStretch(u32 flags, const TPose& pose);
  // False (nothing moved) for an index outside the particles.
  bool SetParticlePosition(s32 index, const V3& position);
  bool SetParticlePositions(const s32* indices, const V3* positions, u32 count);

  // Recomputes the display positions and answers them (num_particles entries).
  const V3* ComputeDisplayPositions();
  // One frame per bone (count must be at least num_bones); the first frame's orientation seeds the
  // walk. False when count is too small.
  bool GetBoneFrames(TPose* frames, u32 count);
  // Positions (and normals, when asked) of the num_vertices first display positions under the
  // transform; false when count is below num_vertices.
  bool GetVertices(const GMat3x4<float>& transform, V3* positions, V3* normals, u32 count);
  void GetBounds(V3& min, V3& max);

  // The ray-cast query's particle test: the particle nearest along the ray within radius of it
  // with 0 <= s <= maxDistance.
  bool RayTest(const V3& origin, const V3& direction, float maxDistance, float radius, float& distance,
               s32& element) const;

  s32 GetNumParticles() const { return mDescriptor.mNumParticles; }
  s32 GetNumKeyParticles() const { return mDescriptor.mNumKP; }
  s32 GetTopologyType() const { return mDescriptor.mTopologyType; }
  const V3* GetPositions() const { return mCurrent; }
  const V3* GetPreviousPositions() const { return mPrevious; }
  const V3* GetRestPositions() const { return mRest; }
  const TPose& GetPivot() const { return mPivotPQ; }
  float GetRemainder() const { return mRemainder; }
  float GetSimulatedTime() const { return mTime; }
  float GetDamping() const { return mDamping; }
  const V3& GetGravityStep() const { return mGravityStep; }
  float GetFreezeScale() const { return mFreezeScale; }
  bool IsFrozen() const { return mFrozen != 0; }
  u32 GetCollisionCount() const { return mCollisionList.size(); }
  CGeom* GetCollisionGeom(u32 i) const { return mCollisionList[i]; }
  const col::TProjectionData* GetProjectionData() const { return mProjection; }
  const col::TRayCollisionData* GetRayData() const { return mRayData; }
  u32 GetMaterialIndex() const { return mMaterialIndex; }

  // Tuning; none of it is read from the descriptor.
  TWind mWind;
  TFreezing mFreezing;
  s32 mAfterCollisionIterations = 1;
  u32 mMaterialIndex = 0;
  s32 mCDM = kCDM_None;
  s32 mCGT = kCGT_Points;

 private:
  bool Init(const resLock& descriptor, CMaterialManager* materials);
  void Moved();
  V3 Wind() const;
  // Set 0's largest (1 - L/r)^2; negative when there is no set 0 or no constraint in it.
  float MaxStretch(const V3* positions) const;
  bool SegmentCollide(CGeom* geom);

  void* mUserData = nullptr;
  CCPS_Descriptor mDescriptor;
  CUniverse* mUniverse;
  CGroup* mGroup = nullptr;
  u8 mEnabled = 1;
  s32 mPriority = 0;
  u32 mBodiesVersion = 0;
  V3 mGravity;
  float mTotalMass = 0.0f;
  float mAirDrag = 0.0f;
  float mRigidity = 0.0f;
  float mParticleRadius = 0.0f;
  V3 mGravityStep;
  float mDamping = 0.0f;
  s32 mSetCount = 0;
  float* mIntensities = nullptr;
  s32 mRelaxIterations = 0;
  s32 mCollisionPasses = 0;
  float mFreezeScale = 1.0f;
  float mStillTime = 0.0f;
  TPose mPivotPQ;
  V3* mBlock = nullptr;
  V3* mPrevious = nullptr;
  V3* mCurrent = nullptr;
  V3* mRest = nullptr;
  V3* mDisplay = nullptr;
  V3* mDisplacement = nullptr;
  col::TProjectionData* mProjection = nullptr;
  col::TRayCollisionData* mRayData = nullptr;
  u8 mFrozen = 0;
  u8 mCollidedThisPass = 0;
  float mTime = 0.0f;
  float mRemainder = 0.0f;
  TCollisionInfo mCollisionInfo;
  dtl::vector<CGeom*> mCollisionList;
  V3 mBoundsMin;
  V3 mBoundsMax;
  u8 mBoundsDirty = 1;
  col::TBoundingVolume mVolume = col::TBoundingVolume::OfKind(col::EVolumeKind_Box);
  void* mUniverseProxy = nullptr;
  CEntityProxy<IEntity>* mProxy = nullptr;
  qot::HashStringNS mName;
};

// The particle system behind an entity, null for any other.
CConstrainedParticleSystem* AsCPS(IEntity* entity);

}  // namespace qoz::phy

#pragma once
// qoz::phy::CIntersectionQuery: the object behind phyIntersectionQuery. It keeps a pair table of its
// own, so a query never disturbs its universe's pairs, and three geometries of its own (a sphere, a
// capsule and a box) that belong to no universe and have no owner.
#include "phy/CEntityProxy.h"
#include "phy/CGeom.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/bp/IBroadPhase.h"
#include "phy/phyIntersectionReport.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

class CUniverse;

class CIntersectionQuery : public dtl::CRefCount {
 public:
  // Null when no memory is left.
  static CIntersectionQuery* Create(u16 pairCapacity);
  explicit CIntersectionQuery(u16 pairCapacity);
  ~CIntersectionQuery() override;

  // Algorithms of the run: the broad-phase collection; answers the candidate pair count.
  s32 Run(CUniverse* universe, void* context, CGeom* geom, float dt, float tolerance, float tolerance2);
  // The capsule's setup, then a run with dt 0.
  s32 RunCapsule(CUniverse* universe, void* context, const GPosQuat<float>& pose, float radius, float height,
                 std::uintptr_t owner, u32 cls, u32 filter, u32 response);

  bool First(phyIntersectionReport& report);
  bool Next(phyIntersectionReport& report);

  u32 GetRunCount() const { return mRuns; }
  u32 GetPairCount() const { return mPairs ? mPairs->GetPairs().GetCount() : 0u; }
  CGeom& GetSphere() { return mSphere; }
  CGeom& GetCapsule() { return mCapsule; }
  CGeom& GetBox() { return mBox; }
  // False when a query geometry could not get its handle proxy.
  bool IsComplete() const;

 private:
  // The report of one candidate pair; false when the pair does not touch.
  bool MakeReport(const bp::TPair& pair, phyIntersectionReport& report);
  bool ContinuousReport(CGeom* a, CGeom* b, phyIntersectionReport& report);
  bool DiscreteReport(CGeom* a, CGeom* b, phyIntersectionReport& report);
  // The pairs name members of the universe they were found in: they are walked only while it is
  // there and has lost no member since.
  bool PairsStillValid() const;
  u32 BodiesVersionSum(CUniverse* universe) const;
  bool Walk(phyIntersectionReport& report);

  void* mContext = nullptr;
  bp::TPairTable* mPairs = nullptr;
  // The walk: the pool being walked (null when none) and the handle of the next pair.
  bp::TPairTable::TPool* mCursorPool = nullptr;
  u16 mCursor = 0xFFFF;
  float mDt = 0.0f;
  float mTolerance = 0.001f;
  float mTolerance2 = 0.1f;
  // What stands for the query geometry in the broad phases' single test.
  bp::TProxyHeader mQueryProxy{nullptr, 2, 0, nullptr};
  CGeomSphere mSphere;
  CGeomCapsule mCapsule;
  CGeomBox mBox;
  u32 mRuns = 0;

  // The run's universe (a counted reference, so a query kept past it sees it gone), its removal
  // count and its systems' body versions at the run, and the geometry queried (counted likewise).
  CEntityProxy<IEntity>* mUniverse = nullptr;
  u32 mRemovals = 0;
  u32 mBodiesVersions = 0;
  CEntityProxy<IEntity>* mGeom = nullptr;
  // The continuous test's ground candidates.
  dtl::vector<u16> mTriangles;
};

}  // namespace qoz::phy

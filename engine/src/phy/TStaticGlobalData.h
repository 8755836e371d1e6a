#pragma once
// qoz::phy::TStaticGlobalData: the module's scratch storage, created by Init and shared by every
// collision routine, plus the one pool every member's discards list comes from.
//
// The vectors start empty; each user clears and fills one within a single call, so nothing in them
// survives from one call to the next, and their storage is reused from call to call.
#include "numeric/GVec.h"
#include "phy/GDiscards.h"
#include "phy/GDynamicIterablePool.h"
#include "phy/col/CFeatures_ConvexVsGlobalSubMesh.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {

using TDiscardsPool = GDynamicIterablePool<GDiscards<8>, 5>;

struct TStaticGlobalData {
  dtl::vector<u16> mShorts0;
  dtl::vector<u16> mShorts1;
  // The per-triangle witnesses of the shape-against-mesh tests, before and after filtering.
  dtl::vector<col::TContactWitness> mWitnesses0;
  dtl::vector<col::TContactWitness> mWitnesses1;
  dtl::vector<col::TContactWitness> mWitnesses2;
  dtl::vector<u32> mWords0;
  dtl::vector<u32> mWords1;
  dtl::vector<u16> mShorts2;
  dtl::vector<u16> mShorts3;
  col::CFeatures_ConvexVsGlobalSubMesh mConvexVsMesh;
  dtl::vector<u16> mShorts4;
  dtl::vector<u16> mShorts5;
  TDiscardsPool mDiscards{32};
  dtl::vector<GVec3<float>> mPoints;
};

}  // namespace qoz::phy

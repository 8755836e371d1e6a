// Fuzzes the physics scene loader from resource bytes: whatever a group loads from the "Scene"
// tree (geometries, particle systems, rigid systems with bodies and joints) is stepped, walked,
// ray-cast and destroyed with its group, then with its universe.
#include <cstddef>
#include <cstdint>

#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyGroup.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"
#include "res/resLock.h"

using namespace qoz;
using V = GVec3<float>;

namespace {

bool Started() {
  static const bool started = [] {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    return phy::Init(nullptr);
  }();
  return started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20) || !Started()) return 0;
  res::CRes loaded;
  qot::CMemInputStream in(data, u32(size));
  res::IOReader reader;
  if (!reader.Load(&in, loaded)) return 0;
  {
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 1024;
    phyUniverse universe = phyAPI::CreateUniverse(d);
    phyGroup group = universe.CreateGroup("fuzz");
    const u32 count = group.Load(resLock(&loaded).GetRef(), phy::kLoadAll);
    phyEntity entity;
    u32 walked = 0;
    for (bool more = group.GetFirstEntity(entity); more && walked <= count; more = group.GetNextEntity(entity)) {
      (void)entity.GetName();
      ++walked;
    }
    for (int i = 0; i < 3; ++i) universe.Update(1.0f / 30.0f, phyReportCollector());
    phyRayCastQuery query = phyRayCastQuery::Create(64);
    universe.StartRayCast(query, 3, V(-50, 0, 1), V(1, 0, 0), 100, 0.1f, 0, ~std::uintptr_t(0), ~0u, ~0u);
    phyRayCastHit hit;
    query.FindClosest(hit);
    group.Destroy();
    universe.Update(1.0f / 30.0f, phyReportCollector());
    universe.Destroy();
  }
  return 0;
}

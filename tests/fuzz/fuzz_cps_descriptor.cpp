// Fuzzes the particle-system descriptor reader from resource bytes: whatever it accepts becomes a
// system in a universe, which is stepped, collided against a sphere and the ground plane, moved,
// ray-cast and asked for its bones and vertices, all following the indices Load checked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "phy/CConstrainedParticleSystem.h"
#include "phy/CMaterialManager.h"
#include "phy/CUniverse.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "phy/phyCPS.h"
#include "phy/phyRayCastQuery.h"
#include "phy/phyReportCollector.h"
#include "phy/phyUniverse.h"
#include "qot/mem/memory.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"

using namespace qoz;
using V = GVec3<float>;
using TPose = GPosQuat<float>;

namespace {

phyUniverse& World() {
  static phyUniverse universe = [] {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    phy::Init(nullptr);
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 16;
    phyUniverse u = phyAPI::CreateUniverse(d);
    const TPose none(V(), numeric::TQuaternion<float>::Identity());
    u.CreateSphere(0.5f, TPose(V(0, 0, -0.5f), numeric::TQuaternion<float>::Identity()), none, 0);
    u.CreatePlane(V(0, 0, -2), V(0, 0, 1), 1);
    return u;
  }();
  return universe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  phyUniverse& world = World();
  res::CRes loaded;
  qot::CMemInputStream in(data, u32(size));
  res::IOReader reader;
  if (!reader.Load(&in, loaded)) return 0;
  {
    // The reader alone, with a material table of its own.
    phy::CMaterialManager materials;
    phy::CCPS_Descriptor descriptor;
    descriptor.Load(resLock(&loaded), &materials);
  }
  phy::ISystemEntity* entity = world.GetUniverse()->CreateCPS(resLock(&loaded));
  phy::CConstrainedParticleSystem* system = phy::AsCPS(entity);
  if (!system) return 0;
  phyCPS handle(system->GetProxyObject());
  for (int i = 0; i < 3; ++i) world.Update(0.05f, phyReportCollector());
  handle.SetPivot(TPose(V(3, 0, 0), numeric::TQuaternion<float>::Identity()));
  std::vector<V> keys(size_t(handle.GetNumKeyParticles()), V(0, 0, 1));
  handle.SetKeyParticles(keys.data(), u32(keys.size()));
  handle.SetParticlePosition(handle.GetNumParticles() - 1, V(0, 0, 0));
  world.Update(0.05f, phyReportCollector());

  phyRayCastQuery query = phyRayCastQuery::Create(100);
  world.StartRayCast(query, 3, V(-10, 0, 0), V(1, 0, 0), 20, 0.1f, 0, ~std::uintptr_t(0), ~0u, ~0u);
  phyRayCastHit hit;
  query.FindClosest(hit);

  std::vector<TPose> frames(size_t(handle.GetNumBones()) + 1);
  handle.GetBoneFrames(frames.data(), u32(frames.size()));
  for (s32 i = -1; i <= handle.GetNumBones(); ++i) (void)handle.GetBoneId(i);
  std::vector<V> positions(size_t(handle.GetNumVertices()) + 1), normals(positions.size());
  handle.GetVertices(GMat3x4<float>::Identity(), positions.data(), normals.data(), u32(positions.size()));
  V lo, hi;
  handle.GetBounds(lo, hi);
  handle.Destroy();
  return 0;
}

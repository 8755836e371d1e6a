// Physics resources from arbitrary bytes (binary or text form) loaded into an object's physics
// bindings: the entities of every kind, the binding descriptions read against the object's nodes
// (a node for the entity names the seeds use and a chain of three), then ticks, scaling and a sync.
#include <cstdint>

#include "FuzzGfxStart.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "phy/PhyModule.h"
#include "phy/phyAPI.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"
#include "res/ResFile.h"

using namespace qoz;

namespace {

fuzz::COneFileSystem gFiles;

phyUniverse& World() {
  static phyUniverse universe = [] {
    phyUniverse u;
    if (!fuzz::StartGfxWithoutGpu(gFiles) || !phy::Init(nullptr)) return u;
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    u = phyAPI::CreateUniverse(d);
    u.SetGravity(GVec3<float>(0, 0, -10));
    return u;
  }();
  return universe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  phyUniverse& world = World();
  if (!world.IsValid() || size > (1u << 20)) return 0;
  res::CRes loaded;
  {
    qot::CMemInputStream in(data, u32(size));
    res::IOReader reader;
    if (!reader.Load(&in, loaded)) {
      qot::CMemInputStream text(data, u32(size));
      loaded.Clear();
      if (!res::ParseTextToRes(&text, loaded)) return 0;
    }
  }
  using HS = qot::HashStringNS;
  dtl::CRefPtr<gfx::CScnObj> crate(gfx::CWorld::CreateObject(HS("crate"), HS("crate"), nullptr));
  if (!crate) return 0;
  for (const char* name : {"lid", "bone0", "bone1", "bone3"}) gfx::CWorld::CreateObject(HS(name), HS(name), crate.get());
  {
    const dtl::CRefPtr<gfx::CPhysicsBindings> bindings(crate->GetPhysicsBindings());
    bindings->SetUniverse(world, false);
    bindings->SetOptions(true, true, true);
    bindings->Load(resLock(&loaded), 31);
    bindings->CreateBindings(31, 3);
    for (s32 ms : {16, 16, 100}) crate->Update(ms);
    bindings->SetScale(2.0f);
    bindings->SetScale(1.0f);
    bindings->Sync();
  }
  crate->Reset();
  return 0;
}

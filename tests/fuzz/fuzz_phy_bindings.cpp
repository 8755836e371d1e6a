// Physics resources from arbitrary bytes (binary or text form) loaded into an object's physics
// bindings: the entities of every kind, the binding descriptions read against the object's nodes
// (a node for the entity names the seeds use and a chain of three, and a skinned mesh visual "cape"
// on the node "lid" whose physics table reaches past a small surface, for cloth bindings), then
// ticks, scaling and a sync.
#include <cstdint>

#include "FuzzGalStubs.h"
#include "FuzzGfxStart.h"
#include "gal/CGeometry.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisual.h"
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
    // Vertex buffers upload to stand-ins, so a cloth's mesh unlocks and locks again as on a device.
    using gal::gles20::gGL;
    gGL.glGenBuffers = &fuzzgal::GenNames;
    gGL.glBindBuffer = &fuzzgal::Bind;
    gGL.glBufferData = &fuzzgal::BufferData;
    gGL.glDeleteBuffers = &fuzzgal::Delete;
    gGL.glGetError = &fuzzgal::NoError;
    phy::TUniverseDescriptor d;
    d.mMaxGeoms = 64;
    u = phyAPI::CreateUniverse(d);
    u.SetGravity(GVec3<float>(0, 0, -10));
    return u;
  }();
  return universe;
}

// Four vertices along x on "lid" (bone index 0, weight 1), the last one on bone 9, which the mesh
// does not have; physics table 0, 1, 2, 40.
constexpr const char kCapeMesh[] =
    "{ .VertexFormat 770 .Subsets [ { .MtlID cape .RangeIdx [ 0 6 ] .RangeVtx [ 0 4 ] } ]"
    "  .Indices [!2 000001000200010002000300 ]"
    "  .Vertices [!32 "
    "000000000000000000000000000000000000803f000000000000000000000000"
    "0000803e0000000000000000000000000000803f000000000000000000000000"
    "0000003f0000000000000000000000000000803f000000000000000000000000"
    "0000403f0000000000000000090000000000803f000000000000000000000000 ]"
    "  .Skl { .lid { .XForm [ 1 0 0 0  0 1 0 0  0 0 1 0 ] } }"
    "  .PhysicsInfo { .MapF2O [!4 00000000010000000200000028000000 ] } }";

// The crate's visual "cape" drawing the mesh; the description stays in `doc` while it loads.
void AddCape(gfx::CScnObj& crate, res::CRes& doc) {
  qot::CMemInputStream in(kCapeMesh, u32(sizeof kCapeMesh - 1));
  if (!res::ParseTextToRes(&in, doc)) return;
  gal::CGeometry::TDescription description;
  description.mRoot = resLock(&doc);
  const gal::CGeometry::TRef geometry = gal::CGeometry::Create(
      qot::HashStringNS("fuzz_cape"), gal::TResourceLoader(&gal::CGeometry::DescriptionLoader), dtl::any(description), false);
  gfx::CManager* manager = gfx::CManager::Get();
  if (!geometry || !geometry->Load() || !manager) return;
  gfx::CVisual::TRef visual = manager->CreateVisual(resRef(), qot::HashStringNS());
  if (!visual) return;
  visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
  visual->SetGeometryResource(geometry);
  crate.AddVisual(qot::HashStringNS("cape"), visual, 0xFFFFFFFFu);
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
  res::CRes mesh;
  AddCape(*crate, mesh);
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
  fuzzgal::EndInput();
  return 0;
}

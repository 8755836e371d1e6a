// Scene files of 8,000 and 32,000 entries in one section ("Groups", "Anims" or "Cameras"): one load
// (everything read at once) and two unloads by the same file (the second finds nothing left), as a
// level that is entered and left does. The time per entry must stay about the same at both sizes:
// loading and unloading are linear in the entries. No GPU: the scene graph runs without a device.
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "anm/AnmModule.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/Handles.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/ResModule.h"

namespace {
using namespace qoz;

const char* const kSections[] = {"Groups", "Anims", "Cameras"};
// An entry of each section, written in place.
const char* const kEntries[] = {"{ .File @\"bench/empty.grp\" .Layer 1 }", "{ .Flags { .Speed 2 .Loop 1 } }",
                                "{ .Fov 1.2 .Near 0.5 .Far 300 }"};

std::string gFolder;
bool gReady = false;

void SetUp() {
  CreatePropHolder();
  res::GetModule();
  anm::GetModule();
  qot::LoadModules("res anm");
  gFolder = bench::MakeScratchFolder("scene_file");
  auto* files = new qot::io::CStdFileSystem(qot::io::CPath::Normalize(gFolder.c_str()));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("bench"), 10, files);
  gReady = gfx::CAPI::Create(nullptr, qot::GetResManager());
}
const bench::TSetUp kSetUp(&SetUp);

// The file of one section with that many entries; its id.
resFileId WriteScene(u32 section, u32 entries) {
  char name[64];
  std::snprintf(name, sizeof name, "s%u_%u.scn", section, entries);
  std::ofstream(gFolder + "empty.grp") << "{ .Scene { } }\n";
  std::ofstream out(gFolder + name);
  out << "{ ." << kSections[section] << " {\n";
  for (u32 i = 0; i < entries; ++i) out << "  .e" << i << " " << kEntries[section] << "\n";
  out << "} }\n";
  return resFileId((std::string("bench/") + name).c_str());
}

void BM_SceneFile(benchmark::State& state) {
  const u32 section = u32(state.range(0));
  const u32 entries = u32(state.range(1));
  if (!gReady) {
    state.SkipWithError("the scene graph did not start");
    return;
  }
  const resFileId file = WriteScene(section, entries);
  gfxScene scene = gfx::CAPI::GetWorld().CreateScene(qot::HashStringNS("bench"));
  // The first load parses the file; the timed ones find it in the resource manager, as a level
  // entered again does.
  scene.Load(file, 0, true);
  scene.Unload(file);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Load(file, 0, true));
    scene.Unload(file);
    scene.Unload(file);
  }
  const u32 left = scene.GetGroupCount() + scene.Get()->GetAnimCount() + scene.Get()->GetCameraCount();
  if (left != 0) state.SkipWithError("the unloads left entries behind");
  scene.Get()->Clear();
  state.SetLabel(kSections[section]);
  state.counters["ns/entry"] =
      benchmark::Counter(double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneFile)
    ->ArgsProduct({{0, 1, 2}, {8000, 32000}})
    ->ArgNames({"section", "entries"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Scene files from arbitrary bytes (binary or text form), loaded into a scene in every load mode as
// a level's scene file would be, reloaded over themselves, unloaded by file and updated. The same
// bytes serve every file name, so groups, cameras and other dictionaries given as file ids name a
// file that exists (the scene itself included).
#include <cstdint>

#include "gfx/api/Handles.h"
#include "FuzzGfxStart.h"

using namespace qoz;

namespace {

fuzz::COneFileSystem gFiles;

bool Start() { return fuzz::StartGfxWithoutGpu(gFiles); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  {
    gfxScene scene = gfx::CAPI::GetWorld().CreateScene(qot::HashStringNS("fuzz"));
    const resFileId file("mem/fz.scn");
    for (int mode = 0; mode <= 3; ++mode) {
      scene.Load(file, mode, mode & 1);
      scene.Update(16);
    }
    scene.Load(file, 0, true);  // the same file again: the previous version is compared
    scene.Unload(file);
    scene.Load(resFileId("mem/other.scn"), 1, false);
    scene.Update(0);
    scene.Unload(resFileId());
    scene.Get()->Clear();
    // The world holds every scene it made: one left there each input piles up, and an input whose
    // allocations outlive it makes libFuzzer scan the whole heap for leaks.
    gfx::CAPI::GetWorld().DestroyScene(scene);
  }
  fuzz::ReleaseResources();
  return 0;
}

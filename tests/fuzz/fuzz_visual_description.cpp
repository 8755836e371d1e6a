// Visual descriptions from arbitrary bytes (binary or text form): the materials list with its
// material descriptions and the standard visual's mesh description, read into a visual as the node
// readers would, then written back as the tools would. The same bytes serve every file name, so
// shaders, textures and meshes given as file ids name a file that exists.
#include <cstdint>

#include "gfx/api/CManager.h"
#include "gfx/api/CVisualStd.h"
#include "gfx/desc/MaterialDesc.h"
#include "gfx/desc/StdVisualDesc.h"
#include "res/EditRes.h"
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
  gfx::CManager* manager = gfx::CManager::Get();
  if (!manager) return 0;
  {
    const resRef root = manager->LoadResource(resFileId("mem/fz.vis"));
    gfx::CVisual::TRef visual = manager->CreateVisual(root, qot::HashStringNS("visStd"));
    if (visual) {
      res::EditRes edit;
      res::CEditResRef dict = edit.Root();
      dict.SetType(res::TYPE_DICT);
      gfx::SaveVisualHeader(*visual, dict);
      gfx::SaveStdVisualDesc(static_cast<const gfx::CVisualStd&>(*visual), dict);
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}

// Scene files from arbitrary bytes (binary or text form), loaded into a scene in every load mode as
// a level's scene file would be, reloaded over themselves, unloaded by file and updated. The same
// bytes serve every file name, so groups, cameras and other dictionaries given as file ids name a
// file that exists (the scene itself included).
#include <cstdint>

#include "anm/AnmModule.h"
#include "gfx/GfxModule.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/Handles.h"
#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CResManager.h"
#include "res/ResModule.h"

using namespace qoz;

namespace {

class COneFileSystem : public qot::io::IFileSystem {
 public:
  const uint8_t* data = nullptr;
  u32 size = 0;
  u32 serial = 0;

  qot::IInputStream* OpenRead(const qot::io::CFileId&) override { return new qot::CMemInputStream(data, size); }
  bool CloseRead(qot::IInputStream* s) override {
    delete static_cast<qot::CMemInputStream*>(s);
    return true;
  }
  qot::IOutputStream* OpenWrite(const qot::io::CFileId&, int) override { return nullptr; }
  bool CloseWrite(qot::IOutputStream*) override { return false; }
  bool Delete(const qot::io::CFileId&) override { return false; }
  bool Exists(const qot::io::CFileId&) override { return true; }
  // Each input its own digest, so the resource cache never answers with the previous input.
  bool GetFileHash(const qot::io::CFileId&, qot::THashValue<4>* out) override {
    qot::MD5 md5;
    md5.Init();
    md5.Update(&serial, sizeof serial);
    md5.Update(data, size);
    md5.Final(*out);
    return true;
  }
  bool GetFileDate(const qot::io::CFileId&, qot::TDateTime*) override { return false; }
  bool GetFileSize(const qot::io::CFileId&, u32* out) override {
    *out = size;
    return true;
  }
  bool GetStoredSize(const qot::io::CFileId& id, u32* out) override { return GetFileSize(id, out); }
  bool ListFolder(const qot::io::CPath&, qot::io::TFileNameSet&, qot::io::TPathSet&) override { return false; }
  bool Flush() override { return true; }
  bool Suspend() override { return true; }
  void Resume(qot::io::TFileChangeList*) override {}
  bool IsReadOnly() override { return true; }
  bool WriteFileData(const qot::io::CFileId&, const void*, u32, u32, qot::THashValue<4>*, bool) override {
    return false;
  }
  bool ReadFileData(const qot::io::CFileId&, void**, u32*, bool*) override { return false; }
};

COneFileSystem gFiles;

bool Start() {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  res::GetModule();
  anm::GetModule();
  qot::LoadModules("res anm");
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &gFiles);
  // No GPU here: the scene graph runs without a render API, as it does when no device starts.
  return gfx::CAPI::Create(nullptr, qot::GetResManager());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.data = data;
  gFiles.size = u32(size);
  ++gFiles.serial;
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
  }
  res::CResManager* manager = qot::GetResManager();
  if (manager)
    while (manager->ReleaseUnused(-1) != 0) {
    }
  return 0;
}

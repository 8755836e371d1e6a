// The profile save is read back from the save folder, where anything may have been written: the
// bytes as the file and as its backup, deciphered or plain, checked for the device identity, and
// handed to a key-value provider and a provider that refuses, each on its own.
#include <cstdint>

#include "FuzzResRuntime.h"
#include "gut/GuiServices.h"
#include "res/CRes.h"

using namespace qoz;

namespace {
fuzz::COneFileSystem gFiles;

struct TRefusing : gui::IGameDataProvider {
  qot::HashStringNS GetName() override { return qot::HashStringNS("Refusing"); }
  bool IsPersistent() override { return true; }
  bool Load(const resLock& dictionary) override { return dictionary.GetSize() == 1; }
};

bool Start() { return fuzz::StartResources(gFiles); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  gui::CGameDataManager manager;
  // The sample configuration's keys, so the seeds written by the program decipher.
  manager.SetCryptKeys("qzSample", "sample body key of the quillbrawler");
  gui::CKeyValueProvider settings(qot::HashStringNS("GlobalSettings"), true);
  TRefusing refusing;
  manager.RegisterProvider(&refusing);
  manager.RegisterProvider(&settings);
  manager.Load(qot::io::CFileId("mem/profile"), 0);
  res::CRes out;
  manager.LoadFile(qot::io::CFileId("mem/profile"), 1, out);
  settings.GetInt(qot::HashStringNS("launch_count"));
  manager.UnregisterProvider(&settings);
  manager.UnregisterProvider(&refusing);
  return 0;
}

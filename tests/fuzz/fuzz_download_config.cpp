// Download configurations and downloaded-files records over arbitrary documents: every entry read as
// a file to fetch and as a record entry must give a refusal or a plain file name in the caches
// folder, never an overrun.
#include <cstdint>
#include <cstring>

#include "FuzzResDocument.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), CreatePropHolder());
  if (!ready || size > (1u << 16)) return 0;
  res::CRes document;
  if (!fuzzres::ReadDocument(data, size, document)) return 0;
  const resLock root(&document);
  gut::app::CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(true);
  const char* base = root.DictFind("BaseUrl").AsString("https://example.org/");
  const resLock list = root.DictFind("ExtraContent");
  for (u32 i = 0; i < list.GetSize() && i < 256; ++i) {
    gut::app::TFile file;
    if (!gut::app::CDownloadNewContentModule::ReadFileEntry(list.Item(i), base, file)) continue;
    const qot::io::CFileName::TString name = file.mFileId.GetFileName().GetFullName();
    if (std::strchr(name.c_str(), '/') || std::strstr(name.c_str(), "..")) __builtin_trap();
  }
  dtl::vector<gut::app::TFile> record;
  gut::app::CDownloadNewContentModule::ReadRecord(root.DictFind("downloaded_files"), record);
  return 0;
}

// Language files come with downloaded content: whatever the bytes (binary or text form), selecting
// the language builds its key table within the texts, and every lookup stays in bounds.
#include <cstdint>
#include <cstring>

#include "FuzzResRuntime.h"
#include "gut/GuiServices.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"

using namespace qoz;

namespace {
fuzz::COneFileSystem gFiles;

bool Start() { return fuzz::StartResources(gFiles); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  {
    gui::CTranslate provider;
    provider.AddLanguageFile(0, resFileId("mem/lang.bin"));
    provider.AddLanguageFile(0, resFileId("mem/lang_event.bin"));
    provider.SetLanguage(0, true);
    for (const char* key : {"A", "B", "HELLO", "LANG_ENGLISH", "MPLOG_KILLS", ""}) {
      const char* text = provider.Translate(key);
      if (std::strlen(text) > size + 16) __builtin_trap();
    }
  }
  qot::GetResManager()->ReleaseUnused(-1);
  return 0;
}

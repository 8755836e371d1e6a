#include "qot/io/AskSaveFileName.h"

namespace qoz::qot::io {
namespace {
TSaveFileNameAsker gAsker = nullptr;
}  // namespace

bool AskSaveFileName(CFileId& file, const char* filter, const char* folder) {
  if (gAsker) return gAsker(file, filter, folder);
  return !file.GetFileName().IsEmpty();
}

void SetSaveFileNameAsker(TSaveFileNameAsker asker) { gAsker = asker; }

}  // namespace qoz::qot::io

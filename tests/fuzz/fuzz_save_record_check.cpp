// A save file as the device's storage gives it back, damaged in any way: read through the store with
// the keys and without, the record's check decides. Whatever is accepted verifies as the store said,
// a copy of it alike, and sealed again it holds its check; a refused copy hands out nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzResRuntime.h"
#include "gut/CSaveRecordCheck.h"
#include "gut/CSaveStore.h"
#include "res/CRes.h"

namespace {
using namespace qoz;
fuzz::COneFileSystem gFiles;
const char* const kKey = "quillbrawler-sample-body-key";
const char* const kPrefix = "quillbrawler-sample-header-key";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzz::StartResources(gFiles);
  if (!started) return 0;
  if (size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  const qot::io::CFileId file("mem/profile.dat");
  for (const bool keyed : {true, false}) {
    const char* key = keyed ? kKey : "";
    const char* prefix = keyed ? kPrefix : "";
    res::CRes record;
    const gut::CSaveStore::ECopy copy = gut::CSaveStore::ReadCopy(file, record, key, prefix);
    if (!gut::CSaveStore::IsUsable(copy)) {
      if (record.GetCellCount() != 0) abort();  // a refused copy hands out nothing
      continue;
    }
    const gut::CSaveRecordCheck::EResult check = gut::CSaveRecordCheck::Verify(record);
    if ((copy == gut::CSaveStore::kCopyGood) != (check == gut::CSaveRecordCheck::kGood)) abort();
    if (copy == gut::CSaveStore::kCopyUnchecked && check != gut::CSaveRecordCheck::kAbsent) abort();
    // A copy of what was read verifies alike, and one sealed again holds its check (when the check's
    // key is whole: a damaged one is no place to write a check).
    res::CRes copyOf(record);
    if (gut::CSaveRecordCheck::Verify(copyOf) != check) abort();
    if (check == gut::CSaveRecordCheck::kGood && !gut::CSaveRecordCheck::Find(copyOf)) abort();
    if (gut::CSaveRecordCheck::Find(copyOf) &&
        (!gut::CSaveRecordCheck::Seal(copyOf) || gut::CSaveRecordCheck::Verify(copyOf) != gut::CSaveRecordCheck::kGood))
      abort();
  }
  return 0;
}

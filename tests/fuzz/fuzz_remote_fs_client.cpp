// What a file server sends a remote file system, read in each state a reply can come in: the
// greeting, replies, change messages, failures and words it does not know. Nothing it holds grows
// past its bounds and a damaged message never reaches the file-change listeners half read.
#include <cstdint>
#include <memory>

#include "qot/io/CFileSystem.h"
#include "qot/io/CRemoteFileSystem.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const bool ready = [] {
    qot::CHStrMgr::Init();
    CFileSystem::Instance();
    return true;
  }();
  (void)ready;
  CRemoteFileSystem::TSettings settings;
  settings.mMaxListingBytes = 1 << 16;
  settings.mMaxChangeBytes = 1 << 14;
  // The first byte picks the state the bytes arrive in.
  std::unique_ptr<CRemoteFileSystem> fs(CRemoteFileSystem::CreateUnconnected(settings, 2 + data[0] % 4));
  const size_t piece = size_t(data[0] / 4 % 7) + 1;
  for (size_t at = 1; at < size; at += piece) fs->TakeBytes(data + at, u32(at + piece <= size ? piece : size - at));
  u32 listed = fs->GetListedFileCount();
  (void)listed;
  return 0;
}

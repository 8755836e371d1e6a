// The "Community" section of the application's configuration, which a content download can replace:
// "MaxCommunities" and the "List" walked as the community module walks it, whatever their shapes.
#include <cstddef>
#include <cstdint>

#include "FuzzResDocument.h"
#include "com/module/CCommunityModule.h"
#include "qot/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (qoz::qot::CHStrMgr::Init(), true);
  (void)started;
  qoz::res::CRes doc;
  if (!fuzzres::ReadDocument(data, size, doc)) return 0;
  const qoz::resLock root(&doc);
  qoz::dtl::vector<qoz::gut::CCommunityModule::TConfigEntry> entries;
  qoz::gut::CCommunityModule::ReadCommunityList(root, entries);
  qoz::gut::CCommunityModule::ReadCommunityList(root.DictFind("Community"), entries);
  // At most one community per list entry.
  if (entries.size() > root.DictFind("Community").DictFind("List").GetSize()) __builtin_trap();
  return 0;
}

// The Game Center layer's reader of the game service's answers: the answer's bytes (a text
// document is turned into the binary tree it describes first), then every bounded array walk the
// back end makes over it, and the progress records it writes from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzOneFileSystem.h"
#include "FuzzResRuntime.h"
#include "com/gcenter/CAchievementMgr_GCenter.h"
#include "com/gcenter/CGameKit.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"
#include "res/ParseText.h"

namespace {
using namespace qoz;

fuzz::COneFileSystem gFiles;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzz::StartResources(gFiles);
  if (!started) abort();
  qot::CDynamicMemOutputStream binary;
  {
    qot::CMemInputStream in(data, u32(size));
    res::EditRes tree;
    res::CRes parsed;
    res::IOWriter writer;
    if (res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, parsed) &&
        writer.Save(&binary, parsed, res::ECompressionType::NONE)) {
      data = binary.mData;
      size = binary.mSize;
    }
  }
  res::CRes tree;
  if (!com::ReadGameKitAnswer(data, u32(size), tree)) return 0;
  const resLock answer(&tree);
  (void)answer.DictFind("Error").AsInt(0);
  for (const char* key : {"Players", "Descriptions", "Achievements", "Scores", "Friends", "Categories", "Titles"}) {
    const u32 n = com::GameKitArraySize(answer, key);
    if (n > com::CGameKit::kMaxArray) abort();
    for (u32 i = 0; i < n; ++i) {
      const resLock item = com::GameKitArrayItem(answer, key, i);
      (void)item.DictFind("PlayerId").AsString("");
      (void)item.DictFind("Value").AsString("");
      (void)item.AsString("");
    }
    if (com::GameKitArrayItem(answer, key, n).IsValid()) abort();
  }
  // The progress records as the achievements service writes them.
  res::EditRes out;
  const auto records = out.GetRoot().AddPair(qot::HashStringNS("Achievements"), res::TYPE_ARRAY);
  if (records.ok) (void)com::AddProgressFromAnswer(answer, records.value);
  return 0;
}

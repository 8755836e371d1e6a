// The leaderboard tables' definitions come with a layout, which may come by content download:
// whatever a document holds, read as each of its cells' table definitions, gives at most the
// provider's bound of tables, each with at most its bound of rows, a title within its bound and a
// filter of the ones there are; the control's "Columns" reader is bounded the same way.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/providers/CLBProvider.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/resLock.h"

using namespace qoz;
using qoz::social::providers::CLBProvider;

namespace {

void Check(const resLock& definitions) {
  CLBProvider provider;
  u32 count = 0;
  provider.Load(definitions, count);
  if (count > CLBProvider::kMaxTables || count != provider.GetTableCount()) abort();
  for (u32 i = 0; i < count; ++i) {
    const CLBProvider::TLeaderboard* table = provider.GetTable(i);
    if (table->mMaxUsers > CLBProvider::kMaxRows || table->mTitle.size() > CLBProvider::kMaxTitle) abort();
    if (table->mPeriod < 0 || table->mPeriod > 2 || table->mScope < 0 || table->mScope > 1) abort();
    if (table->mState != CLBProvider::kDefined) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  Check(root);
  for (u32 i = 0; root.GetType() == res::TYPE_DICT && i < root.GetSize() && i < 64; ++i) {
    const resLock cell = root.DictVal(i);
    Check(cell);
    for (u32 k = 0; cell.GetType() == res::TYPE_DICT && k < cell.GetSize() && k < 64; ++k) Check(cell.DictVal(k));
  }
  return 0;
}

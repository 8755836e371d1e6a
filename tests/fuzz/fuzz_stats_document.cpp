// Stats documents come from data files, downloaded content and the profile save: whatever a document
// holds (a binary resource or its text form), loading it into a stats table, applying and removing
// the table as a modifier and saving it must stay within bounds and give back what it read. The
// duration format, which also comes from data, and the word filter, which checks typed names, are fed
// the same bytes.
#include <cstdint>
#include <cstdlib>

#include "FuzzResDocument.h"
#include "Data/CDirtyWordsChecker.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

namespace {


class CAnyFont : public IFontGlyphs {
 public:
  bool HasGlyph(u32 code) const override { return code != 63; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sIds = (InitStatIds(), true);
  if (!sIds || size > 0xFFFFFu) return 0;

  char text[128];
  char format[64];
  const size_t n = size < sizeof(format) - 1 ? size : sizeof(format) - 1;
  __builtin_memcpy(format, data, n);
  format[n] = '\0';
  FormatDuration(format, 90061u, text, sizeof(text));
  FormatDate(format, 2014, 3, 7, text, sizeof(text));

  static CAnyFont sFont;
  static CDirtyWordsChecker* sChecker = [] {
    auto* checker = new CDirtyWordsChecker;
    SetWordFilterFont(&sFont);
    return checker;
  }();
  sChecker->IsTextClean(dtl::basic_string<char>(reinterpret_cast<const char*>(data), static_cast<u32>(size)));

  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  CStatsTable table("FUZZ");
  table.Load(resLock(&resource));

  CStatsTable target;
  target.SetStat(STAT_LIFE, 100.0f);
  target.AddStats(table);
  target.RemoveStats(table);
  target.GetStatInt(STAT_LIFE, 0, 0);

  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!table.Save(root)) abort();
  res::CRes saved;
  if (!res::EditRes::ToRes(tree, saved)) return 0;
  CStatsTable back;
  if (!back.Load(resLock(&saved))) abort();
  return 0;
}

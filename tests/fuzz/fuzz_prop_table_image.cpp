// Network data blocks carry property tables as binary resource images: whatever an image holds
// (nesting, unknown kinds, long tables, broken arrays), reading it into a table must answer 1 or 0
// without overrunning, and the table it leaves must save, merge and dump.
#include <cstdint>
#include <cstdlib>

#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/UtilTypesFill.h"

using namespace qoz;

namespace {
void Ignore(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sHolder = CreatePropHolder();
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    CPropTable::SetDumpSink(&Ignore);
    return types;
  }();
  if (!sHolder || !sTypes || size > 0xFFFFFFu) return 0;

  CPropTable table;
  table.Add(qot::HashStringNS("count"), 1u);
  const int result = CPropTable::LoadFromResImage(table, data, static_cast<u32>(size));
  if (result != 0 && result != 1) abort();

  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  CPropTable known;
  CPropTable::SaveToRes(root, table, &known, nullptr);
  CPropTable::Merge(known, table);
  CPropTable::Dump(table, 0);
  return 0;
}

// Typed values in a loaded resource, read through the type catalogue: whatever cell a typed
// dictionary's "v" holds (missing halves, wrong kinds, arrays of anything, deep nests), every entry
// must read it into a table without overrunning, and the stored values must print, hash, compare and
// write back.
#include <cstdint>
#include <cstdlib>

#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/UtilTypesFill.h"

using namespace qoz;

namespace {

void ReadEveryType(const qot::CUtilTypes& types, const res::CResLock& cell, CPropTable& table) {
  for (u32 i = 0; i < types.GetCount(); ++i) {
    const qot::CUtilTypes::TConverterRes* record = types.GetRecord(int(i));
    if (!types.LoadValue(record->mName, &cell, &table, record->mName)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sHolder = CreatePropHolder();
  static qot::CUtilTypes* sTypes = [] {
    auto* types = new qot::CUtilTypes();
    res::FillUtilTypes(*types);
    return types;
  }();
  if (!sHolder || size > 0xFFFFFFu) return 0;

  res::CRes resource;
  qot::CMemInputStream in(data, static_cast<u32>(size));
  res::IOReader reader;
  if (!reader.Load(&in, resource)) return 0;
  const res::CResLock root(&resource);

  CPropTable table;
  ReadEveryType(*sTypes, root, table);
  // Every value of the root dictionary or array, as the table loader hands over a "v" pair.
  const u32 count = root.IsValid() ? root.GetSize() : 0;
  for (u32 i = 0; i < count && i < 64; ++i) {
    ReadEveryType(*sTypes, root.IsDict() ? root.DictVal(i) : root.Item(i), table);
  }

  res::EditRes tree;
  res::CEditResRef out = tree.GetRoot();
  for (u32 i = 0; i < table.Size(); ++i) {
    const dtl::TTypeIdInfo* type = table.GetType(i)->GetTypeId();
    const void* value = table.GetValuePtr(i);
    char text[10000];
    if (!sTypes->ToStr(type, text, sizeof(text), value)) abort();
    s32 counter = 1;
    const qot::CUtilTypes::TConverterRes* record = sTypes->GetRecord(sTypes->FindType(type));
    record->mConverter->Hash(&counter, value);
    sTypes->WriteValue(type, value, &out, table.GetName(i), false);
  }
  CPropTable copy = table.Clone();
  for (u32 i = 0; i < copy.Size(); ++i) {
    bool changed = true;
    sTypes->AssignIfDifferent(copy.GetType(i)->GetTypeId(), copy.GetValuePtrW(i), table.GetValuePtr(i), &changed);
  }
  return 0;
}

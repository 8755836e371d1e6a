// Property tables merged into one another and dumped as text.
#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CPropTableArray.h"
#include "qot/ptable/CUtilTypes.h"
#include "sal/crt.h"

namespace qoz {
namespace {

bool MergeAt(CPropTable& destination, const CPropTable& source, int depth);

// The table a nested entry holds, given a body so that what is merged into it stays in the entry.
CPropTable NestedOf(CPropTable& table, u32 pos) {
  // The slot is reached without marking the entry: only the nested table's own entries change.
  CPropTable* nested = const_cast<CPropTable*>(table.GetValue<CPropTable>(pos));
  if (!nested) return CPropTable();
  nested->CreateBody();
  return *nested;
}

bool MergeNested(CPropTable& destination, const CPropTable& source, u32 pos, int found, int depth) {
  const CPropTable from = *source.GetValue<CPropTable>(pos);
  if (found >= 0) {
    CPropTable into = NestedOf(destination, u32(found));
    return into.HasBody() && MergeAt(into, from, depth + 1);
  }
  CPropTable fresh;
  if (!fresh.CreateBody()) return false;
  const bool changed = MergeAt(fresh, from, depth + 1);
  destination.Add(source.GetName(pos), fresh);
  return changed;
}

bool MergeBound(CPropTable& destination, const CPropTable& source, u32 pos, int found, int depth) {
  // The source property's own table, shared: a copy of the bound property would be a deep one.
  const CPropTable from = source.GetValue<qotBindedProperty>(pos)->GetTable();
  if (found >= 0) {
    qotBindedProperty* into = const_cast<qotBindedProperty*>(destination.GetValue<qotBindedProperty>(u32(found)));
    if (!into) return false;
    into->GetTable().CreateBody();
    CPropTable table = into->GetTable();
    return table.HasBody() && MergeAt(table, from, depth + 1);
  }
  CPropTable fresh;
  if (!fresh.CreateBody()) return false;
  const bool changed = MergeAt(fresh, from, depth + 1);
  destination.Add(source.GetName(pos), qotBindedProperty(fresh.Clone()));
  return changed;
}

bool MergeAt(CPropTable& destination, const CPropTable& source, int depth) {
  if (depth > CPropTable::kMaxResDepth) return false;
  bool changed = false;
  // Entries appended to the destination are not merged again when both handles share a body.
  const u32 count = source.Size();
  for (u32 i = 0; i < count; ++i) {
    const CPropType* type = source.GetType(i);
    const int found = destination.Find(source.GetName(i), type);
    if (CPropTypeBuilder<CPropTable>::Is(type) && source.GetValue<CPropTable>(i)) {
      changed |= MergeNested(destination, source, i, found, depth);
    } else if (CPropTypeBuilder<qotBindedProperty>::Is(type) && source.GetValue<qotBindedProperty>(i)) {
      changed |= MergeBound(destination, source, i, found, depth);
    } else {
      changed |= CPropTable::MergeValue(source, destination, i, found);
    }
  }
  return changed;
}

CPropTable::TDumpSink gDumpSink = nullptr;
// One text of a value, as the catalogue's texts are sized; dumps are made on the engine thread only.
char gDumpValue[10000];
char gDumpLine[10400];

void DumpLine(int depth, const char* name, const char* text) {
  if (!gDumpSink) return;
  sal::SPrintf(gDumpLine, s32(sizeof(gDumpLine)), "%*s%s%s%s", depth * 2, "", name, text ? ": " : "",
               text ? text : "");
  gDumpSink(gDumpLine);
}

void DumpAt(const CPropTable& table, int depth) {
  if (depth > CPropTable::kMaxResDepth) return;
  const qot::CUtilTypes* types = qot::CUtilTypes::GetCurrent();
  for (u32 i = 0; i < table.Size(); ++i) {
    const char* name = table.GetName(i).c_str();
    const CPropType* type = table.GetType(i);
    const void* value = table.GetValuePtr(i);
    if (!value || CPropTypeBuilder<qotBindedObj>::Is(type)) continue;
    if (CPropTypeBuilder<dtl::vector<CPropTable>>::Is(type)) {
      const auto& tables = *static_cast<const dtl::vector<CPropTable>*>(value);
      sal::SPrintf(gDumpValue, s32(sizeof(gDumpValue)), "%u tables", tables.size());
      DumpLine(depth, name, gDumpValue);
      for (u32 k = 0; k < tables.size(); ++k) {
        sal::SPrintf(gDumpValue, s32(sizeof(gDumpValue)), "[%u]", k);
        DumpLine(depth + 1, gDumpValue, nullptr);
        DumpAt(tables[k], depth + 2);
      }
    } else if (CPropTypeBuilder<CPropTable>::Is(type) || CPropTypeBuilder<CPropTableArray>::Is(type)) {
      DumpLine(depth, name, nullptr);
      DumpAt(*static_cast<const CPropTable*>(value), depth + 1);
    } else if (CPropTypeBuilder<qotBindedProperty>::Is(type)) {
      DumpLine(depth, name, nullptr);
      DumpAt(static_cast<const qotBindedProperty*>(value)->GetTable(), depth + 1);
    } else {
      gDumpValue[0] = '\0';
      if (!types || !types->ToStr(type->GetTypeId(), gDumpValue, s32(sizeof(gDumpValue)), value))
        type->ToStr(gDumpValue, s32(sizeof(gDumpValue)), value);
      DumpLine(depth, name, gDumpValue);
    }
  }
}

}  // namespace

bool CPropTable::Merge(CPropTable& destination, const CPropTable& source) { return MergeAt(destination, source, 0); }

bool CPropTable::MergeValue(const CPropTable& source, CPropTable& destination, u32 sourcePos, int destinationPos) {
  if (sourcePos >= source.Size()) return false;
  if (destinationPos < 0) {
    ptable* values = destination.CreateBody();
    if (!values) return false;
    const u32 added = values->InsertDefault(values->Count(), source.GetDef(sourcePos));
    if (added == npos) return false;
    destinationPos = int(added);
  }
  if (u32(destinationPos) >= destination.Size()) return false;
  const qot::CUtilTypes* types = qot::CUtilTypes::GetCurrent();
  // Read after the append: source and destination may share a body.
  const void* from = source.GetValuePtr(sourcePos);
  void* into = const_cast<void*>(destination.GetValuePtr(u32(destinationPos)));
  if (!types || !from || !into) return false;
  bool changed = false;
  if (!types->AssignIfDifferent(source.GetType(sourcePos)->GetTypeId(), into, from, &changed) || !changed)
    return false;
  destination.GetValuePtrW(u32(destinationPos));
  return true;
}

void CPropTable::Dump(const CPropTable& table, int depth) {
  // Nothing reads the text without a sink: the walk would only spend time.
  if (gDumpSink) DumpAt(table, depth < 0 ? 0 : depth);
}

CPropTable::TDumpSink CPropTable::SetDumpSink(TDumpSink sink) {
  const TDumpSink before = gDumpSink;
  gDumpSink = sink;
  return before;
}

}  // namespace qoz

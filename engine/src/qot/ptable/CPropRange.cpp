// Views of consecutive table entries.
#include "qot/ptable/CPropRange.h"

namespace qoz {

CPropRange::CPropRange(CPropTable& table, u32 first) : mTable(&table) { Init(first, kToEnd); }

CPropRange::CPropRange(CPropTable& table, u32 first, u32 n) : mTable(&table) {
  const u64 end = static_cast<u64>(first) + n;
  Init(first, end > kToEnd ? kToEnd : static_cast<u32>(end));
}

void CPropRange::Init(u32 first, u32 end) {
  CPropTable::TBody* body = mTable->GetBody();
  if (!body) return;  // first = end = 0, nothing counted
  const u32 count = body->mValues.Count();
  mFirst = first < count ? first : count;
  mEnd = end;
  mCounted = body;
  mCounted->AddRef();
}

CPropRange::~CPropRange() {
  if (mCounted) mCounted->Release();
}

u32 CPropRange::Size() const {
  const u32 count = mTable->Size();
  const u32 end = mEnd < count ? mEnd : count;
  const u32 first = mFirst < count ? mFirst : count;
  return end > first ? end - first : 0;
}

bool CPropRange::TakeModified() {
  ptable* values = mTable->GetValues();
  if (!values) return false;
  const u32 count = values->Count();
  const u32 end = mEnd < count ? mEnd : count;
  bool any = false;
  for (u32 i = mFirst < count ? mFirst : count; i < end; ++i) {
    if (values->GetFlags(i)) any = true;
    values->Entries()[i].mFlags = 0;
  }
  return any;
}

u32 CPropRange::AddTyped(const qot::HashStringNS& name, const CPropType* type, const void* source) {
  const u32 count = mTable->Size();
  u32 pos;
  if (mEnd < count) {
    pos = mTable->InsertTyped(mEnd, name, type, source);
    if (pos == CPropTable::npos) return CPropTable::npos;
    ++mEnd;
  } else {
    pos = mTable->InsertTyped(CPropTable::npos, name, type, source);
    if (pos == CPropTable::npos) return CPropTable::npos;
  }
  return pos - mFirst;
}

}  // namespace qoz

// Packed storage of property tables.
#include "qot/ptable/ptable.h"

#include <cstring>

#include "qot/hash/hash.h"
#include "qot/mem/memory.h"

namespace qoz {
namespace {

constexpr u32 kEntryBytes = sizeof(ptable::TEntry);
// Offsets are 32-bit and relative, so a block never grows past what they can span.
constexpr u64 kMaxBlockBytes = 0x7FFFFFFFu;

const CPropType* TypeOf(u16 def) {
  const CPropHolder* holder = CPropHolder::Get();
  return holder ? holder->GetType(def) : nullptr;
}

}  // namespace

ptable::~ptable() {
  if (!mBuffer) return;
  // Without the holder the descriptors cannot be reached; the values are then only freed with the block.
  if (CPropHolder::Get()) {
    for (u32 i = 0; i < mCount; ++i)
      if (const CPropType* type = GetType(i)) type->Destroy(Slot(i));
  }
  qot::mem::Free(mBuffer, nullptr);
}

const CPropType* ptable::GetType(u32 pos) const { return TypeOf(GetDef(pos)); }

const qot::HashStringNS& ptable::GetName(u32 pos) const {
  static const qot::HashStringNS sNone;
  const CPropHolder* holder = CPropHolder::Get();
  return holder ? holder->GetName(GetDef(pos)) : sNone;
}

const void* ptable::Read(u32 pos) const {
  const void* slot = Slot(pos);
  const CPropType* type = GetType(pos);
  return type && type->IsByRef() ? *static_cast<const void* const*>(slot) : slot;
}

void* ptable::Write(u32 pos) {
  Entries()[pos].mFlags = kFlagModified;
  return const_cast<void*>(Read(pos));
}

bool ptable::Grow(u64 needed) {
  if (needed <= mCapacity) return true;
  if (needed > kMaxBlockBytes) return false;
  void* block = qot::mem::Realloc(mBuffer, static_cast<u32>(needed), 0, nullptr);
  if (!block) return false;
  mBuffer = static_cast<u8*>(block);
  mCapacity = static_cast<u32>(needed);
  return true;
}

bool ptable::Reserve(u32 bytes) { return Grow(bytes); }

void ptable::ShrinkToFit() {
  const u32 used = mCount * kEntryBytes + mValueBytes;
  if (used == mCapacity) return;
  if (used == 0) {
    qot::mem::Free(mBuffer, nullptr);
    mBuffer = nullptr;
    mCapacity = 0;
    return;
  }
  if (void* block = qot::mem::Realloc(mBuffer, used, 0, nullptr)) {
    mBuffer = static_cast<u8*>(block);
    mCapacity = used;
  }
}

void* ptable::InsertSlots(u32 pos, const u16* defs, u32 n) {
  if (n == 0 || !defs) return nullptr;
  if (pos > mCount) pos = mCount;
  u64 added = 0;
  for (u32 k = 0; k < n; ++k) {
    const CPropType* type = TypeOf(defs[k]);
    if (!type) return nullptr;
    added += type->GetStorageSize();
  }
  const u64 entryGrowth = static_cast<u64>(n) * kEntryBytes;
  if (!Grow(mValueBytes + added + (static_cast<u64>(mCount) + n) * kEntryBytes)) return nullptr;

  const u32 S = static_cast<u32>(added);
  const u32 N8 = static_cast<u32>(entryGrowth);
  const u32 valuesEnd = mCount * kEntryBytes + mValueBytes;
  // Where the new values go: the slot of the entry now at pos, or the end of the value area.
  const u32 v = pos < mCount ? static_cast<u32>(static_cast<u8*>(Slot(pos)) - mBuffer) : valuesEnd;

  std::memmove(mBuffer + v + N8 + S, mBuffer + v, valuesEnd - v);
  std::memmove(mBuffer + (pos + n) * kEntryBytes, mBuffer + pos * kEntryBytes, v - pos * kEntryBytes);
  mValueBytes += S;
  mCount += n;

  TEntry* entries = Entries();
  for (u32 i = 0; i < pos; ++i) entries[i].mOffset += static_cast<s32>(N8);
  u32 at = v + N8;
  for (u32 k = 0; k < n; ++k) {
    TEntry& e = entries[pos + k];
    e.mDef = defs[k];
    e.mFlags = 0;
    e.mOffset = static_cast<s32>(at) - static_cast<s32>((pos + k) * kEntryBytes);
    at += TypeOf(defs[k])->GetStorageSize();
  }
  for (u32 i = pos + n; i < mCount; ++i) entries[i].mOffset += static_cast<s32>(S);

  // Padding inside slots takes part in the content checksum; keep it deterministic.
  std::memset(mBuffer + v + N8, 0, S);
  return mBuffer + v + N8;
}

u32 ptable::Insert(u32 pos, u16 def, const void* source) {
  ++mChangeCounter;
  const CPropType* type = TypeOf(def);
  if (!type) return npos;
  if (pos > mCount) pos = mCount;

  // A source inside this block would move under the insertion: copy it out first.
  const u8* src = static_cast<const u8*>(source);
  void* temp = nullptr;
  if (src && mBuffer && src >= mBuffer && src < mBuffer + mCapacity) {
    temp = qot::mem::Alloc(type->GetStorageSize(), 0, nullptr);
    if (!temp) return npos;
    type->CopyConstruct(temp, source);
    source = temp;
  }

  void* slot = InsertSlots(pos, &def, 1);
  if (slot) type->CopyConstruct(slot, source);
  if (temp) {
    type->Destroy(temp);
    qot::mem::Free(temp, nullptr);
  }
  return slot ? pos : npos;
}

u32 ptable::InsertDefault(u32 pos, u16 def) {
  ++mChangeCounter;
  const CPropType* type = TypeOf(def);
  if (!type) return npos;
  if (pos > mCount) pos = mCount;
  void* slot = InsertSlots(pos, &def, 1);
  if (!slot) return npos;
  type->Construct(slot);
  return pos;
}

void ptable::RemoveSlots(u32 first, u32 end) {
  if (end > mCount) end = mCount;
  if (first >= end) return;
  u32 S = 0;
  for (u32 i = first; i < end; ++i)
    if (const CPropType* type = GetType(i)) S += type->GetStorageSize();
  const u32 k = end - first;
  const u32 K8 = k * kEntryBytes;
  const u32 valuesEnd = mCount * kEntryBytes + mValueBytes;
  const u32 v = static_cast<u32>(static_cast<u8*>(Slot(first)) - mBuffer);

  std::memmove(mBuffer + v, mBuffer + v + S, valuesEnd - (v + S));
  mValueBytes -= S;
  std::memmove(mBuffer + first * kEntryBytes, mBuffer + end * kEntryBytes, (mCount - end) * kEntryBytes + mValueBytes);
  mCount -= k;

  TEntry* entries = Entries();
  for (u32 i = 0; i < first; ++i) entries[i].mOffset -= static_cast<s32>(K8);
  for (u32 i = first; i < mCount; ++i) entries[i].mOffset -= static_cast<s32>(S);
}

void ptable::Erase(u32 first, u32 end) {
  ++mChangeCounter;
  if (end > mCount) end = mCount;
  if (first >= end) return;
  for (u32 i = first; i < end; ++i)
    if (const CPropType* type = GetType(i)) type->Destroy(Slot(i));
  RemoveSlots(first, end);
}

void ptable::Assign(const ptable& other) {
  ++mChangeCounter;
  if (&other == this) return;
  if (mCount) {
    for (u32 i = 0; i < mCount; ++i)
      if (const CPropType* type = GetType(i)) type->Destroy(Slot(i));
    RemoveSlots(0, mCount);
  }
  if (!other.mCount) return;
  if (!Reserve(other.mValueBytes + other.mCount * kEntryBytes)) return;
  for (u32 i = 0; i < other.mCount; ++i) {
    ++mChangeCounter;
    const u16 def = other.GetDef(i);
    void* slot = InsertSlots(mCount, &def, 1);
    if (!slot) return;
    // The slot as it stands: a by-reference entry copies its pointer.
    TypeOf(def)->CopyConstruct(slot, other.Slot(i));
  }
}

u32 ptable::GetValuesCrc() const { return mValueBytes ? qot::Crc32(ValueArea(), mValueBytes) : 0; }

void ptable::ClearModified() {
  TEntry* entries = Entries();
  for (u32 i = 0; i < mCount; ++i) entries[i].mFlags = 0;
}

}  // namespace qoz

#include "gal/CParams.h"

#include "gal/Stats.h"
#include "qot/hash/hash.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gal {

namespace {
CParams* gChangedHead = nullptr;
// A block on the list ends it with this mark, so "on the list" never depends on being first.
CParams* const kListEnd = reinterpret_cast<CParams*>(uintptr_t(1));

dtl::vector<CParams*>& LiveBlocks() {
  static dtl::vector<CParams*> live;
  return live;
}
}  // namespace

CParams::CParams() {
  ++Stats().mLiveParams;
  LiveBlocks().push_back(this);
}

CParams::~CParams() {
  dtl::vector<CParams*>& live = LiveBlocks();
  for (u32 i = 0; i < live.size(); ++i)
    if (live[i] == this) {
      live.erase_unordered(live.begin() + i);
      break;
    }
  // The list lives for the program; with its last entry gone its memory goes back before the
  // engine's heap does.
  if (live.empty()) live.free_mem();
  Unlink();
  mValues.Erase(0, mValues.Count());
  --Stats().mLiveParams;
}

CParams* CParams::Create() { return cfg::CreateObject<CParams>(0, cfg::TMemoryMonitorInfo()); }

CParams::TRef CParams::Clone(const CParams& source) {
  TRef copy(Create());
  if (!copy) return copy;
  copy->mValues.Assign(source.mValues);
  copy->mLayoutHash = source.mLayoutHash;
  const u32 count = copy->mValues.Count();
  copy->mDirty = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
  copy->mPreviousDirty = 0;
  copy->mNext = gChangedHead ? gChangedHead : kListEnd;
  gChangedHead = copy.get();
  return copy;
}

void CParams::MarkAllChangedAll() {
  for (CParams* block : LiveBlocks()) block->MarkAllChanged();
}

u32 CParams::GetValueHash() const {
  if (!mValues.Count()) return 0;
  u32 reg = 0xFFFFFFFFu;
  for (u32 i = 0; i < mValues.Count(); ++i)
    if (const CPropType* type = mValues.GetType(i)) qot::Crc32Update(reg, mValues.Read(i), type->GetSize());
  return ~reg;
}

bool CParams::SameContents(const CParams& other) const {
  if (mValues.Count() != other.mValues.Count()) return false;
  for (u32 i = 0; i < mValues.Count(); ++i) {
    if (mValues.GetDef(i) != other.mValues.GetDef(i)) return false;
    const CPropType* type = mValues.GetType(i);
    if (!type || std::memcmp(mValues.Read(i), other.mValues.Read(i), type->GetSize()) != 0) return false;
  }
  return true;
}

bool CParams::IsOnChangedList() const { return mNext != nullptr; }

void CParams::Unlink() {
  if (!mNext) return;
  CParams** at = &gChangedHead;
  while (*at && *at != kListEnd && *at != this) at = &(*at)->mNext;
  // Only the head slot empties the list; a block before this one keeps the end mark, or it would
  // read as off the list while still on it, and be left there when it goes.
  if (*at == this) *at = (at == &gChangedHead && mNext == kListEnd) ? nullptr : mNext;
  mNext = nullptr;
}

namespace {
u32 gFrameEnds = 0;
}  // namespace

u32 CParams::GetPreviousDirtyMask() const { return mShiftedAt == gFrameEnds ? mPreviousDirty : 0u; }

void CParams::EndFrameAll() {
  u32 count = 0;
  ++gFrameEnds;
  for (CParams* block = gChangedHead; block && block != kListEnd;) {
    CParams* next = block->mNext;
    block->mPreviousDirty = block->mDirty;
    block->mShiftedAt = gFrameEnds;
    block->mDirty = 0;
    block->mNext = nullptr;
    block = next;
    ++count;
  }
  gChangedHead = nullptr;
  Stats().mFrame.mParamsChanged = count;
}

u32 CParams::GetChangedCount() {
  u32 count = 0;
  for (CParams* block = gChangedHead; block && block != kListEnd; block = block->mNext) ++count;
  return count;
}

s32 CParams::FindSlot(u16 definition) const {
  if (!definition) return -1;
  for (u32 i = 0; i < mValues.Count(); ++i)
    if (mValues.GetDef(i) == definition) return static_cast<s32>(i);
  return -1;
}

s32 CParams::AddSlot(u16 definition) {
  const s32 found = FindSlot(definition);
  if (found >= 0 || !definition) return found;
  u32 reg = ~mLayoutHash;
  qot::Crc32Update(reg, &definition, sizeof definition);
  const u32 slot = mValues.InsertDefault(mValues.Count(), definition);
  if (slot == ptable::npos) return -1;
  mLayoutHash = ~reg;
  return static_cast<s32>(slot);
}

void CParams::SetRawValue(u32 slot, const void* value, bool force) {
  void* stored = mValues.Write(slot);
  const CPropType* type = mValues.GetType(slot);
  if (!type || !value) return;
  if (!force && std::memcmp(stored, value, type->GetSize()) == 0) return;
  type->Assign(stored, value);
  MarkChanged(slot);
}

void CParams::Store(u32 slot, const void* value) {
  void* stored = mValues.Write(slot);
  if (const CPropType* type = mValues.GetType(slot)) type->Assign(stored, value);
  MarkChanged(slot);
}

void CParams::MarkChanged(u32 slot) {
  if (!mNext) {
    mNext = gChangedHead ? gChangedHead : kListEnd;
    gChangedHead = this;
  }
  if (slot < 32) mDirty |= 1u << slot;
}

void CParams::Clear() { mValues.Erase(0, mValues.Count()); }

void CParams::MarkAllChanged() {
  mDirty = 0xFFFFFFFFu;
  mPreviousDirty = 0;
  if (!mNext) {
    mNext = gChangedHead ? gChangedHead : kListEnd;
    gChangedHead = this;
  }
}

}  // namespace qoz::gal

#include "EditKeyIndex.h"

#include <cstring>

#include "res/EditRes.h"
#include "res/TEditCell.h"

#include "HashMix.h"

namespace qoz::res {
namespace {

using detail::Mix;

u32 TextHash(const char* text, u32 length) {
  u32 h = 2166136261u;
  for (u32 i = 0; i < length; ++i) h = (h ^ u8(text[i])) * 16777619u;
  return Mix(h ^ TYPE_STRING);
}

u32 IdHash(const qot::HashStringNS& id) { return Mix(id.GetHash() ^ (TYPE_ID << 28)); }

StrData TextOf(const EditRes& tree, const TEditCell* c) {
  if (u64(c->mValue) + c->mCount >= tree.GetCharCount()) return StrData();
  return StrData(tree.GetChars() + c->mValue, c->mCount);
}

// The hash of a key cell of a kind the index keeps; false for any other kind.
bool KeyHash(const EditRes& tree, const TEditCell* c, u32* hash) {
  switch (c->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT: {
      if (c->mWidth != 0 || c->mCount != 0) return false;
      u32 bits = c->mValue;
      if (c->mType == TYPE_FLOAT && bits == 0x80000000u) bits = 0;  // -0 equals 0
      *hash = Mix(bits * 0x9E3779B1u + c->mType);
      return true;
    }
    case TYPE_STRING: {
      const StrData text = TextOf(tree, c);
      *hash = TextHash(text.mStr, text.mLength);
      return true;
    }
    case TYPE_ID:
      if (c->mValue >= tree.GetContext().mIds.size()) return false;
      *hash = IdHash(tree.GetContext().mIds[c->mValue]);
      return true;
    default:
      return false;
  }
}

// The key comparison of CEditResRef::FindKey for the kinds the index keeps.
bool SameKey(const EditRes& tree, const TEditCell* a, const TEditCell* b) {
  if (a->mType != b->mType) return false;
  switch (a->mType) {
    case TYPE_UINT:
    case TYPE_INT:
      return a->mWidth == 0 && b->mWidth == 0 && a->mCount == b->mCount && a->mValue == b->mValue;
    case TYPE_FLOAT: {
      float x, y;
      std::memcpy(&x, &a->mValue, 4);
      std::memcpy(&y, &b->mValue, 4);
      return a->mWidth == 0 && b->mWidth == 0 && a->mCount == b->mCount && x == y;
    }
    case TYPE_STRING:
      return TextOf(tree, a) == TextOf(tree, b);
    case TYPE_ID: {
      const auto& ids = tree.GetContext().mIds;
      return a->mValue < ids.size() && b->mValue < ids.size() && ids[a->mValue] == ids[b->mValue];
    }
    default:
      return false;
  }
}

u32 SlotOf(u32 dict, u32 hash, u32 mask) { return Mix(dict * 0x9E3779B1u ^ hash) & mask; }

}  // namespace

void CEditKeyIndex::Reset() {
  for (TEntry& e : mEntries) e.mDict = kNone;
  for (TRecord& r : mRecords) r.mDict = kNone;
  mEntryCount = 0;
  mRecordCount = 0;
  mStale = false;
  mFailed = false;
}

bool CEditKeyIndex::GrowEntries() {
  const u32 capacity = mEntries.empty() ? 256 : mEntries.size() * 2;
  if (capacity == 0 || capacity > 0x10000000u) return false;
  dtl::vector<TEntry> old;
  old.swap(mEntries);
  if (!mEntries.resize(capacity, TEntry{kNone, 0, 0, 0})) {
    mEntries.swap(old);
    return false;
  }
  const u32 mask = capacity - 1;
  for (const TEntry& e : old) {
    if (e.mDict == kNone) continue;
    u32 slot = SlotOf(e.mDict, e.mHash, mask);
    while (mEntries[slot].mDict != kNone) slot = (slot + 1) & mask;
    mEntries[slot] = e;
  }
  return true;
}

bool CEditKeyIndex::GrowRecords() {
  const u32 capacity = mRecords.empty() ? 64 : mRecords.size() * 2;
  if (capacity == 0 || capacity > 0x10000000u) return false;
  dtl::vector<TRecord> old;
  old.swap(mRecords);
  if (!mRecords.resize(capacity, TRecord{kNone, 0, 0})) {
    mRecords.swap(old);
    return false;
  }
  const u32 mask = capacity - 1;
  for (const TRecord& r : old) {
    if (r.mDict == kNone) continue;
    u32 slot = Mix(r.mDict) & mask;
    while (mRecords[slot].mDict != kNone) slot = (slot + 1) & mask;
    mRecords[slot] = r;
  }
  return true;
}

CEditKeyIndex::TRecord* CEditKeyIndex::RecordOf(u32 dict) {
  if (2 * (mRecordCount + 1) > mRecords.size() && !GrowRecords()) return nullptr;
  const u32 mask = mRecords.size() - 1;
  u32 slot = Mix(dict) & mask;
  while (mRecords[slot].mDict != kNone && mRecords[slot].mDict != dict) slot = (slot + 1) & mask;
  TRecord& r = mRecords[slot];
  if (r.mDict == kNone) {
    r = TRecord{dict, 0, 0};
    ++mRecordCount;
  }
  return &r;
}

template <class TMatch>
CEditKeyIndex::TEntry* CEditKeyIndex::Lookup(u32 dict, u32 hash, const TMatch& match) {
  if (mEntries.empty()) return nullptr;
  const u32 mask = mEntries.size() - 1;
  for (u32 slot = SlotOf(dict, hash, mask);; slot = (slot + 1) & mask) {
    TEntry& e = mEntries[slot];
    if (e.mDict == kNone) return nullptr;
    if (e.mDict == dict && e.mHash == hash && match(e.mPair)) return &e;
  }
}

bool CEditKeyIndex::IndexPair(EditRes& tree, const TEditCell* dict, u32 dictIndex, u32 pair) {
  if (2 * u64(pair) + 1 >= dict->mChildCount) return false;
  const TEditCell* key = tree.GetCell(dict->DictKey(pair));
  u32 hash = 0;
  if (!key || !KeyHash(tree, key, &hash)) return false;
  // Equal keys met again keep the first pair, the one a scan finds.
  const auto same = [&](u32 p) {
    const TEditCell* k = tree.GetCell(dict->DictKey(p));
    return k && SameKey(tree, k, key);
  };
  if (Lookup(dictIndex, hash, same)) return true;
  if (2 * (mEntryCount + 1) > mEntries.size() && !GrowEntries()) {
    mFailed = true;
    return false;
  }
  const u32 mask = mEntries.size() - 1;
  u32 slot = SlotOf(dictIndex, hash, mask);
  while (mEntries[slot].mDict != kNone) slot = (slot + 1) & mask;
  mEntries[slot] = TEntry{dictIndex, pair, hash, 0};
  ++mEntryCount;
  return true;
}

CEditKeyIndex::TRecord* CEditKeyIndex::Ready(EditRes& tree, u32 dict) {
  if (mStale) Reset();
  if (mFailed) return nullptr;
  const TEditCell* c = tree.GetCell(dict);
  if (!c || c->mType != TYPE_DICT || c->mWidth != 0 || c->mCount < kMinPairs) return nullptr;
  TRecord* r = RecordOf(dict);
  if (!r) {
    mFailed = true;
    return nullptr;
  }
  if (r->mIndexed > c->mCount) {
    // Pairs left without an edit being noted: start again from what the tree holds.
    Reset();
    return Ready(tree, dict);
  }
  while (!r->mUnindexable && r->mIndexed < c->mCount) {
    if (!IndexPair(tree, c, dict, r->mIndexed)) r->mUnindexable = 1;
    else ++r->mIndexed;
  }
  return r->mUnindexable || mFailed ? nullptr : r;
}

s32 CEditKeyIndex::FindKey(EditRes& tree, u32 dict, const TEditCell* key) {
  u32 hash = 0;
  if (!key || !KeyHash(tree, key, &hash) || !Ready(tree, dict)) return kScan;
  const TEditCell* c = tree.GetCell(dict);
  const auto same = [&](u32 p) {
    const TEditCell* k = tree.GetCell(c->DictKey(p));
    return k && SameKey(tree, k, key);
  };
  const TEntry* e = Lookup(dict, hash, same);
  return e ? s32(e->mPair) : kAbsent;
}

s32 CEditKeyIndex::FindId(EditRes& tree, u32 dict, const TId& key) {
  // The empty id also matches keys of other kinds; only a scan answers for it.
  if (key.IsEmpty() || !Ready(tree, dict)) return kScan;
  const TEditCell* c = tree.GetCell(dict);
  const auto& ids = tree.GetContext().mIds;
  const auto same = [&](u32 p) {
    const TEditCell* k = tree.GetCell(c->DictKey(p));
    return k && k->mType == TYPE_ID && k->mValue < ids.size() && ids[k->mValue] == key;
  };
  const TEntry* e = Lookup(dict, IdHash(key), same);
  return e ? s32(e->mPair) : kAbsent;
}

s32 CEditKeyIndex::FindText(EditRes& tree, u32 dict, const StrData& key) {
  if (key.mLength == 0 || !Ready(tree, dict)) return kScan;
  const TEditCell* c = tree.GetCell(dict);
  const auto same = [&](u32 p) {
    const TEditCell* k = tree.GetCell(c->DictKey(p));
    return k && k->mType == TYPE_STRING && TextOf(tree, k) == key;
  };
  const TEntry* e = Lookup(dict, TextHash(key.mStr, key.mLength), same);
  return e ? s32(e->mPair) : kAbsent;
}

u32* CEditKeyIndex::CounterOf(EditRes& tree, u32 dict, const StrData& key) {
  if (key.mLength == 0 || !Ready(tree, dict)) return nullptr;
  const TEditCell* c = tree.GetCell(dict);
  const auto same = [&](u32 p) {
    const TEditCell* k = tree.GetCell(c->DictKey(p));
    return k && k->mType == TYPE_STRING && TextOf(tree, k) == key;
  };
  TEntry* e = Lookup(dict, TextHash(key.mStr, key.mLength), same);
  return e ? &e->mCounter : nullptr;
}

u32* CEditKeyIndex::CounterOf(const CEditResRef& dict, const StrData& key) {
  EditRes* tree = dict.GetRes();
  if (!tree) return nullptr;
  const u32 index = tree->ResolveIndex(dict.GetIndex(), true);
  const TEditCell* c = tree->GetCell(index);
  if (!c || c->mCount < kMinPairs) return nullptr;
  CEditKeyIndex* keys = tree->KeyIndex();
  return keys ? keys->CounterOf(*tree, index, key) : nullptr;
}

}  // namespace qoz::res

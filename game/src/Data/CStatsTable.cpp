#include "Data/CStatsTable.h"

#include <cstdint>
#include <new>

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kKeyAdd("add");
const qot::HashStringConst kKeyAddBonus("add_bonus");
const qot::HashStringConst kKeyMul("mul");
const qot::HashStringConst kKeyMulBonus("mul_bonus");
const qot::HashStringConst kKeyMulZeroBonus("mul_zero_bonus");
const qot::HashStringConst kKeySet("set");

u32 gNextSerial = 0;
// Moves when the record pool is destroyed: tables made before it hold records that are gone.
u32 gPoolGeneration = 1;

constexpr u32 kPoolChunkBytes = 0x4000;

// A notice pass in progress over one stat's listeners. Passes nest (a listener may change a stat),
// and all run on the main thread, so one stack serves every table.
struct TNoticePass {
  TNoticePass* mNext;
  const CStatsTable* mTable;
  CStatsTable::TStat* mStat;
  u32 mNextIndex;
  bool mAlive;
  // Listeners already reached by this pass that unregistered: one that registers again is not told
  // twice.
  dtl::svector<const CChannel*> mLeft;
};
TNoticePass* gNoticePasses = nullptr;

// The records of a table (or of every table) are going: passes over them stop.
void EndNoticePasses(const CStatsTable* table) {
  for (TNoticePass* pass = gNoticePasses; pass; pass = pass->mNext)
    if (!table || pass->mTable == table) pass->mAlive = false;
}

CStatsTable::TStatsTable* NewBucketTable(const char* name) {
  auto* table = cfg::CreateObject<CStatsTable::TStatsTable>(0);
  if (!table) return nullptr;
  table->mPoolGeneration = gPoolGeneration;
  if (name) sal::StrCopy(table->mName, CStatsTable::kNameSize, name, s32(CStatsTable::kNameSize - 1));
  table->mName[CStatsTable::kNameSize - 1] = '\0';
  return table;
}

bool HasListener(const CStatsTable::TStat& stat, const CChannel* channel) {
  for (const WeakPtr<CChannel>& l : stat.mListeners)
    if (l.Get() == channel) return true;
  return false;
}

u32 ClampCount(u32 count) { return count < kStatsPerMessage ? count : kStatsPerMessage; }

bool IsFinite(float value) { return value - value == 0.0f; }

// Zeroing counts come from documents and messages: a sum past the range of the count stays at its
// end instead of wrapping round to a count that no longer zeroes, or no longer lets go.
void AddToCount(s32& count, s64 delta) {
  const s64 sum = s64(count) + delta;
  count = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : s32(sum);
}

void ApplyBonus(CStatsTable::TStat& s, float amount, bool multiplicative) {
  if (!multiplicative) s.mAdditive += amount;
  else if (amount != 0.0f) s.mBonusMultiplier *= amount;
  else AddToCount(s.mZeroingCount, 1);
}

}  // namespace

void CStatsTable::TStat::ResetParts() {
  mValue = 0.0f;
  mBase = 0.0f;
  mMultiplier = 1.0f;
  mAdditive = 0.0f;
  mBonusMultiplier = 1.0f;
  mZeroingCount = 0;
}

CStatsTable::TStatsPool::TStatsPool() { mPool.init(sizeof(TStat), kPoolChunkBytes, "GlobalStatsPool"); }

CStatsTable::TStatsPool::~TStatsPool() {
  // Listener references are linked into their channels: they must be unlinked before the chunks go.
  mPool.for_each_used(dtl::delegate<bool(void*)>([](void* item) {
    static_cast<TStat*>(item)->~TStat();
    return true;
  }));
  ++gPoolGeneration;
  EndNoticePasses(nullptr);
  mPool.destroy();
}

CStatsTable::CStatsTable() : CStatsTable(nullptr) {}

CStatsTable::CStatsTable(const char* name) : mTable(NewBucketTable(name)), mSerial(gNextSerial++) {}

CStatsTable::~CStatsTable() {
  FreeRecords();
  cfg::DestroyObject(0, mTable);
  mTable = nullptr;
}

void CStatsTable::SetName(const char* name) {
  if (!mTable) return;
  sal::MemSet(mTable->mName, 0, kNameSize);
  if (name) sal::StrCopy(mTable->mName, kNameSize, name, s32(kNameSize - 1));
  mTable->mName[kNameSize - 1] = '\0';
}

const char* CStatsTable::GetName() const { return mTable ? mTable->mName : ""; }

CStatsTable::TStatsTable* CStatsTable::Table() const {
  TStatsTable* t = mTable;
  if (t && t->mPoolGeneration != gPoolGeneration) [[unlikely]] {
    for (TStat*& head : t->mBuckets) head = nullptr;
    t->mCount = 0;
    t->DropIndex();
    t->mPoolGeneration = gPoolGeneration;
  }
  return t;
}

namespace {

constexpr u32 kIndexFrom = 64;

// Ids are handed out one after another and a document's new stats come in that order: runs of eight
// ids share one line of slots (a run is scattered as a whole), so filing them touches a line once.
u32 Slot(u32 id, u32 mask) { return (((id >> 3) * 0x9E3779B1u >> 7) << 3 | (id & 7)) & mask; }

}  // namespace

CStatsTable::TStat* CStatsTable::TStatsTable::Indexed(u32 id) const {
  const u32 mask = mIndex.size() - 1;
  for (u32 slot = Slot(id, mask);; slot = (slot + 1) & mask) {
    TStat* s = mIndex[slot];
    if (!s || s->mId == id) return s;
  }
}

bool CStatsTable::TStatsTable::Rebuild(u64 count) {
  u64 slots = 2 * kIndexFrom;
  while (slots < 2 * count) slots *= 2;
  dtl::vector<TStat*> grown;
  if (slots > 0x80000000u || !grown.resize(u32(slots), nullptr)) return false;
  mIndex.swap(grown);
  const u32 mask = u32(slots) - 1;
  for (TStat* head : mBuckets)
    for (TStat* s = head; s; s = s->mNext) {
      u32 slot = Slot(s->mId, mask);
      while (mIndex[slot]) slot = (slot + 1) & mask;
      mIndex[slot] = s;
    }
  return true;
}

bool CStatsTable::TStatsTable::Reserve(u32 more) {
  const u64 count = u64(mCount) + more;
  if (count < kIndexFrom || 2 * count <= mIndex.size()) return true;
  return Rebuild(count);
}

bool CStatsTable::TStatsTable::Index(TStat* stat) {
  // An index made ahead by Reserve takes every stat from then on, even below the threshold.
  if (mCount < kIndexFrom && mIndex.empty()) return true;
  if (2 * u64(mCount) > mIndex.size()) {
    // The stat is in its chain already: the rebuild files it.
    if (Rebuild(mCount)) return true;
    DropIndex();
    return false;
  }
  const u32 mask = mIndex.size() - 1;
  u32 slot = Slot(stat->mId, mask);
  while (mIndex[slot]) slot = (slot + 1) & mask;
  mIndex[slot] = stat;
  return true;
}

void CStatsTable::FreeRecords() {
  TStatsTable* t = Table();
  if (!t) return;
  EndNoticePasses(this);
  t->mCount = 0;
  t->DropIndex();
  TStatsPool* pool = CSingleton<TStatsPool>::Get();
  for (TStat*& head : t->mBuckets) {
    TStat* s = head;
    head = nullptr;
    while (s) {
      TStat* next = s->mNext;
      s->~TStat();
      if (pool) pool->mPool.free(s);
      s = next;
    }
  }
}

void CStatsTable::Clear() {
  if (IsEmpty()) return;
  FreeRecords();
  TStatsTable* fresh = NewBucketTable(mTable->mName);
  // Without a new table the old one, now empty, serves.
  if (!fresh) return;
  cfg::DestroyObject(0, mTable);
  mTable = fresh;
}

bool CStatsTable::IsEmpty() const {
  const TStatsTable* t = Table();
  if (!t) return true;
  for (const TStat* head : t->mBuckets)
    if (head) return false;
  return true;
}

const CStatsTable::TStat* CStatsTable::FindStat(u32 id) const {
  const TStatsTable* t = Table();
  if (!t) return nullptr;
  if (!t->mIndex.empty()) return t->Indexed(id);
  for (const TStat* s = t->mBuckets[BucketOf(id)]; s; s = s->mNext)
    if (s->mId == id) return s;
  return nullptr;
}

CStatsTable::TStat* CStatsTable::GetOrCreateStat(u32 id) {
  if (TStat* found = const_cast<TStat*>(FindStat(id))) return found;
  TStatsTable* t = Table();
  if (!t) return nullptr;
  CSingleton<TStatsPool>::Create();
  TStatsPool* pool = CSingleton<TStatsPool>::Get();
  void* item = pool ? pool->mPool.alloc() : nullptr;
  if (!item) return nullptr;
  TStat* s = ::new (item) TStat();
  s->mId = id;
  TStat*& head = t->mBuckets[BucketOf(id)];
  s->mNext = head;
  head = s;
  ++t->mCount;
  t->Index(s);
  return s;
}

float CStatsTable::GetStat(u32 id, float def) const {
  const TStat* s = FindStat(id);
  return s ? s->mValue : def;
}

s32 CStatsTable::GetStatInt(u32 id, s32 def, s32 mode) const {
  const TStat* s = FindStat(id);
  const float value = s ? s->mValue : float(def);
  if (mode == 0) return ClampFloatToInt(value + 0.5f);
  if (mode == 1) return ClampFloatToInt(value);
  return def;
}

void CStatsTable::Update(TStat* stat, const char* reason) {
  const float old = stat->mValue;
  stat->Recompute();
  if (!stat->mListeners.empty()) Notify(stat, old, reason);
}

void CStatsTable::Notify(TStat* stat, float oldValue, const char* reason) {
  const TMsgStatChanged msg{mSerial, stat->mId, stat->mValue, oldValue, reason};
  // The count is read again after every delivery, so a listener registered meanwhile is told in this
  // same pass. A listener may also unregister others, clear the table or destroy it: the pass record
  // keeps its place across removals and learns when the records are gone.
  TNoticePass pass{gNoticePasses, this, stat, 0, true, {}};
  gNoticePasses = &pass;
  while (pass.mAlive && pass.mNextIndex < pass.mStat->mListeners.size()) {
    CChannel* channel = pass.mStat->mListeners[pass.mNextIndex++].Get();
    if (!channel || pass.mLeft.contains(channel)) continue;
    channel->SendMessage(msg);
  }
  // Passes end in the reverse order of their start.
  gNoticePasses = pass.mNext;
}

void CStatsTable::AddToStat(u32 id, float amount, const char* reason) {
  TStat* s = GetOrCreateStat(id);
  if (!s) return;
  s->mAdditive += amount;
  Update(s, reason);
}

void CStatsTable::SetStat(u32 id, float value) {
  TStat* s = GetOrCreateStat(id);
  if (!s) return;
  s->mBase = value;
  Update(s, nullptr);
}

void CStatsTable::DefineStat(u32 id, float base, float multiplier, u32 flags) {
  TStat* s = GetOrCreateStat(id);
  if (!s) return;
  s->mBase = base;
  s->mMultiplier = multiplier;
  s->mBonusMultiplier = 1.0f;
  s->mAdditive = 0.0f;
  s->mZeroingCount = 0;
  s->mFlags = flags;
  Update(s, nullptr);
}

namespace {

// The ids of the other table in table order: a listener told of one change may change either table,
// so the walk must not hold records across notices.
// A modifier stat's parts, taken before the target changes.
struct TParts {
  float mBase, mMultiplier, mAdditive, mBonusMultiplier;
  s32 mZeroingCount;
  u32 mId, mFlags;
  static TParts Of(const CStatsTable::TStat& s) {
    return {s.mBase, s.mMultiplier, s.mAdditive, s.mBonusMultiplier, s.mZeroingCount, s.mId, s.mFlags};
  }
};

template <class F>
bool ForEachIdOf(const CStatsTable& other, F&& f) {
  if (other.IsEmpty()) return true;
  dtl::svector<u32> ids;
  other.ForEachStat([&](const CStatsTable::TStat& s) { ids.push_back(s.mId); });
  const WeakPtr<CStatsTable> alive(const_cast<CStatsTable*>(&other));
  for (u32 id : ids) {
    if (!alive) return true;
    const CStatsTable::TStat* s = other.FindStat(id);
    if (s && !f(*s)) return false;
  }
  return true;
}

}  // namespace

namespace {

// One modifier stat applied to a target stat, or taken from it. Refused, with the target unchanged,
// when a part or the value would leave the float range: an infinite part is never given back by the
// removal, so the stat would stay wrong for good.
bool ChangeByModifier(CStatsTable::TStat& t, const TParts& mod, bool remove) {
  CStatsTable::TStat n;
  n.mBase = t.mBase;
  n.mMultiplier = t.mMultiplier;
  n.mAdditive = t.mAdditive;
  n.mBonusMultiplier = t.mBonusMultiplier;
  n.mZeroingCount = t.mZeroingCount;
  if (!remove && (mod.mFlags & CStatsTable::kFlagSet)) n.ResetParts();
  const s64 sign = remove ? -1 : 1;
  auto scale = [&](float factor) {
    // A factor of 0 zeroes through the count, so that the removal can undo it.
    if (factor == 0.0f) AddToCount(n.mZeroingCount, sign);
    else if (remove) n.mBonusMultiplier /= factor;
    else n.mBonusMultiplier *= factor;
  };
  AddToCount(n.mZeroingCount, sign * mod.mZeroingCount);
  scale(mod.mBonusMultiplier);
  n.mAdditive += float(sign) * mod.mAdditive;
  n.mAdditive += float(sign) * mod.mBase;
  scale(mod.mMultiplier);
  n.Recompute();
  if (!IsFinite(n.mAdditive) || !IsFinite(n.mBonusMultiplier) || !IsFinite(n.mValue)) return false;
  if (!remove && (mod.mFlags & CStatsTable::kFlagSet)) t.ResetParts();  // the notice's old value is 0
  t.mBase = n.mBase;
  t.mMultiplier = n.mMultiplier;
  t.mAdditive = n.mAdditive;
  t.mBonusMultiplier = n.mBonusMultiplier;
  t.mZeroingCount = n.mZeroingCount;
  return true;
}

}  // namespace

bool CStatsTable::AddStats(const CStatsTable& other) { return ChangeByTable(other, false); }

bool CStatsTable::RemoveStats(const CStatsTable& other) { return ChangeByTable(other, true); }

bool CStatsTable::ChangeByTable(const CStatsTable& other, bool remove) {
  if (!other.Table()) return false;
  if (!Table()) return true;
  const WeakPtr<CStatsTable> self(this);
  bool all = true;
  ForEachIdOf(other, [&](const TStat& m) {
    if (!self) return false;
    // The modifier's parts are read before the target changes: they may be the same table.
    const TParts mod = TParts::Of(m);
    TStat* t = remove ? const_cast<TStat*>(FindStat(mod.mId)) : GetOrCreateStat(mod.mId);
    if (!t) return true;
    if (!ChangeByModifier(*t, mod, remove)) {
      all = false;
      return true;
    }
    Update(t, nullptr);
    return true;
  });
  return all;
}

bool CStatsTable::SetStats(const CStatsTable& other) {
  if (!other.Table()) return false;
  const WeakPtr<CStatsTable> self(this);
  ForEachIdOf(other, [&](const TStat& m) {
    if (!self) return false;
    const TParts mod = TParts::Of(m);
    TStat* t = GetOrCreateStat(mod.mId);
    if (!t) return true;
    if (mod.mFlags & kFlagSet) t->ResetParts();
    t->mBase = mod.mBase;
    t->mMultiplier = mod.mMultiplier;
    Update(t, nullptr);
    return true;
  });
  return true;
}

bool CStatsTable::CopyStats(const CStatsTable& other) {
  if (!other.Table()) return false;
  if (&other == this) return true;
  other.ForEachStat([&](const TStat& m) {
    TStat* t = GetOrCreateStat(m.mId);
    if (!t) return;
    t->mValue = m.mValue;
    t->mBase = m.mBase;
    t->mMultiplier = m.mMultiplier;
    t->mAdditive = m.mAdditive;
    t->mBonusMultiplier = m.mBonusMultiplier;
    t->mZeroingCount = m.mZeroingCount;
    t->mFlags = m.mFlags;
  });
  return true;
}

void CStatsTable::RegisterToStatChanges(u32 id, CChannel* channel) {
  TStat* s = GetOrCreateStat(id);
  if (!s || HasListener(*s, channel)) return;
  s->mListeners.push_back(WeakPtr<CChannel>(channel));
}

void CStatsTable::UnregisterFromStatChanges(u32 id, CChannel* channel) {
  TStat* s = const_cast<TStat*>(FindStat(id));
  if (!s) return;
  for (u32 i = 0; i < s->mListeners.size(); ++i) {
    if (s->mListeners[i].Get() != channel) continue;
    s->mListeners.erase(s->mListeners.begin() + i);
    for (TNoticePass* pass = gNoticePasses; pass; pass = pass->mNext) {
      if (pass->mStat != s || i >= pass->mNextIndex) continue;
      --pass->mNextIndex;
      if (channel && !pass->mLeft.contains(channel)) pass->mLeft.push_back(channel);
    }
    return;
  }
}

void CStatsTable::RegisterCallbacks(CChannel* channel) {
  if (!channel) return;
  channel->RegisterCallback(this, &CStatsTable::OnAddStatBonus);
  channel->RegisterCallback(this, &CStatsTable::OnRemoveStatBonus);
  channel->RegisterCallback(this, &CStatsTable::OnAddStats);
  channel->RegisterCallback(this, &CStatsTable::OnRemoveStats);
  channel->RegisterCallback(this, &CStatsTable::OnSetStat);
  channel->RegisterCallback(this, &CStatsTable::OnSetStats);
  channel->RegisterCallback(this, &CStatsTable::OnGetStat);
  channel->RegisterCallback(this, &CStatsTable::OnGetStats);
  channel->RegisterCallback(this, &CStatsTable::OnRegisterToStatChanges);
}

void CStatsTable::UnregisterCallbacks(CChannel* channel) {
  if (!channel) return;
  channel->RemoveCallback(this, &CStatsTable::OnAddStatBonus);
  channel->RemoveCallback(this, &CStatsTable::OnRemoveStatBonus);
  channel->RemoveCallback(this, &CStatsTable::OnAddStats);
  channel->RemoveCallback(this, &CStatsTable::OnRemoveStats);
  channel->RemoveCallback(this, &CStatsTable::OnSetStat);
  channel->RemoveCallback(this, &CStatsTable::OnSetStats);
  channel->RemoveCallback(this, &CStatsTable::OnGetStat);
  channel->RemoveCallback(this, &CStatsTable::OnGetStats);
  channel->RemoveCallback(this, &CStatsTable::OnRegisterToStatChanges);
}

// ---- message handlers ----
// The records are the senders'; the handlers write the answer fields through them.

void CStatsTable::OnAddStatBonus(const TMsgAddStatBonus* msg) {
  TStat* s = GetOrCreateStat(msg->mStatId);
  if (!s) return;
  ApplyBonus(*s, msg->mAmount, msg->mMultiplicative);
  Update(s, nullptr);
}

void CStatsTable::OnRemoveStatBonus(const TMsgRemoveStatBonus* msg) {
  TStat* s = const_cast<TStat*>(FindStat(msg->mStatId));
  if (!s) return;
  if (!msg->mMultiplicative) s->mAdditive -= msg->mAmount;
  else if (msg->mAmount != 0.0f) s->mBonusMultiplier /= msg->mAmount;
  else AddToCount(s->mZeroingCount, -1);
  Update(s, nullptr);
}

void CStatsTable::OnAddStats(const TMsgAddStats* msg) {
  if (msg->mTable) AddStats(*msg->mTable);
}

void CStatsTable::OnRemoveStats(const TMsgRemoveStats* msg) {
  if (msg->mTable) RemoveStats(*msg->mTable);
}

namespace {

void SetPart(CStatsTable::TStat& s, float value, bool multiplicative) {
  if (!multiplicative) {
    s.mBase = value;
    s.mAdditive = 0.0f;
  } else {
    s.mMultiplier = value;
    s.mBonusMultiplier = 1.0f;
  }
}

}  // namespace

void CStatsTable::OnSetStat(const TMsgSetStat* msg) {
  TStat* s = GetOrCreateStat(msg->mStatId);
  if (!s) return;
  SetPart(*s, msg->mValue, msg->mMultiplicative);
  Update(s, nullptr);
}

void CStatsTable::OnSetStats(const TMsgSetStats* msg) {
  const TMsgSetStats copy = *msg;
  const WeakPtr<CStatsTable> self(this);
  for (u32 i = 0, n = ClampCount(copy.mCount); i < n && self; ++i) {
    TStat* s = GetOrCreateStat(copy.mStatIds[i]);
    if (!s) continue;
    SetPart(*s, copy.mValues[i], copy.mMultiplicative[i]);
    Update(s, nullptr);
  }
}

void CStatsTable::OnGetStat(const TMsgGetStat* msg) {
  auto* out = const_cast<TMsgGetStat*>(msg);
  out->mValue = GetStat(msg->mStatId, 0.0f);
  out->mAnswered = true;
}

void CStatsTable::OnGetStats(const TMsgGetStats* msg) {
  auto* out = const_cast<TMsgGetStats*>(msg);
  out->mAnswered = true;
  for (u32 i = 0, n = ClampCount(msg->mCount); i < n; ++i) out->mValues[i] = GetStat(msg->mStatIds[i], 0.0f);
}

void CStatsTable::OnRegisterToStatChanges(const TMsgRegisterToStatChanges* msg) {
  auto* out = const_cast<TMsgRegisterToStatChanges*>(msg);
  const u32 n = ClampCount(msg->mCount);
  if (msg->mMode == 0) {
    out->mAnswered = true;
    for (u32 i = 0; i < n; ++i) RegisterToStatChanges(msg->mStatIds[i], msg->mChannel);
  } else if (msg->mMode == 1) {
    out->mAnswered = true;
    for (u32 i = 0; i < n; ++i) UnregisterFromStatChanges(msg->mStatIds[i], msg->mChannel);
  }
}

// ---- documents ----

namespace {

bool IsNumericCell(u32 type) { return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT; }

}  // namespace

bool CStatsTable::Load(const resLock& lock) {
  if (lock.GetType() != res::TYPE_DICT) return false;
  const u32 pairs = lock.GetSize();
  // Room for every stat of the document at once (at most one new name and record per pair): the
  // indexes then never grow during the load. Without that room they grow as they go.
  ReserveStatIds(pairs);
  if (TStatsTable* t = Table()) t->Reserve(pairs);
  // The keys are read a few pairs ahead of their stats and their registry slots fetched meanwhile:
  // in a document of thousands of new names each look-up would otherwise wait on memory.
  constexpr u32 kAhead = 8;
  THashName ahead[kAhead];
  bool aheadIsKey[kAhead] = {};
  auto readKey = [&](u32 p) {
    const resLock key = lock.DictKey(p);
    const u32 keyType = key.GetType();
    aheadIsKey[p % kAhead] = keyType == res::TYPE_ID || keyType == res::TYPE_STRING;
    if (!aheadIsKey[p % kAhead]) return;
    ahead[p % kAhead] = ResReadHashString(key, THashName());
    PrefetchStatId(ahead[p % kAhead]);
  };
  for (u32 p = 0; p < pairs && p < kAhead; ++p) readKey(p);
  for (u32 p = 0; p < pairs; ++p) {
    if (!aheadIsKey[p % kAhead]) return false;
    const u32 id = GetStatId(ahead[p % kAhead]);
    if (p + kAhead < pairs) readKey(p + kAhead);
    const resLock value = lock.DictVal(p);
    if (!value.IsValid() || !value.cell->IsCellArray()) return false;
    TStat* s = GetOrCreateStat(id);
    if (!s) return false;
    const u32 count = value.GetSize();
    // An unknown key or a number out of the float range (NaN, an infinity, a float beyond) ends the
    // load after what came before it.
    bool good = true;
    for (u32 i = 0; i < count && good; ++i) {
      const resLock element = value.Item(i);
      const u32 type = element.GetType();
      if (type != res::TYPE_ID && type != res::TYPE_STRING) {
        const float base = ResReadFloat(element, 0.0f);
        if (IsFinite(base)) s->mBase = base;
        else good = false;
        continue;
      }
      const THashName name = ResReadHashString(element, THashName());
      // The number after a key; a key at the end of the array, or followed by something that is no
      // number, takes its default.
      const resLock next = i + 1 < count ? value.Item(i + 1) : resLock();
      auto number = [&](float def) {
        if (i + 1 < count) ++i;
        const float n = IsNumericCell(next.GetType()) ? ResReadFloat(next, def) : def;
        if (IsFinite(n)) return n;
        good = false;
        return def;
      };
      if (name == kKeyAdd.Get()) {
        const float n = number(0.0f);
        if (good) s->mBase = n;
      } else if (name == kKeySet.Get()) {
        const float n = number(0.0f);
        if (!good) break;
        s->mBase = n;
        s->mFlags |= kFlagSet;
      } else if (name == kKeyAddBonus.Get()) {
        const float n = number(0.0f);
        if (good) s->mAdditive = n;
      } else if (name == kKeyMul.Get()) {
        const float n = number(1.0f);
        if (good) s->mMultiplier = n;
      } else if (name == kKeyMulBonus.Get()) {
        const float n = number(0.0f);
        if (good) s->mBonusMultiplier = n;
      } else if (name == kKeyMulZeroBonus.Get()) {
        if (next.GetType() == res::TYPE_UINT) {
          // Saves write the count as an unsigned cell: its bits come back as they were written.
          s->mZeroingCount = s32(next.AsUInt(0));
          if (i + 1 < count) ++i;
        } else {
          const u32 zeroing = ClampFloatToUInt(number(0.0f));
          if (good) s->mZeroingCount = zeroing > u32(INT32_MAX) ? INT32_MAX : s32(zeroing);
        }
      } else {
        good = false;
      }
    }
    const WeakPtr<CStatsTable> self(this);
    Update(s, nullptr);
    if (!good || !self) return false;
  }
  return true;
}

bool CStatsTable::Save(res::CEditResRef& dictionary) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  ForEachStat([&](const TStat& s) {
    res::CEditResRef array = tree->NewCell(res::TYPE_ARRAY);
    if (array.IsEmpty()) return;
    u32 parts = 0;
    auto add = [&](const qot::HashStringConst& key, auto number) {
      array.Add(key.Get());
      array.Add(number);
      ++parts;
    };
    if (s.mBase != 0.0f) add((s.mFlags & kFlagSet) ? kKeySet : kKeyAdd, s.mBase);
    if (s.mAdditive != 0.0f) add(kKeyAddBonus, s.mAdditive);
    if (s.mMultiplier != 1.0f) add(kKeyMul, s.mMultiplier);
    if (s.mBonusMultiplier != 1.0f) add(kKeyMulBonus, s.mBonusMultiplier);
    if (s.mZeroingCount != 0) add(kKeyMulZeroBonus, u32(s.mZeroingCount));
    if (parts) dictionary.AddPairCell(THashName(GetStatName(s.mId)), array);
  });
  return true;
}

}  // namespace qoz::game

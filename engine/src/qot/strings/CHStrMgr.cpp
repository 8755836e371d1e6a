// The string table: open-addressed slots holding the start of each text, keyed by a hash of the
// case-folded text; every item carries the case-folded CRC-32 of its text as well.
#include "qot/strings/CHStrMgr.h"

#include <cstddef>
#include <cstring>

#include "qot/debug/assert.h"
#include "qot/strings/HashString.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/hash/hash.h"
#include "sal/crt.h"
#include "strings/StrAllocator.h"

namespace qoz::qot {

using TItem = CHStrMgr::TItem;
using TExtItem = CHStrMgr::TExtItem;

bool CHStrMgr::sLive = false;

namespace {

// The two empty items, both static with hash 0: the NS one first, then the CS one, an alias of it.
struct TEmpties {
  TExtItem ns;
  TExtItem cs;
};
constinit TEmpties gEmpties = {
    {{0, 0, 1, CHStrMgr::kStatic, 0, StrAllocator::kStaticClass, 1, nullptr}, ""},
    {{0, 0, 1, CHStrMgr::kStatic, 1, StrAllocator::kStaticClass, 1, &gEmpties.ns.item}, ""},
};

// A slot holds the item, the text's length and its first kSlotText bytes; names that fit there,
// most of them, are found and compared without touching their records, so a look-up from a text
// costs one cache line. Longer names compare the rest of their text in the record. The item
// pointer is kept in 48 bits (user addresses on the platforms we run on) to leave room for the
// text. Home slots come from a hash of the case-folded text made for this table (LookupHash),
// cheaper than the CRC the items carry, which look-ups therefore never compute. Linear probing
// keeps a run of neighbours in one or two lines; removal shifts the run back, so there are no
// tombstones.
constexpr u32 kSlotText = 24;
constexpr u16 kAliasBit = 0x8000;
constexpr u16 kLongLength = 0x7FFF;  // lengths from here up: the record's length decides
struct alignas(32) TSlot {
  u16 length;  // min(length, kLongLength), with kAliasBit for an alias
  u16 itemHigh;
  u32 itemLow;
  char text[kSlotText];  // the item's own spelling, zero-filled past its end

  TItem* Item() const { return reinterpret_cast<TItem*>(uintptr_t(itemHigh) << 32 | itemLow); }
  bool Used() const { return itemHigh | itemLow; }
  bool IsAlias() const { return length & kAliasBit; }
};
static_assert(sizeof(TSlot) == 32, "two slots to a cache line");

inline u64 Load8(const char* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

// The n (below 8) bytes at p, zero-filled, without reading past them.
inline u64 LoadTail(const char* p, u32 n) {
  if (n >= 4) {
    u32 lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return u64(lo) | u64(hi) << (8 * (n - 4));
  }
  if (n == 0) return 0;
  const u8* b = reinterpret_cast<const u8*>(p);
  return u64(b[0]) | u64(b[n / 2]) << (8 * (n / 2)) | u64(b[n - 1]) << (8 * (n - 1));
}

// A-Z to a-z in eight bytes at once, every other byte (those of 0x80 and above too) unchanged:
// two texts compare equal ignoring case exactly when their folded words do.
inline u64 FoldWord(u64 w) {
  constexpr u64 kHigh = 0x8080808080808080ull;
  const u64 low = w & ~kHigh;
  const u64 atLeastA = (low + 0x3F3F3F3F3F3F3F3Full) & kHigh;
  const u64 pastZ = (low + 0x2525252525252525ull) & kHigh;
  return w | ((atLeastA & ~pastZ & ~w) >> 2);
}

inline u64 Mix(u64 h, u64 w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

// What a look-up needs of its text: the length, the home hash and the first kSlotText bytes as
// words, as they are and folded.
struct TKey {
  const char* text;
  u32 n;
  u32 hash;
  u64 exact[kSlotText / 8];
  u64 folded[kSlotText / 8];
};

TKey MakeKey(const char* text, u32 n) {
  TKey k{text, n, 0, {}, {}};
  u64 h = 0x243F6A8885A308D3ull ^ n;
  u32 at = 0;
  for (; at + 8 <= n; at += 8) {
    const u64 w = Load8(text + at);
    const u64 f = FoldWord(w);
    if (at < kSlotText) {
      k.exact[at / 8] = w;
      k.folded[at / 8] = f;
    }
    h = Mix(h, f);
  }
  if (at < n) {
    const u64 w = LoadTail(text + at, n - at);
    const u64 f = FoldWord(w);
    if (at < kSlotText) {
      k.exact[at / 8] = w;
      k.folded[at / 8] = f;
    }
    h = Mix(h, f);
  }
  h *= 0xFF51AFD7ED558CCDull;
  k.hash = u32(h >> 32);
  return k;
}

constexpr u16 SlotLength(u32 n) { return n < kLongLength ? u16(n) : kLongLength; }

TSlot MakeSlot(TItem* item) {
  const uintptr_t p = reinterpret_cast<uintptr_t>(item);
  TSlot s{u16(SlotLength(item->mLength) | (item->mAlias ? kAliasBit : 0)), u16(p >> 32), u32(p), {}};
  std::memcpy(s.text, item->GetText(), item->mLength < kSlotText ? item->mLength : kSlotText);
  return s;
}

// The home hash of a filed slot: from its own text when the name fits there.
u32 HomeHash(const TSlot& s) {
  const u32 n = s.length & ~kAliasBit;
  if (n <= kSlotText) return MakeKey(s.text, n).hash;
  const TItem* item = s.Item();
  return MakeKey(item->GetText(), item->mLength).hash;
}

// The table starts with 1,024 slots (home slot hash & (slots - 1)) and doubles before it is four
// fifths full. Runs stay a few slots long, mostly within one or two cache lines.
constexpr u32 kInitialSlots = 1024;
constexpr u32 kMaxSlots = 1u << 26;
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
// Filled with the two empty items on the first Init (ResetSlots).
alignas(64) constinit TSlot gInitialSlots[kInitialSlots] = {};
TSlot* gSlots = gInitialSlots;
void* gSlotsBlock = nullptr;  // the heap block gSlots lies in, aligned up to a cache line
u32 gMask = kInitialSlots - 1;
u32 gCount = 0;

// The records of one start of the table. A generation shut down while handles still hold some of
// its items is parked until the last of them is dropped.
struct TGeneration {
  StrAllocator allocator;
  TGeneration* next = nullptr;
  // The installation of the allocators its pools came from.
  u32 installation = 0;
};
TGeneration* gCurrent = nullptr;
TGeneration* gParked = nullptr;
// Generations parked while their allocators went down: their heap went with them, so they are kept
// as they are and never freed through the allocators installed since.
TGeneration* gStranded = nullptr;
u32 gRetiredLive = 0;
bool gMisuseReported = false;

void DestroyParked() {
  const u32 installation = mem::GetInstallationCount();
  while (TGeneration* g = gParked) {
    gParked = g->next;
    if (g->installation != installation) {
      g->next = gStranded;
      gStranded = g;
      continue;
    }
    // A retired long text dropped while another parked generation came from other allocators was
    // kept; it goes now, with its record, through the allocators it came from.
    g->allocator.FreeRetiredTexts();
    g->allocator.Destroy();
    cfg::DestroyObject(0, g);
  }
}

// Whether every parked generation came from the allocators installed now.
bool ParkedUnderTheseAllocators() {
  for (const TGeneration* g = gParked; g; g = g->next)
    if (g->installation != mem::GetInstallationCount()) return false;
  return true;
}

// At process exit the table goes down as a whole, so that strings destroyed later find their
// items retired rather than freed.
struct TTableOwner {
  ~TTableOwner() { CHStrMgr::Shutdown(); }
};
TTableOwner gOwner;
HashStringConst* gConsts = nullptr;

constexpr u8 Fold(u8 c) { return (c >= 'A' && c <= 'Z') ? u8(c + 32) : c; }

// Names are short: comparing in words inline beats a call into the C library.
inline bool SameBytes(const char* a, const char* b, u32 n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    u64 x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; n; --n) {
    if (*a++ != *b++) return false;
  }
  return true;
}

bool EqualNoCase(const char* a, const char* b, u32 n) {
  if (SameBytes(a, b, n)) return true;
  for (u32 i = 0; i < n; ++i) {
    if (Fold(u8(a[i])) != Fold(u8(b[i]))) return false;
  }
  return true;
}

TItem* EmptyOf(int mode) { return mode == CHStrMgr::kModeCS ? &gEmpties.cs.item : &gEmpties.ns.item; }

// Files a slot at the end of its run; the caller has made room.
void Place(TSlot* slots, u32 mask, const TSlot& slot, u32 hash) {
  u32 i = hash & mask;
  while (slots[i].Used()) i = (i + 1) & mask;
  slots[i] = slot;
}

bool Grow() {
  const u32 oldSize = gMask + 1;
  const u32 newSize = oldSize * 2;
  if (newSize > kMaxSlots) return false;
  // Large arrays start on a large page and ask to be backed by such pages: each look-up reads one
  // slot at random, and with 4 KiB pages most of them would also miss the address translation.
  const u64 bytes = u64(newSize) * sizeof(TSlot);
  const uintptr_t align = bytes >= kLargePage ? kLargePage : 64;
  void* block = mem::Alloc(u32(bytes + align - alignof(std::max_align_t)), 0, nullptr);
  if (!block) return false;
  auto* slots = reinterpret_cast<TSlot*>((reinterpret_cast<uintptr_t>(block) + align - 1) & ~(align - 1));
  if (align == kLargePage) sal::AdviseLargePages(slots, bytes);
  std::memset(static_cast<void*>(slots), 0, bytes);
  // Old slots in order: items of one run keep their order in the new table.
  for (u32 i = 0; i < oldSize; ++i) {
    if (gSlots[i].Used()) Place(slots, newSize - 1, gSlots[i], HomeHash(gSlots[i]));
  }
  if (gSlotsBlock) mem::Free(gSlotsBlock, nullptr);
  gSlotsBlock = block;
  gSlots = slots;
  gMask = newSize - 1;
  return true;
}

// False when the table can neither take one more item nor grow, or the item's address does not
// fit a slot.
bool Link(TItem* item, u32 hash) {
  if (reinterpret_cast<uintptr_t>(item) >> 48) return false;
  if (u64(gCount + 1) * 5 > u64(gMask + 1) * 4 && !Grow() && gCount + 2 > gMask + 1) return false;
  Place(gSlots, gMask, MakeSlot(item), hash);
  ++gCount;
  return true;
}

bool Unlink(TItem* item) {
  u32 i = MakeKey(item->GetText(), item->mLength).hash & gMask;
  for (; gSlots[i].Item() != item; i = (i + 1) & gMask) {
    if (!gSlots[i].Used()) return false;
  }
  // Entries further down the run move up into the hole unless their home lies after it.
  for (u32 j = (i + 1) & gMask; gSlots[j].Used(); j = (j + 1) & gMask) {
    const u32 home = HomeHash(gSlots[j]) & gMask;
    if (((j - home) & gMask) >= ((j - i) & gMask)) {
      gSlots[i] = gSlots[j];
      i = j;
    }
  }
  gSlots[i] = TSlot{};
  --gCount;
  return true;
}

// A new record for the text, its hash that of its own text.
TItem* Create(const char* text, u32 n) {
  if (n >= 0x7FFFFFFFu || !gCurrent) return nullptr;
  TItem* item = gCurrent->allocator.Alloc(n);
  if (!item) return nullptr;
  item->mHash = StringHashN(text, n);
  item->mLength = n;
  item->mRefs = 0;
  item->mStatic = CHStrMgr::kOwned;
  item->mAlias = 0;
  item->mCanonical = nullptr;
  char* dst = const_cast<char*>(item->GetText());
  std::memcpy(dst, text, n);
  dst[n] = 0;
  return item;
}

// A new item filed in the table, or null when memory runs out.
TItem* CreateLinked(const TKey& key) {
  TItem* item = Create(key.text, key.n);
  if (item && !Link(item, key.hash)) {
    gCurrent->allocator.Free(item);
    return nullptr;
  }
  return item;
}

// Whether the slot holds the key's text, ignoring case or exactly. Lengths are equal; past the
// text both sides are zero, so the slot's words compare whole.
inline bool SlotEqualNoCase(const TSlot& s, const TKey& k) {
  u64 diff = 0;
  for (u32 w = 0; w < kSlotText / 8; ++w) diff |= FoldWord(Load8(s.text + 8 * w)) ^ k.folded[w];
  if (diff) return false;
  return k.n <= kSlotText || EqualNoCase(s.Item()->GetText() + kSlotText, k.text + kSlotText, k.n - kSlotText);
}
inline bool SlotSame(const TSlot& s, const TKey& k) {
  u64 diff = 0;
  for (u32 w = 0; w < kSlotText / 8; ++w) diff |= Load8(s.text + 8 * w) ^ k.exact[w];
  if (diff) return false;
  return k.n <= kSlotText || SameBytes(s.Item()->GetText() + kSlotText, k.text + kSlotText, k.n - kSlotText);
}
inline bool SameLength(const TSlot& s, const TKey& k) {
  return (s.length & ~kAliasBit) == SlotLength(k.n) && (k.n < kLongLength || s.Item()->mLength == k.n);
}

// The case-insensitive item of the text, or null when there is none yet.
TItem* FindCanonical(const TKey& k) {
  for (u32 i = k.hash & gMask;; i = (i + 1) & gMask) {
    const TSlot& s = gSlots[i];
    if (!s.Used()) return nullptr;
    if (!SameLength(s, k) || !SlotEqualNoCase(s, k)) continue;
    if (!s.IsAlias()) return s.Item();
    return s.Item()->mCanonical;  // an alias that lost its canonical item ends the search
  }
}

// The alias of exactly this spelling, or null.
TItem* FindAlias(const TKey& k) {
  for (u32 i = k.hash & gMask;; i = (i + 1) & gMask) {
    const TSlot& s = gSlots[i];
    if (!s.Used()) return nullptr;
    if (s.IsAlias() && SameLength(s, k) && SlotSame(s, k)) return s.Item();
  }
}

TItem* Find(const char* text, u32 n, int mode) {
  const TKey key = MakeKey(text, n);
  if (mode != CHStrMgr::kModeCS) {
    if (TItem* item = FindCanonical(key)) return item;
    TItem* item = CreateLinked(key);
    return item ? item : EmptyOf(mode);
  }
  if (TItem* alias = FindAlias(key)) return alias;
  TItem* canonical = FindCanonical(key);
  if (!canonical) {
    canonical = CreateLinked(key);
    if (!canonical) return EmptyOf(mode);
  }
  TItem* alias = Create(text, n);
  if (!alias) {
    if (canonical->mRefs == 0) CHStrMgr::Release(canonical);
    return EmptyOf(mode);
  }
  alias->mAlias = 1;
  alias->mCanonical = canonical;
  ++canonical->mRefs;
  if (!Link(alias, key.hash)) {
    gCurrent->allocator.Free(alias);
    if (--canonical->mRefs == 0) CHStrMgr::Release(canonical);
    return EmptyOf(mode);
  }
  return alias;
}

// Leaves the table with its two empty items only.
void ResetSlots() {
  if (gSlotsBlock) mem::Free(gSlotsBlock, nullptr);
  gSlotsBlock = nullptr;
  gSlots = gInitialSlots;
  gMask = kInitialSlots - 1;
  std::memset(static_cast<void*>(gInitialSlots), 0, sizeof gInitialSlots);
  gCount = 0;
  Link(&gEmpties.ns.item, MakeKey("", 0).hash);
  Link(&gEmpties.cs.item, MakeKey("", 0).hash);
}

// A retired item's last handle let go. Its record goes with its parked generation, once every
// retired item is dropped.
void ReleaseRetired(TItem* item) {
  if (CHStrMgr::IsLive() && !gMisuseReported) {
    gMisuseReported = true;
    QOZ_ASSERT_MSG(false, "HashString \"%s\" outlived CHStrMgr::Shutdown and was dropped after the table restarted",
                   item->GetText());
  }
  TItem* canonical = item->mAlias ? item->mCanonical : nullptr;
  // Without an installed allocator (late in process exit) memory is left alone; it stays reachable.
  // Nor is a text whose allocators have been replaced since it was parked.
  const bool canFree = mem::AreAllocatorsInstalled() && ParkedUnderTheseAllocators();
  if (canFree) StrAllocator::FreeRetiredText(item);
  --gRetiredLive;
  if (canonical && canonical != item && --canonical->mRefs == 0) CHStrMgr::Release(canonical);
  if (gRetiredLive == 0 && canFree) DestroyParked();
}

}  // namespace

TItem* CHStrMgr::GetEmptyNS() { return &gEmpties.ns.item; }
TItem* CHStrMgr::GetEmptyCS() { return &gEmpties.cs.item; }

TItem* CHStrMgr::Get(const char* text, int mode) {
  if (!text) return EmptyOf(mode);
  if (!sLive) Init();
  return Find(text, u32(std::strlen(text)), mode);
}

TItem* CHStrMgr::GetN(const char* text, u32 length, int mode) {
  if (!text) return EmptyOf(mode);
  if (!sLive) Init();
  return Find(text, length, mode);
}

TItem* CHStrMgr::GetHashed(const char* text, u32 /*hash*/, u32 length, int mode) {
  // Look-ups go by the table's own hash of the text, which costs less than checking the stored
  // one would; new items get the hash of their own text, so a wrong stored hash changes nothing.
  return GetN(text, length, mode);
}

TItem* CHStrMgr::ConcatText(TItem* a, const char* text, int mode) {
  if (!a) a = EmptyOf(mode);
  if (!text) text = "";
  if (!sLive) Init();
  const u64 n64 = u64(a->mLength) + std::strlen(text);
  if (n64 >= 0x7FFFFFFFu) return EmptyOf(mode);
  const u32 n = u32(n64);
  char local[256];
  char* buffer = n < sizeof local ? local : static_cast<char*>(mem::Alloc(n + 1, 0, nullptr));
  if (!buffer) return EmptyOf(mode);
  std::memcpy(buffer, a->GetText(), a->mLength);
  std::memcpy(buffer + a->mLength, text, n - a->mLength);
  buffer[n] = 0;
  TItem* item = Find(buffer, n, mode);
  if (buffer != local) mem::Free(buffer, nullptr);
  return item;
}

TItem* CHStrMgr::Concat(TItem* a, TItem* b, int mode) { return ConcatText(a, b ? b->GetText() : "", mode); }

TItem* CHStrMgr::AddStatic(TExtItem* embedded, const char* text) {
  if (!text) text = "";
  u32 n = 0;
  const u32 h = StringHash(text, n);
  TItem& item = embedded->item;
  item.mHash = h;
  item.mLength = n;
  item.mRefs = 1;
  item.mStatic = kStatic;
  item.mAlias = 0;
  item.mClass = StrAllocator::kStaticClass;
  item.mExternal = 1;
  item.mCanonical = nullptr;
  embedded->text = text;
  const TKey key = MakeKey(text, n);
  if (TItem* existing = FindCanonical(key)) return existing;
  // A constant the table has no room for stands alone: still a valid string, only not shared.
  Link(&item, key.hash);
  return &item;
}

void CHStrMgr::Release(TItem* item) {
  if (!item) return;
  if (item->mStatic) {
    if (item->mStatic == kRetired) ReleaseRetired(item);
    return;
  }
  TItem* canonical = item->mAlias ? item->mCanonical : nullptr;
  Unlink(item);
  if (gCurrent) gCurrent->allocator.Free(item);
  if (canonical && canonical != item && --canonical->mRefs == 0) Release(canonical);
}

void CHStrMgr::Init() {
  if (sLive) return;
  sLive = true;
  if (gCount == 0) ResetSlots();
  if (gRetiredLive == 0) DestroyParked();
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) {
    c->Bind(AddStatic(&c->mEmbedded, c->mEmbedded.text));
  }
  // Without pools every later Get answers the empty item.
  gCurrent = cfg::CreateObject<TGeneration>(0);
  if (gCurrent) gCurrent->installation = mem::GetInstallationCount();
  if (gCurrent && !gCurrent->allocator.Create()) {
    cfg::DestroyObject(0, gCurrent);
    gCurrent = nullptr;
  }
}

void CHStrMgr::Shutdown() {
  if (!sLive) return;
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) c->mItem = &gEmpties.ns.item;
  // Items still held are retired: out of the table, their records kept. The rest go with their
  // pools as a whole; only their long texts need freeing one by one.
  u32 held = 0;
  for (u32 i = 0; i <= gMask; ++i) {
    TItem* it = gSlots[i].Item();
    if (!it || it->mStatic) continue;
    if (it->mRefs > 0) {
      it->mStatic = kRetired;
      ++held;
    } else if (gCurrent) {
      gCurrent->allocator.FreeText(it);
    }
  }
  ResetSlots();
  if (gCurrent) {
    if (held) {
      gCurrent->next = gParked;
      gParked = gCurrent;
      gRetiredLive += held;
      gMisuseReported = false;
    } else {
      gCurrent->allocator.Destroy();
      cfg::DestroyObject(0, gCurrent);
    }
    gCurrent = nullptr;
  }
  if (gRetiredLive == 0) DestroyParked();
  sLive = false;
}

u32 CHStrMgr::GetItemCount() { return gCount; }
u32 CHStrMgr::GetBucketCount() { return gMask + 1; }
u32 CHStrMgr::GetRetiredCount() { return gRetiredLive; }
u32 CHStrMgr::GetClassCount(u32 cls) { return gCurrent ? gCurrent->allocator.GetCount(cls) : 0; }

u64 CHStrMgr::GetMemoryUsed() {
  const u64 slots = gSlots == gInitialSlots ? 0 : u64(gMask + 1) * sizeof(TSlot);
  return (gCurrent ? gCurrent->allocator.GetBytes() : 0) + slots;
}

void CHStrMgr::RegisterConst(HashStringConst* constant) {
  constant->mNextConst = gConsts;
  gConsts = constant;
  if (sLive) constant->Bind(AddStatic(&constant->mEmbedded, constant->mEmbedded.text));
}

void CHStrMgr::UnregisterConst(HashStringConst* constant) {
  for (HashStringConst** link = &gConsts; *link; link = &(*link)->mNextConst) {
    if (*link == constant) {
      *link = constant->mNextConst;
      break;
    }
  }
  if (!sLive) return;
  TItem* own = &constant->mEmbedded.item;
  constant->Reset(&gEmpties.ns.item);
  // The record leaves the table with its constant. Constants that shared it move to a record of
  // their own; strings made from the constant must not outlive it.
  if (!Unlink(own)) return;
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) {
    if (c->mItem == own) c->Bind(AddStatic(&c->mEmbedded, c->mEmbedded.text));
  }
}

HashString<CHStrMgrNS> FormatHashString(const char* format, va_list args) {
  char buffer[4096];
  if (!format) return HashString<CHStrMgrNS>();
  sal::VSPrintf(buffer, s32(sizeof buffer), format, args);
  return HashString<CHStrMgrNS>(buffer);
}

HashStringConst::HashStringConst(const char* text) {
  mEmbedded.item = TItem{0, 0, 0, CHStrMgr::kStatic, 0, StrAllocator::kStaticClass, 1, nullptr};
  mEmbedded.text = text ? text : "";
  CHStrMgr::RegisterConst(this);
}

HashStringConst::~HashStringConst() { CHStrMgr::UnregisterConst(this); }

void HashStringConst::Bind(TItem* item) {
  mItem = item;
  ++item->mRefs;
}

}  // namespace qoz::qot

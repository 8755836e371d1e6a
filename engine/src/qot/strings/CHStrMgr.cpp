// The string table: open-addressed slots keyed by the case-folded CRC-32 of each text.
#include "qot/strings/CHStrMgr.h"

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

// A slot keeps the hash and length beside the item, so a probe past other names compares
// without touching their records: a look-up costs the slot's cache line and, on a hit, the
// record's. Linear probing keeps a run of neighbours in one line; removal shifts the run back,
// so there are no tombstones.
struct TSlot {
  u32 hash;
  u32 length;
  TItem* item;  // null: free
};

// The table starts with 1,024 slots (home slot hash & (slots - 1)) and doubles before it is four
// fifths full. Runs stay a few slots long, mostly within one or two cache lines, and the smaller
// array stays cached better than a sparser one would (measured: 100,000 names in 2 MiB of slots
// look up as fast as in 4 MiB, at 20 bytes less per name).
constexpr u32 kInitialSlots = 1024;
constexpr u32 kMaxSlots = 1u << 26;
constinit TSlot gInitialSlots[kInitialSlots] = {{0, 0, &gEmpties.ns.item}, {0, 0, &gEmpties.cs.item}};
TSlot* gSlots = gInitialSlots;
u32 gMask = kInitialSlots - 1;
u32 gCount = 2;

// The records of one start of the table. A generation shut down while handles still hold some of
// its items is parked until the last of them is dropped.
struct TGeneration {
  StrAllocator allocator;
  TGeneration* next = nullptr;
};
TGeneration* gCurrent = nullptr;
TGeneration* gParked = nullptr;
u32 gRetiredLive = 0;
bool gMisuseReported = false;

void DestroyParked() {
  while (TGeneration* g = gParked) {
    gParked = g->next;
    g->allocator.Destroy();
    cfg::DestroyObject(0, g);
  }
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

// Files an item at the end of its run; the caller has made room.
void Place(TSlot* slots, u32 mask, TItem* item) {
  u32 i = item->mHash & mask;
  while (slots[i].item) i = (i + 1) & mask;
  slots[i] = TSlot{item->mHash, item->mLength, item};
}

bool Grow() {
  const u32 oldSize = gMask + 1;
  const u32 newSize = oldSize * 2;
  if (newSize > kMaxSlots) return false;
  auto* slots = static_cast<TSlot*>(mem::Alloc(newSize * u32(sizeof(TSlot)), 0, nullptr));
  if (!slots) return false;
  std::memset(static_cast<void*>(slots), 0, size_t(newSize) * sizeof(TSlot));
  // Old slots in order: items of one run keep their order in the new table.
  for (u32 i = 0; i < oldSize; ++i) {
    if (gSlots[i].item) Place(slots, newSize - 1, gSlots[i].item);
  }
  if (gSlots != gInitialSlots) mem::Free(gSlots, nullptr);
  gSlots = slots;
  gMask = newSize - 1;
  return true;
}

// False when the table can neither take one more item nor grow.
bool Link(TItem* item) {
  if (u64(gCount + 1) * 5 > u64(gMask + 1) * 4 && !Grow() && gCount + 2 > gMask + 1) return false;
  Place(gSlots, gMask, item);
  ++gCount;
  return true;
}

bool Unlink(TItem* item) {
  u32 i = item->mHash & gMask;
  for (; gSlots[i].item != item; i = (i + 1) & gMask) {
    if (!gSlots[i].item) return false;
  }
  // Entries further down the run move up into the hole unless their home lies after it.
  for (u32 j = (i + 1) & gMask; gSlots[j].item; j = (j + 1) & gMask) {
    const u32 home = gSlots[j].hash & gMask;
    if (((j - home) & gMask) >= ((j - i) & gMask)) {
      gSlots[i] = gSlots[j];
      i = j;
    }
  }
  gSlots[i] = TSlot{0, 0, nullptr};
  --gCount;
  return true;
}

TItem* Create(const char* text, u32 n, u32 h) {
  if (n >= 0x7FFFFFFFu || !gCurrent) return nullptr;
  TItem* item = gCurrent->allocator.Alloc(n);
  if (!item) return nullptr;
  item->mHash = h;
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
TItem* CreateLinked(const char* text, u32 n, u32 h) {
  TItem* item = Create(text, n, h);
  if (item && !Link(item)) {
    gCurrent->allocator.Free(item);
    return nullptr;
  }
  return item;
}

// The case-insensitive item of the text, or null when there is none yet.
TItem* FindCanonical(const char* text, u32 n, u32 h) {
  for (u32 i = h & gMask;; i = (i + 1) & gMask) {
    const TSlot& s = gSlots[i];
    if (!s.item) return nullptr;
    if (s.hash != h || s.length != n || !EqualNoCase(s.item->GetText(), text, n)) continue;
    if (!s.item->mAlias) return s.item;
    return s.item->mCanonical;  // an alias that lost its canonical item ends the search
  }
}

// The alias of exactly this spelling, or null.
TItem* FindAlias(const char* text, u32 n, u32 h) {
  for (u32 i = h & gMask;; i = (i + 1) & gMask) {
    const TSlot& s = gSlots[i];
    if (!s.item) return nullptr;
    if (s.hash == h && s.length == n && s.item->mAlias && SameBytes(s.item->GetText(), text, n)) return s.item;
  }
}

// The item of the text if the table has it, without creating one.
TItem* Lookup(const char* text, u32 n, u32 h, int mode) {
  return mode == CHStrMgr::kModeCS ? FindAlias(text, n, h) : FindCanonical(text, n, h);
}

TItem* Find(const char* text, u32 n, u32 h, int mode) {
  if (mode != CHStrMgr::kModeCS) {
    if (TItem* item = FindCanonical(text, n, h)) return item;
    TItem* item = CreateLinked(text, n, h);
    return item ? item : EmptyOf(mode);
  }
  if (TItem* alias = FindAlias(text, n, h)) return alias;
  TItem* canonical = FindCanonical(text, n, h);
  if (!canonical) {
    canonical = CreateLinked(text, n, h);
    if (!canonical) return EmptyOf(mode);
  }
  TItem* alias = Create(text, n, h);
  if (!alias) {
    if (canonical->mRefs == 0) CHStrMgr::Release(canonical);
    return EmptyOf(mode);
  }
  alias->mAlias = 1;
  alias->mCanonical = canonical;
  ++canonical->mRefs;
  if (!Link(alias)) {
    gCurrent->allocator.Free(alias);
    if (--canonical->mRefs == 0) CHStrMgr::Release(canonical);
    return EmptyOf(mode);
  }
  return alias;
}

// Leaves the table with its two empty items only.
void ResetSlots() {
  if (gSlots != gInitialSlots) mem::Free(gSlots, nullptr);
  gSlots = gInitialSlots;
  gMask = kInitialSlots - 1;
  std::memset(static_cast<void*>(gInitialSlots), 0, sizeof gInitialSlots);
  gInitialSlots[0] = TSlot{0, 0, &gEmpties.ns.item};
  gInitialSlots[1] = TSlot{0, 0, &gEmpties.cs.item};
  gCount = 2;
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
  const bool canFree = mem::AreAllocatorsInstalled();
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
  u32 n = 0;
  const u32 h = StringHash(text, n);
  return Find(text, n, h, mode);
}

TItem* CHStrMgr::GetN(const char* text, u32 length, int mode) {
  if (!text) return EmptyOf(mode);
  if (!sLive) Init();
  return Find(text, length, StringHashN(text, length), mode);
}

TItem* CHStrMgr::GetHashed(const char* text, u32 hash, u32 length, int mode) {
  if (!text) return EmptyOf(mode);
  if (!sLive) Init();
  // Every item is filed under the hash of its own text, so a hit under the stored hash proves
  // that hash right; only a miss (a new name, or a wrong hash) pays for hashing the text.
  if (TItem* item = Lookup(text, length, hash, mode)) return item;
  return Find(text, length, StringHashN(text, length), mode);
}

TItem* CHStrMgr::ConcatText(TItem* a, const char* text, int mode) {
  if (!a) a = EmptyOf(mode);
  if (!text) text = "";
  if (!sLive) Init();
  u32 n = a->mLength;
  const u32 h = StringHashContinue(a->mHash, text, n);
  if (n < a->mLength || n >= 0x7FFFFFFFu) return EmptyOf(mode);
  char local[256];
  char* buffer = n < sizeof local ? local : static_cast<char*>(mem::Alloc(n + 1, 0, nullptr));
  if (!buffer) return EmptyOf(mode);
  std::memcpy(buffer, a->GetText(), a->mLength);
  std::memcpy(buffer + a->mLength, text, n - a->mLength);
  buffer[n] = 0;
  TItem* item = Find(buffer, n, h, mode);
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
  if (TItem* existing = FindCanonical(text, n, h)) return existing;
  // A constant the table has no room for stands alone: still a valid string, only not shared.
  Link(&item);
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
  if (gRetiredLive == 0) DestroyParked();
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) {
    c->Bind(AddStatic(&c->mEmbedded, c->mEmbedded.text));
  }
  // Without pools every later Get answers the empty item.
  gCurrent = cfg::CreateObject<TGeneration>(0);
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
    TItem* it = gSlots[i].item;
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

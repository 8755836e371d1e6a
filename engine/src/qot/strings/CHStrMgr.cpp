// The string table: chained buckets keyed by the case-folded CRC-32 of each text.
#include "qot/strings/CHStrMgr.h"

#include <cstring>

#include "qot/strings/HashString.h"
#include "qot/mem/memory.h"
#include "qot/hash/hash.h"
#include "sal/crt.h"
#include "strings/StrAllocator.h"

namespace qoz::qot {

using TItem = CHStrMgr::TItem;
using TExtItem = CHStrMgr::TExtItem;

bool CHStrMgr::sLive = false;

namespace {

// The two empty items, both static in bucket 0 with hash 0: the NS one first, then the CS one,
// an alias of it.
struct TEmpties {
  TExtItem ns;
  TExtItem cs;
};
constinit TEmpties gEmpties = {
    {{0, 0, 1, 1, 0, StrAllocator::kStaticClass, 1, nullptr, &gEmpties.cs.item}, ""},
    {{0, 0, 1, 1, 1, StrAllocator::kStaticClass, 1, &gEmpties.ns.item, nullptr}, ""},
};

// The table starts with 1,024 buckets (an item lives in bucket hash & (buckets - 1)) and doubles
// whenever items outnumber buckets, so that a lookup walks one or two items however many names
// the game interns.
constexpr u32 kInitialBuckets = 1024;
constinit TItem* gInitialBuckets[kInitialBuckets] = {&gEmpties.ns.item};
TItem** gBuckets = gInitialBuckets;
u32 gMask = kInitialBuckets - 1;
u32 gCount = 2;

// At process exit the table goes down as a whole before its pools do, so that strings destroyed
// later leave the freed items alone.
struct TTableOwner {
  StrAllocator allocator;
  ~TTableOwner() { CHStrMgr::Shutdown(); }
};
TTableOwner gOwner;
StrAllocator& gAllocator = gOwner.allocator;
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

void LinkAtTail(TItem* item) {
  TItem** link = &gBuckets[item->mHash & gMask];
  while (*link) link = &(*link)->mNext;
  item->mNext = nullptr;
  *link = item;
}

bool Unlink(TItem* item) {
  for (TItem** link = &gBuckets[item->mHash & gMask]; *link; link = &(*link)->mNext) {
    if (*link == item) {
      *link = item->mNext;
      item->mNext = nullptr;
      return true;
    }
  }
  return false;
}

void Grow() {
  const u32 oldSize = gMask + 1;
  const u32 newSize = oldSize * 2;
  if (newSize > (1u << 28)) return;
  auto** buckets = static_cast<TItem**>(mem::Alloc(newSize * u32(sizeof(TItem*)), 0, nullptr));
  if (!buckets) return;  // the table keeps working with longer chains
  std::memset(buckets, 0, newSize * sizeof(TItem*));
  TItem** old = gBuckets;
  gBuckets = buckets;
  gMask = newSize - 1;
  // Walking each old chain in order and appending keeps chain order within every new bucket.
  TItem* tails[2];
  for (u32 b = 0; b < oldSize; ++b) {
    tails[0] = tails[1] = nullptr;
    for (TItem* it = old[b]; it;) {
      TItem* next = it->mNext;
      it->mNext = nullptr;
      const u32 side = (it->mHash & oldSize) ? 1 : 0;
      if (tails[side])
        tails[side]->mNext = it;
      else
        gBuckets[b + side * oldSize] = it;
      tails[side] = it;
      it = next;
    }
  }
  if (old != gInitialBuckets) mem::Free(old, nullptr);
}

void Link(TItem* item) {
  LinkAtTail(item);
  if (++gCount > gMask + 1) Grow();
}

TItem* Create(const char* text, u32 n, u32 h) {
  if (n >= 0x7FFFFFFFu) return nullptr;
  TItem* item = gAllocator.Alloc(n);
  if (!item) return nullptr;
  item->mHash = h;
  item->mLength = n;
  item->mRefs = 0;
  item->mStatic = 0;
  item->mAlias = 0;
  item->mCanonical = nullptr;
  item->mNext = nullptr;
  char* dst = const_cast<char*>(item->GetText());
  std::memcpy(dst, text, n);
  dst[n] = 0;
  return item;
}

// The case-insensitive item of the text, or null when there is none yet.
TItem* FindCanonical(const char* text, u32 n, u32 h) {
  for (TItem* it = gBuckets[h & gMask]; it; it = it->mNext) {
    if (it->mHash != h || it->mLength != n || !EqualNoCase(it->GetText(), text, n)) continue;
    if (!it->mAlias) return it;
    return it->mCanonical;  // an alias that lost its canonical item ends the search
  }
  return nullptr;
}

TItem* Find(const char* text, u32 n, u32 h, int mode) {
  if (mode != CHStrMgr::kModeCS) {
    if (TItem* item = FindCanonical(text, n, h)) return item;
    TItem* item = Create(text, n, h);
    if (!item) return EmptyOf(mode);
    Link(item);
    return item;
  }
  for (TItem* it = gBuckets[h & gMask]; it; it = it->mNext) {
    if (it->mAlias && it->mHash == h && it->mLength == n && SameBytes(it->GetText(), text, n)) return it;
  }
  TItem* canonical = FindCanonical(text, n, h);
  if (!canonical) {
    canonical = Create(text, n, h);
    if (!canonical) return EmptyOf(mode);
    Link(canonical);
  }
  TItem* alias = Create(text, n, h);
  if (!alias) {
    if (canonical->mRefs == 0) CHStrMgr::Release(canonical);
    return EmptyOf(mode);
  }
  alias->mAlias = 1;
  alias->mCanonical = canonical;
  ++canonical->mRefs;
  Link(alias);
  return alias;
}

// Leaves the table with its two empty items only.
void ResetBuckets() {
  if (gBuckets != gInitialBuckets) mem::Free(gBuckets, nullptr);
  gBuckets = gInitialBuckets;
  gMask = kInitialBuckets - 1;
  std::memset(gInitialBuckets, 0, sizeof gInitialBuckets);
  gEmpties.ns.item.mNext = &gEmpties.cs.item;
  gEmpties.cs.item.mNext = nullptr;
  gInitialBuckets[0] = &gEmpties.ns.item;
  gCount = 2;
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
  // An item filed under a wrong hash would be a second, unequal copy of the same name.
  const u32 actual = StringHashN(text, length);
  (void)hash;
  return Find(text, length, actual, mode);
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
  item.mStatic = 1;
  item.mAlias = 0;
  item.mClass = StrAllocator::kStaticClass;
  item.mExternal = 1;
  item.mCanonical = nullptr;
  item.mNext = nullptr;
  embedded->text = text;
  if (TItem* existing = FindCanonical(text, n, h)) return existing;
  Link(&item);
  return &item;
}

void CHStrMgr::Release(TItem* item) {
  if (!item || item->mStatic) return;
  TItem* canonical = item->mAlias ? item->mCanonical : nullptr;
  if (Unlink(item)) --gCount;
  gAllocator.Free(item);
  if (canonical && canonical != item && --canonical->mRefs == 0) Release(canonical);
}

void CHStrMgr::Init() {
  if (sLive) return;
  sLive = true;
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) {
    c->Bind(AddStatic(&c->mEmbedded, c->mEmbedded.text));
  }
  // Without pools every later Get answers the empty item.
  gAllocator.Create();
}

void CHStrMgr::Shutdown() {
  if (!sLive) return;
  for (HashStringConst* c = gConsts; c; c = c->mNextConst) c->mItem = &gEmpties.ns.item;
  // Only long texts need freeing one by one; the pools go as a whole with every record in them.
  if (gAllocator.GetCount(StrAllocator::kLongClass)) {
    for (u32 b = 0; b <= gMask; ++b) {
      for (TItem* it = gBuckets[b]; it; it = it->mNext) {
        if (!it->mStatic) gAllocator.FreeText(it);
      }
    }
  }
  ResetBuckets();
  gAllocator.Destroy();
  sLive = false;
}

u32 CHStrMgr::GetItemCount() { return gCount; }
u32 CHStrMgr::GetBucketCount() { return gMask + 1; }
u32 CHStrMgr::GetClassCount(u32 cls) { return gAllocator.GetCount(cls); }

u64 CHStrMgr::GetMemoryUsed() {
  const u64 buckets = gBuckets == gInitialBuckets ? 0 : u64(gMask + 1) * sizeof(TItem*);
  return gAllocator.GetBytes() + buckets;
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
  --gCount;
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
  mEmbedded.item = TItem{0, 0, 0, 1, 0, StrAllocator::kStaticClass, 1, nullptr, nullptr};
  mEmbedded.text = text ? text : "";
  CHStrMgr::RegisterConst(this);
}

HashStringConst::~HashStringConst() { CHStrMgr::UnregisterConst(this); }

void HashStringConst::Bind(TItem* item) {
  mItem = item;
  ++item->mRefs;
}

}  // namespace qoz::qot

// XML to editable resources and back, through RapidXML. RapidXML reports syntax errors by throwing;
// ParseXML, the one function here that runs its parser, turns them into a result, and no exception
// leaves this file.
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cmath>
#include <cstring>

#include "EditKeyIndex.h"
#include "EditResBulk.h"
#include "FloatToInt.h"
#include "FormatConvertShared.h"
#include "HashMix.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "sal/crt.h"

namespace qoz::qot {

// The printer's output: a block from the memory API, 1024 bytes at first, doubled whenever the next
// character would not fit. A block that cannot grow marks the text failed.
struct TStreamBuffer {
  char* mData = nullptr;
  u32 mSize = 0;
  u32 mCapacity = 0;
  bool mFailed = false;

  TStreamBuffer() = default;
  TStreamBuffer(const TStreamBuffer&) = delete;
  TStreamBuffer& operator=(const TStreamBuffer&) = delete;
  ~TStreamBuffer() { mem::Free(mData, nullptr); }

  void Put(char c) {
    if (mFailed) return;
    if (mSize == mCapacity) {
      const u32 capacity = mCapacity ? mCapacity * 2 : 1024;
      char* grown = capacity > mCapacity ? static_cast<char*>(mem::Alloc(capacity, 0, nullptr)) : nullptr;
      if (!grown) {
        mFailed = true;
        return;
      }
      if (mSize) std::memcpy(grown, mData, mSize);
      mem::Free(mData, nullptr);
      mData = grown;
      mCapacity = capacity;
    }
    mData[mSize++] = c;
  }

  // What the printer writes through.
  struct TOut {
    TStreamBuffer* mBuffer;
    TOut& operator*() { return *this; }
    TOut& operator++() { return *this; }
    TOut operator++(int) { return *this; }
    TOut& operator=(char c) {
      mBuffer->Put(c);
      return *this;
    }
  };
};

namespace {

using res::CEditResRef;
using res::StrData;
using TId = HashStringNS;

constexpr int kParseFlags = 992;

const CUtilTypes* Types() { return CUtilTypes::GetCurrent(); }

void* PoolAlloc(std::size_t size) { return size > 0xFFFFFFF0u ? nullptr : mem::Alloc(u32(size), 0, nullptr); }
void PoolFree(void* block) { mem::Free(block, nullptr); }

bool SameTextNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

// ---- nesting, before the parser sees the text ----
// RapidXML descends once per element with contents, without a limit. This walks the text the way the
// parser reads it (names, attributes and their quoted values, comments, CDATA, processing
// instructions, declarations and document types) and counts every descent. Where the parser would
// stop with an error, the walk stops too: nothing after it is ever parsed.
template <std::size_t N>
bool StartsWith(const char* t, const char (&prefix)[N]) {
  // The text's NUL differs from every character of the prefix: the comparison stops there.
  for (std::size_t i = 0; i + 1 < N; ++i)
    if (t[i] != prefix[i]) return false;
  return true;
}

// The first c from t on, or the text's end.
const char* SkipTo(const char* t, char c) {
  const char* found = std::strchr(t, c);
  return found ? found : t + std::strlen(t);
}

const char* SkipPast(const char* t, const char* end) {
  const char* found = std::strstr(t, end);
  return found ? found + std::strlen(end) : t + std::strlen(t);
}

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* t) {
  while (IsBlank(*t)) ++t;
  return t;
}

// Quotes are ordinary characters in names: `<a">` is an element named `a"`.
constexpr bool IsElementNameCharAt(char c) { return c && !IsBlank(c) && c != '/' && c != '>' && c != '?'; }

constexpr bool IsAttributeNameCharAt(char c) {
  return c && !IsBlank(c) && c != '/' && c != '<' && c != '>' && c != '=' && c != '?' && c != '!';
}

// The two name classes for every byte, looked up while walking.
struct TNameChars {
  bool mElement[256];
  bool mAttribute[256];
  constexpr TNameChars() : mElement(), mAttribute() {
    for (int c = 0; c < 256; ++c) {
      mElement[c] = IsElementNameCharAt(char(c));
      mAttribute[c] = IsAttributeNameCharAt(char(c));
    }
  }
};
constexpr TNameChars kNameChars;

bool IsElementNameChar(char c) { return kNameChars.mElement[u8(c)]; }
bool IsAttributeNameChar(char c) { return kNameChars.mAttribute[u8(c)]; }

// Attributes up to the end of a tag; null where the parser would report an error.
const char* SkipAttributes(const char* t) {
  while (IsAttributeNameChar(*t)) {
    while (IsAttributeNameChar(*t)) ++t;
    t = SkipBlanks(t);
    if (*t != '=') return nullptr;
    t = SkipBlanks(t + 1);
    const char quote = *t;
    if (quote != '"' && quote != '\'') return nullptr;
    t = std::strchr(t + 1, quote);
    if (!t) return nullptr;
    t = SkipBlanks(t + 1);
  }
  return t;
}

bool IsDeclaration(const char* t) {
  return (t[0] == 'x' || t[0] == 'X') && (t[1] == 'm' || t[1] == 'M') && (t[2] == 'l' || t[2] == 'L') &&
         IsBlank(t[3]);
}

bool XMLNestingWithin(const char* t, u32 limit) {
  u32 depth = 0;
  // Text between tags is passed over at once.
  while ((t = std::strchr(t, '<'))) {
    ++t;
    if (*t == '?') {
      ++t;
      if (IsDeclaration(t)) {
        // A declaration carries attributes, whose quoted values may hold "?>".
        t = SkipAttributes(SkipBlanks(t + 4));
        if (!t || t[0] != '?' || t[1] != '>') return true;
        t += 2;
      } else {
        t = SkipPast(t, "?>");
      }
    } else if (StartsWith(t, "!--")) {
      t = SkipPast(t + 3, "-->");
    } else if (StartsWith(t, "![CDATA[")) {
      t = SkipPast(t + 8, "]]>");
    } else if (StartsWith(t, "!DOCTYPE") && IsBlank(t[8])) {
      // The internal subset in brackets may hold '>' of its own.
      int brackets = 0;
      for (t += 8; *t && (*t != '>' || brackets > 0); ++t) {
        if (*t == '[') ++brackets;
        else if (*t == ']' && brackets > 0) --brackets;
      }
    } else if (*t == '!') {
      t = SkipTo(t, '>');
    } else if (*t == '/') {
      if (depth) --depth;
      t = SkipTo(t, '>');
    } else {
      const char* name = t;
      while (IsElementNameChar(*t)) ++t;
      if (t == name) return true;
      t = SkipAttributes(SkipBlanks(t));
      if (!t) return true;
      if (*t == '>') {
        ++t;
        if (++depth > limit) return false;
      } else if (t[0] == '/' && t[1] == '>') {
        t += 2;
      } else {
        return true;
      }
    }
  }
  return true;
}

// ---- XML to cells ----
// Elements nest at most kMaxFormatDepth deep in one conversion, also in documents built by code.
u32 gElementDepth = 0;

// Interned once, not per element. Constants read empty until the string table starts, which an
// element converted first of all may come before.
const HashStringConst kAttributesKey("Attributes");
const HashStringConst kValueKey("Value");

void StartStrings() {
  if (!CHStrMgr::IsLive()) CHStrMgr::Init();
}

// The digits of n and a NUL; the count of digits.
u32 WriteDecimal(char* out, u32 n) {
  if (n < 100) {
    // The usual numbers of repeated names.
    const u32 count = n < 10 ? 1 : 2;
    out[count - 1] = char('0' + n % 10);
    out[0] = char('0' + (count == 2 ? n / 10 : n));
    out[count] = '\0';
    return count;
  }
  char digits[10];
  u32 count = 0;
  do {
    digits[count++] = char('0' + n % 10);
    n /= 10;
  } while (n);
  for (u32 i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = '\0';
  return count;
}

StrData TextOf(const TXMLNode* node, const TXMLAttribute* attribute) {
  if (node) return StrData(node->value(), u32(node->value_size()));
  if (attribute) return StrData(attribute->value(), u32(attribute->value_size()));
  return StrData("", 0);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumericText(const StrData& text) {
  if (text.mLength == 0 || !(text.mStr[0] == '-' || IsDigit(text.mStr[0]))) return false;
  u32 dots = 0;
  for (u32 i = 1; i < text.mLength; ++i) {
    if (text.mStr[i] == '.') {
      if (++dots > 1) return false;
    } else if (!IsDigit(text.mStr[i])) {
      return false;
    }
  }
  return true;
}

// 10^scale for scale <= 0, as std::pow gives it: the usual scales come from a table made by it, on
// first use (numbers may be read while other files' globals are still being set up).
struct TPowersOfTen {
  static constexpr int kScales = 32;
  double mValue[kScales];
  TPowersOfTen() {
    for (int i = 0; i < kScales; ++i) mValue[i] = std::pow(10.0, -i);
  }
};

inline double PowerOfTen(int scale) {
  static const TPowersOfTen powers;
  return scale <= 0 && scale > -TPowersOfTen::kScales ? powers.mValue[-scale] : std::pow(10.0, scale);
}

// One leading '0' is skipped, and the integer digits start only at 1 to 9: "007" reads 0, "05"
// reads 5. A '.' without digits after it ("5.") adds none. Reading ends at the text's end.
double ReadDecimal(const StrData& text) {
  const char* t = text.mStr;
  const char* end = t + text.mLength;
  double sign = 1.0;
  if (t < end && *t == '-') {
    sign = -1.0;
    ++t;
  }
  if (t < end && *t == '0') ++t;
  // The first 15 digits are taken in integers: up to there each step of the sum in doubles is exact,
  // so the value is the same; further digits go on in doubles as before.
  u64 whole = 0;
  u32 digits = 0;
  double n = 0.0;
  int scale = 0;
  const auto take = [&](char c) {
    if (digits < 15) {
      whole = whole * 10 + u64(c - '0');
      if (++digits == 15) n = double(whole);
    } else {
      n = n * 10.0 + (c - '0');
    }
  };
  if (t < end && *t >= '1' && *t <= '9')
    for (; t < end && IsDigit(*t); ++t) take(*t);
  if (t < end && *t == '.')
    for (++t; t < end && IsDigit(*t); ++t) {
      take(*t);
      --scale;
    }
  if (digits < 15) n = double(whole);
  return sign * n * PowerOfTen(scale);
}

// A numeric text as the cell it becomes: true with an exact 32-bit integer, false with a float.
bool ReadNumber(const StrData& text, s32* i, float* f) {
  const double value = ReadDecimal(text);
  *i = value >= -2147483648.0 && value <= 2147483647.0 ? s32(value) : 0;
  if (detail::IsExactInt32(value, double(*i))) return true;
  *f = float(value);
  return false;
}

// The cell a text becomes, in one reading: 0 for a text that is not numeric, 1 for an exact 32-bit
// integer in *i, 2 for a float in *f; the same as IsNumericText and ReadNumber. Up to 15 digits in
// all the digits are summed in one integer and scaled once, which is what ReadDecimal computes for
// them; a text with more, or with a second leading '0' (where ReadDecimal stops early), is read by
// ReadNumber.
[[gnu::noinline]] int ScanNumberText(const StrData& text, s32* i, float* f) {
  const char* t = text.mStr;
  const char* end = t + text.mLength;
  const bool negative = *t == '-';
  t += negative;
  const bool slow = end - t >= 2 && t[0] == '0' && t[1] == '0';
  u64 whole = 0;
  u32 digits = 0;
  const char* dot = nullptr;
  for (; t < end; ++t) {
    const u32 d = u32(u8(*t)) - u32('0');
    if (d < 10) {
      whole = whole * 10 + d;
      ++digits;
    } else if (*t == '.' && !dot) {
      dot = t;
    } else {
      return 0;
    }
  }
  if (slow || digits > 15) return ReadNumber(text, i, f) ? 1 : 2;
  if (!dot && digits && digits <= 9) {
    *i = negative ? -s32(whole) : s32(whole);
    return 1;
  }
  const int scale = dot ? -int(end - dot - 1) : 0;
  const double value = (negative ? -1.0 : 1.0) * double(whole) * PowerOfTen(scale);
  // Between 0 and 1 (at least 1e-15 from both with 15 digits or fewer) it is no whole number.
  static constexpr u64 kTens[16] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                             100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull,
                             10000000000000ull, 100000000000000ull, 1000000000000000ull};
  if (whole != 0 && whole < kTens[-scale]) {
    *f = float(value);
    return 2;
  }
  *i = value >= -2147483648.0 && value <= 2147483647.0 ? s32(value) : 0;
  if (detail::IsExactInt32(value, double(*i))) return 1;
  *f = float(value);
  return 2;
}

// Most texts that are not numbers tell at their first character, and most numbers are whole ones of
// a few digits without a leading zero, read here.
[[gnu::always_inline]] inline int ScanNumber(const StrData& text, s32* i, float* f) {
  const char* t = text.mStr;
  const u32 length = text.mLength;
  if (length == 0) return 0;
  const u32 first = u32(u8(t[0])) - u32('0');
  if (first - 1 < 9 && length <= 9) {
    u32 value = first;
    u32 k = 1;
    for (; k < length; ++k) {
      const u32 d = u32(u8(t[k])) - u32('0');
      if (d >= 10) break;
      value = value * 10 + d;
    }
    if (k == length) {
      *i = s32(value);
      return 1;
    }
  }
  if (first >= 10 && t[0] != '-') return 0;
  return ScanNumberText(text, i, f);
}

// ---- the contents of an element at once ----
// Through the catalogue every cell is a checked edit: a handle, a search for the key, a list that
// grows. When the catalogue holds this file's own converters, the contents of an element just added
// are built here instead, to the same cells in the same order: the element's dictionary is new, so
// what goes into it depends on the document alone. The nodes are read once: cells and characters
// are taken as they come, and each open dictionary's pairs are kept here (with the characters of
// their keys, scanned while few and hashed from kHashFrom on) and set once it is complete.
class CXMLTreeBuilder {
 public:
  explicit CXMLTreeBuilder(res::EditRes& tree) : mBulk(tree) {}
  ~CXMLTreeBuilder() {
    mem::Free(mPairs, nullptr);
    mem::Free(mSlots, nullptr);
    mem::Free(mList, nullptr);
  }
  CXMLTreeBuilder(const CXMLTreeBuilder&) = delete;
  CXMLTreeBuilder& operator=(const CXMLTreeBuilder&) = delete;

  // The contents of the element node, whose empty dictionary is the cell element, converted at the
  // element depth depth. Where memory runs out the subtree stops short, as the checked edits do.
  void Build(u32 element, s32 parent, const TXMLNode* node, u32 depth) {
    mBulk.Begin();
    Contents(mBulk.Cell(element), element, parent, node, depth);
    mBulk.Finish();
  }

 private:
  static constexpr u32 kNone = 0xFFFFFFFFu;
  static constexpr u32 kHashFrom = 32;
  static constexpr u32 kAttributesBit = 1;
  static constexpr u32 kValueBit = 2;
  // A numbered name: '_', at most 10 digits and the NUL.
  static constexpr u32 kNumberChars = 12;
  // The key length of an id key's pair: no name is that long.
  static constexpr u32 kIdKey = 0xFFFFFFFFu;
  // Entries of the builder's own tables, at most.
  static constexpr u32 kMaxEntries = 0x4000000u;

  // A pair of an open dictionary: its key and value cells and, for a string key, the key's
  // characters. mNext numbers the repeats of the key's name; mHash is kept once the dictionary's
  // keys are hashed.
  struct TPair {
    u32 mKey;
    u32 mValue;
    u32 mOffset;
    u32 mLength;
    u32 mNext;
    u32 mHash;
  };
  static constexpr u32 kPairWords = sizeof(TPair) / sizeof(u32);

  // An open dictionary, kept on the call stack while its contents are built: its pairs from
  // mFirst, the id keys it holds, whether one of its own names ends in '_' and digits (as numbered
  // names do), and its hash slots (mSlotCount of them from mFirstSlot; none while it has few keys).
  struct TLevel {
    res::TEditCell* mCell;
    u32 mDict;
    s32 mParent;
    u32 mFirst;
    u32 mIdKeys;
    u32 mFirstSlot;
    u32 mSlotCount;
    bool mSuffixed;
  };

  TLevel Open(res::TEditCell* cell, u32 dict, s32 parent) const {
    return TLevel{cell, dict, parent, mPairTop, 0, mSlotTop, 0, false};
  }

  static u32 Hash(const char* text, u32 length) {
    u32 h = 2166136261u;
    for (u32 i = 0; i < length; ++i) h = (h ^ u8(text[i])) * 16777619u;
    return h;
  }

  // Room for need entries in a table of the builder's own, which doubles.
  template <class T>
  static bool Reserve(T*& items, u32& capacity, u64 need) {
    if (need <= capacity) return true;
    u64 size = capacity ? 2 * u64(capacity) : 64;
    while (size < need) size *= 2;
    if (size > kMaxEntries) return false;
    T* grown = static_cast<T*>(mem::Alloc(u32(size * sizeof(T)), 0, nullptr));
    if (!grown) return false;
    if (capacity) std::memcpy(grown, items, size_t(capacity) * sizeof(T));
    mem::Free(items, nullptr);
    items = grown;
    capacity = u32(size);
    return true;
  }

  // The pairs collected become the dictionary's list.
  [[gnu::always_inline]] void Close(const TLevel& l) {
    const u32 n = mPairTop - l.mFirst;
    const u32* list = n ? &mPairs[l.mFirst].mKey : nullptr;
    u32 stride = kPairWords;
    if (2 * n > res::TEditChildBlocks::kSmallEntries) {
      // A long list is handed over in one piece.
      if (Reserve(mList, mListCapacity, 2 * u64(n))) {
        for (u32 i = 0; i < n; ++i) {
          mList[2 * i] = mPairs[l.mFirst + i].mKey;
          mList[2 * i + 1] = mPairs[l.mFirst + i].mValue;
        }
        list = mList;
        stride = 2;
      }
    }
    if (!mBulk.SetPairs(l.mCell, l.mParent, list, 2 * n, stride)) mFailed = true;
    mPairTop = l.mFirst;
    mSlotTop = l.mFirstSlot;
  }

  // Keys are short: compared in words, without a call.
  static bool SameText(const char* a, const char* b, u32 length) {
    if (length >= 8) {
      u64 x, y;
      for (u32 i = 0; i + 8 <= length; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
      }
      std::memcpy(&x, a + length - 8, 8);
      std::memcpy(&y, b + length - 8, 8);
      return x == y;
    }
    if (length >= 4) {
      u32 x, y, z, w;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      std::memcpy(&z, a + length - 4, 4);
      std::memcpy(&w, b + length - 4, 4);
      return x == y && z == w;
    }
    for (u32 i = 0; i < length; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  // The pair of the level whose string key equals the text, or kNone. A level of few keys is
  // scanned; the keys of a larger one are hashed.
  [[gnu::always_inline]] u32 Find(const TLevel& l, const char* text, u32 length) const {
    if (l.mSlotCount) return FindHashed(l, text, length);
    const char* chars = mBulk.Chars();
    for (u32 k = l.mFirst; k < mPairTop; ++k)
      if (mPairs[k].mLength == length && SameText(chars + mPairs[k].mOffset, text, length)) return k;
    return kNone;
  }

  [[gnu::noinline]] u32 FindHashed(const TLevel& l, const char* text, u32 length) const {
    const char* chars = mBulk.Chars();
    const u32 hash = Hash(text, length);
    const u32 mask = l.mSlotCount - 1;
    for (u32 slot = res::detail::Mix(hash) & mask;; slot = (slot + 1) & mask) {
      const u32 entry = mSlots[l.mFirstSlot + slot];
      if (!entry) return kNone;
      const TPair& p = mPairs[entry - 1];
      if (p.mHash == hash && p.mLength == length && SameText(chars + p.mOffset, text, length)) return entry - 1;
    }
  }

  // Slots the pair's key, hashed unless its hash is kept.
  void Slot(const TLevel& l, u32 pair, bool kept = false) {
    TPair& p = mPairs[pair];
    if (!kept) p.mHash = Hash(mBulk.Chars() + p.mOffset, p.mLength);
    const u32 mask = l.mSlotCount - 1;
    u32 slot = res::detail::Mix(p.mHash) & mask;
    while (mSlots[l.mFirstSlot + slot]) slot = (slot + 1) & mask;
    mSlots[l.mFirstSlot + slot] = pair + 1;
  }

  // A pair of the top level (the only one that gains pairs: those above it are closed); a string
  // key's characters are at offset, an id key's length is kIdKey.
  [[gnu::always_inline]] bool Pair(TLevel& l, u32 key, u32 value, u32 offset, u32 length) {
    if (mPairTop == mPairCapacity || (length != kIdKey && (l.mSlotCount || mPairTop - l.mFirst + 1 >= kHashFrom)))
      return HashedPair(l, key, value, offset, length);
    mPairs[mPairTop++] = TPair{key, value, offset, length, 0, 0};
    return true;
  }

  // Pair, where the table grows or the level's keys are hashed.
  [[gnu::noinline]] bool HashedPair(TLevel& l, u32 key, u32 value, u32 offset, u32 length) {
    if (mPairTop == mPairCapacity && !Reserve(mPairs, mPairCapacity, u64(mPairTop) + 1)) return false;
    mPairs[mPairTop++] = TPair{key, value, offset, length, 0, 0};
    if (length == kIdKey) return true;
    const u32 count = mPairTop - l.mFirst;
    if (l.mSlotCount && 2 * count <= l.mSlotCount) {
      Slot(l, mPairTop - 1);
      return true;
    }
    if (!l.mSlotCount && count < kHashFrom) return true;
    // Its slots are the last ones: they grow in place and take every key again.
    const u32 slots = l.mSlotCount ? 2 * l.mSlotCount : 4 * kHashFrom;
    if (!Reserve(mSlots, mSlotCapacity, u64(l.mFirstSlot) + slots)) return false;
    std::memset(mSlots + l.mFirstSlot, 0, size_t(slots) * sizeof(u32));
    mSlotTop = l.mFirstSlot + slots;
    const bool hashed = l.mSlotCount != 0;
    l.mSlotCount = slots;
    for (u32 k = l.mFirst; k < mPairTop; ++k)
      if (mPairs[k].mLength != kIdKey) Slot(l, k, hashed && k + 1 < mPairTop);
    return true;
  }

  u32 IdIndex(s32& cached, const HashStringConst& id) {
    // Added where the converters would first add it, so the context lists ids in the same order.
    if (cached < 0) cached = mBulk.Context().AddId(id.Get());
    return cached < 0 ? kNone : u32(cached);
  }

  // The value cell of a text read by ScanNumber (kind 0: the text itself); in room the caller made
  // for the cell and the text's characters, when kInRoom.
  template <bool kInRoom = false>
  [[gnu::always_inline]] u32 Value(const StrData& text, int kind, s32 i, float f, s32 parent) {
    u32 type = res::TYPE_INT;
    u32 count = 0;
    u32 width = 0;
    u32 bits = u32(i);
    if (kind == 0) {
      bits = mBulk.AppendChars(text.mStr, text.mLength);
      if (bits == kNone) return kNone;
      type = res::TYPE_STRING;
      count = text.mLength;
      width = 1;
    } else if (kind == 2) {
      type = res::TYPE_FLOAT;
      std::memcpy(&bits, &f, 4);
    }
    if constexpr (kInRoom) return mBulk.AddInRoom(type, count, width, bits, parent);
    return mBulk.Add(type, count, width, bits, parent);
  }

  // An id key and a new dictionary, attached to the dictionary of the level; inner is the new
  // dictionary's level. False when the cells could not be made.
  [[gnu::always_inline]] bool IdPair(TLevel& l, TLevel& inner, s32& cached, const HashStringConst& id, u32 bit) {
    const u32 entry = IdIndex(cached, id);
    const s32 dict = s32(l.mDict);
    const u32 key = entry == kNone ? kNone : mBulk.Add(res::TYPE_ID, 0, 0, entry, dict);
    res::TEditCell* cell = nullptr;
    const u32 value = key == kNone ? kNone : mBulk.AddDict(&cell);
    if (value == kNone) return false;
    // The pair goes to the level's list before the new dictionary's own list starts.
    if (!Pair(l, key, value, 0, kIdKey)) mFailed = true;
    else l.mIdKeys |= bit;
    inner = Open(cell, value, dict);
    return true;
  }

  // An attribute: its name (the terminated text for a number, as the number converter reads it)
  // and its value. A name met before in the element leaves both cells without a parent.
  void Attribute(TLevel& l, const TXMLAttribute* attribute) {
    const StrData text(attribute->value(), u32(attribute->value_size()));
    s32 i = 0;
    float f = 0.0f;
    const int kind = ScanNumber(text, &i, &f);
    const StrData name = kind ? StrData(attribute->name()) : StrData(attribute->name(), u32(attribute->name_size()));
    const u32 offset = mBulk.AppendChars(name.mStr, name.mLength);
    if (offset == kNone) {
      mFailed = true;
      return;
    }
    const bool attach = Find(l, mBulk.Chars() + offset, name.mLength) == kNone;
    const s32 parent = attach ? s32(l.mDict) : -1;
    const u32 key = mBulk.Add(res::TYPE_STRING, name.mLength, 1, offset, parent);
    const u32 value = key == kNone ? kNone : Value(text, kind, i, f, parent);
    if (value == kNone || (attach && !Pair(l, key, value, offset, name.mLength))) mFailed = true;
  }

  // A text under the key "Value"; a second one in the same dictionary leaves its cells without a
  // parent, as adding a pair under a key already present does.
  void Data(TLevel& l, const TXMLNode* node) {
    const StrData text(node->value(), u32(node->value_size()));
    s32 i = 0;
    float f = 0.0f;
    const int kind = ScanNumber(text, &i, &f);
    const u32 entry = IdIndex(mValueId, kValueKey);
    const bool attach = !(l.mIdKeys & kValueBit);
    const s32 parent = attach ? s32(l.mDict) : -1;
    const u32 key = entry == kNone ? kNone : mBulk.Add(res::TYPE_ID, 0, 0, entry, parent);
    const u32 value = key == kNone ? kNone : Value(text, kind, i, f, parent);
    if (value == kNone || (attach && !Pair(l, key, value, 0, kIdKey))) {
      mFailed = true;
      return;
    }
    if (attach) l.mIdKeys |= kValueBit;
  }

  // Whether a name ends in '_' and digits, as a numbered name does.
  static bool LooksNumbered(const char* name, u32 length) {
    u32 i = length;
    while (i > 0 && IsDigit(name[i - 1])) --i;
    return i < length && i > 0 && name[i - 1] == '_';
  }

  // The numbered key of a name that is taken, written after the name at out; its length, or kNone.
  // found is the pair of the name, or kNone for an empty name taken by the id keys.
  u32 Numbered(TLevel& l, u32 found, char* out, u32 length) {
    out[length] = '_';
    u32 n = found != kNone ? mPairs[found].mNext : 0;
    u32 keyLength = length + 1 + WriteDecimal(out + length + 1, n);
    // A numbered name can only equal a name numbered from the same key, whose numbers all lie below
    // its counter, or a name of the level's own that looks numbered: without one of those the
    // counter's number is free. Otherwise the numbers are tried from the counter up (keys are only
    // added, so the numbers below it stay taken).
    if (found == kNone || length == 0 || l.mSuffixed) {
      const u32 pairs = mPairTop - l.mFirst;
      while (Find(l, out, keyLength) != kNone) {
        if (n >= pairs) return kNone;
        keyLength = length + 1 + WriteDecimal(out + length + 1, ++n);
      }
    }
    if (found != kNone) mPairs[found].mNext = n + 1;
    return keyLength;
  }

  // An element under its name, or the first free "%s_%d" of the name when the name is taken.
  void Element(TLevel& l, const TXMLNode* node, u32 depth) {
    if (depth >= kMaxFormatDepth || mFailed) return;
    const char* name = node->name();
    const u32 length = u32(node->name_size());
    // Room for the key's characters with a number, and for the key's cell and those of an element
    // written at once.
    if (!mBulk.RoomForChars(u64(length) + kNumberChars) || !mBulk.RoomForCells(4)) {
      mFailed = true;
      return;
    }
    const u32 found = Find(l, name, length);
    char* out = mBulk.Next();
    res::CEditResBulk::CopyChars(out, name, length);
    u32 keyLength = length;
    // An empty name also reads equal to every key that is not a string (the converters' search).
    if (found != kNone || (length == 0 && l.mIdKeys)) {
      keyLength = Numbered(l, found, out, length);
      if (keyLength == kNone) {
        mFailed = true;
        return;
      }
    } else if (!l.mSuffixed && LooksNumbered(name, length)) {
      l.mSuffixed = true;
    }
    const u32 offset = mBulk.Commit(keyLength);
    const s32 dict = s32(l.mDict);
    const u32 key = mBulk.AddInRoom(res::TYPE_STRING, keyLength, 1, offset, dict);
    const TXMLNode* first = node->first_node();
    if (!node->first_attribute() &&
        (!first || (first->type() == rapidxml::node_data && !first->next_sibling()))) {
      FlatElement(l, key, offset, keyLength, first);
      return;
    }
    res::TEditCell* cell = nullptr;
    const u32 element = mBulk.AddDict(&cell);
    if (element == kNone) {
      mFailed = true;
      return;
    }
    if (!Pair(l, key, element, offset, keyLength)) mFailed = true;
    Contents(cell, element, dict, node, depth);
  }

  // An element of one text or none and no attributes (most of them, in a document of records): its
  // dictionary and the text's pair are written at once, in a row with its key, without a level.
  void FlatElement(TLevel& l, u32 key, u32 offset, u32 keyLength, const TXMLNode* child) {
    const s32 dict = s32(l.mDict);
    u32 element = kNone;
    // The element's own room was made with its key's.
    if (!child) {
      element = mBulk.AddFlatDict(dict, false);
    } else {
      const StrData text(child->value(), u32(child->value_size()));
      s32 i = 0;
      float f = 0.0f;
      const int kind = ScanNumber(text, &i, &f);
      const u32 entry = IdIndex(mValueId, kValueKey);
      if (entry != kNone && (kind != 0 || mBulk.RoomForChars(u64(text.mLength) + 1)))
        element = mBulk.AddFlatDict(dict, true);
      if (element != kNone) {
        mBulk.AddInRoom(res::TYPE_ID, 0, 0, entry, s32(element));
        Value<true>(text, kind, i, f, s32(element));
      }
    }
    if (element == kNone || !Pair(l, key, element, offset, keyLength)) mFailed = true;
  }

  void Contents(res::TEditCell* cell, u32 element, s32 parent, const TXMLNode* node, u32 depth) {
    TLevel level = Open(cell, element, parent);
    if (const TXMLAttribute* attribute = node->first_attribute(); attribute && !mFailed) {
      TLevel inner;
      if (IdPair(level, inner, mAttributesId, kAttributesKey, kAttributesBit)) {
        for (; attribute && !mFailed; attribute = attribute->next_attribute()) Attribute(inner, attribute);
        Close(inner);
      } else {
        mFailed = true;
      }
    }
    TLevel values;
    TLevel* target = &level;
    const TXMLNode* child = node->first_node();
    if (child && child->type() == rapidxml::node_element && !mFailed) {
      if (IdPair(level, values, mValueId, kValueKey, kValueBit)) target = &values;
      else mFailed = true;
    }
    for (; child && !mFailed; child = child->next_sibling()) {
      if (child->type() == rapidxml::node_element) Element(*target, child, depth + 1);
      else if (child->type() == rapidxml::node_data) Data(*target, child);
    }
    if (target != &level) Close(values);
    Close(level);
  }

  res::CEditResBulk mBulk;
  TPair* mPairs = nullptr;
  u32 mPairTop = 0;
  u32 mPairCapacity = 0;
  u32* mSlots = nullptr;
  u32 mSlotTop = 0;
  u32 mSlotCapacity = 0;
  u32* mList = nullptr;
  u32 mListCapacity = 0;
  s32 mAttributesId = -1;
  s32 mValueId = -1;
  bool mFailed = false;
};

bool OwnConverters(const CUtilTypes& types);

class CXMLToEditResElement final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute*, const char*, const TId&) override {
    if (!node || gElementDepth >= kMaxFormatDepth) return;
    StartStrings();
    const StrData name(node->name(), u32(node->name_size()));
    res::EditResRef::CAddPairResult added;
    if (parent.Find<StrData>(name).IsEmpty()) {
      added = parent.AddPair(name, res::TYPE_DICT);
    } else {
      added = AddNumbered(parent, name);
    }
    if (!added.ok) return;
    CEditResRef element = added.value;
    const CUtilTypes* types = Types();
    if (!types) return;
    if (OwnConverters(*types) && element.GetRes()) {
      CXMLTreeBuilder(*element.GetRes()).Build(element.GetIndex(), element.GetCell()->mParent, node, gElementDepth);
      return;
    }
    if (const TXMLAttribute* attribute = node->first_attribute()) {
      const auto attributes = element.AddPair(kAttributesKey.Get(), res::TYPE_DICT);
      if (attributes.ok) {
        CEditResRef target = attributes.value;
        for (; attribute; attribute = attribute->next_attribute())
          if (CConverterXMLToEditRes* data = types->FindConverter<CConverterXMLToEditRes>(rapidxml::node_data))
            data->Convert(target, nullptr, attribute, nullptr, TId());
      }
    }
    CEditResRef target = element;
    const TXMLNode* child = node->first_node();
    if (child && child->type() == rapidxml::node_element) {
      const auto value = element.AddPair(kValueKey.Get(), res::TYPE_DICT);
      if (!value.ok) return;
      target = value.value;
    }
    ++gElementDepth;
    for (; child; child = child->next_sibling()) types->ConvertXMLNode(child, nullptr, target, nullptr, kValueKey.Get());
    --gElementDepth;
  }

 private:
  // Repeated names get "%s_%d" keys, the smallest free number from 0 up. The buffer is sized from
  // the name, so long names still get distinct candidates; the count of keys bounds the search.
  // Keys are only added while a document converts, so the smallest free number only grows: the
  // search resumes where the last one for this name ended (a counter kept with the name's first
  // pair) instead of trying every number again.
  static res::EditResRef::CAddPairResult AddNumbered(CEditResRef& parent, const StrData& name) {
    res::EditResRef::CAddPairResult added;
    const u32 size = name.mLength + 16;
    char* candidate = static_cast<char*>(mem::Alloc(size, 0, nullptr));
    if (!candidate) return added;
    const u32 keys = parent.GetSize();
    u32* next = res::CEditKeyIndex::CounterOf(parent, name);
    std::memcpy(candidate, name.mStr, name.mLength);
    candidate[name.mLength] = '_';
    for (u32 n = next ? *next : 0; n <= keys; ++n) {
      const u32 length = name.mLength + 1 + WriteDecimal(candidate + name.mLength + 1, n);
      const StrData key(candidate, length);
      if (!parent.Find<StrData>(key).IsEmpty()) continue;
      added = parent.AddPair(key, res::TYPE_DICT);
      // Looked up again: the pair just added may have moved the index's storage.
      if (added.ok && (next = res::CEditKeyIndex::CounterOf(parent, name))) *next = n + 1;
      break;
    }
    mem::Free(candidate, nullptr);
    return added;
  }
};

class CXMLToEditResData final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute* attribute, const char*,
               const TId& key) override {
    const StrData text = TextOf(node, attribute);
    if (IsNumericText(text)) {
      const CUtilTypes* types = Types();
      CConverterXMLToEditRes* number = types ? types->FindConverter<CConverterXMLToEditRes>(10) : nullptr;
      if (number) number->Convert(parent, node, attribute, attribute ? attribute->name() : nullptr, key);
      return;
    }
    if (attribute) parent.AddPair(StrData(attribute->name(), u32(attribute->name_size())), text);
    else parent.AddPair(key, text);
  }
};

class CXMLToEditResNumber final : public CConverterXMLToEditRes {
 public:
  void Convert(CEditResRef& parent, const TXMLNode* node, const TXMLAttribute* attribute, const char* name,
               const TId& key) override {
    s32 i = 0;
    float f = 0.0f;
    if (ReadNumber(TextOf(node, attribute), &i, &f)) Add(parent, name, key, i);
    else Add(parent, name, key, f);
  }

 private:
  template <class T>
  static void Add(CEditResRef& parent, const char* name, const TId& key, const T& value) {
    if (name) parent.AddPair(StrData(name), value);
    else parent.AddPair(key, value);
  }
};

// Only this file's converters for every kind of node the document can hold (and for numbers).
bool OwnConverters(const CUtilTypes& types) {
  for (u32 kind = 0; kind <= 10; ++kind) {
    const CConverterXMLToEditRes* converter = types.FindConverter<CConverterXMLToEditRes>(kind);
    bool own;
    if (kind == rapidxml::node_element) own = dynamic_cast<const CXMLToEditResElement*>(converter) != nullptr;
    else if (kind == rapidxml::node_data) own = dynamic_cast<const CXMLToEditResData*>(converter) != nullptr;
    else if (kind == 10) own = dynamic_cast<const CXMLToEditResNumber*>(converter) != nullptr;
    else own = kind > rapidxml::node_pi || converter == nullptr;
    if (!own) return false;
  }
  return true;
}

// ---- cells to XML texts ----
// Sets the target's name (when given) and value to copies in the document's pool.
void SetTarget(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const char* name, const char* text,
               std::size_t length) {
  if (!attribute && !node) return;
  char* value = document->allocate_string(text, length + 1);
  value[length] = '\0';
  char* copiedName = name ? document->allocate_string(name) : nullptr;
  if (attribute) {
    if (copiedName) attribute->name(copiedName);
    attribute->value(value);
  } else {
    if (copiedName) node->name(copiedName);
    node->value(value);
  }
}

// The text of a number: "%d" for an exact 32-bit integer, "%.0f" for any larger integral value,
// "%e" for very small or very large ones, "%f" otherwise.
int NumberText(char* buffer, int size, s32 i, double v) {
  if (detail::IsExactInt32(v, double(i))) return sal::SPrintf(buffer, size, "%d", i);
  const double frac = std::floor(v) - v;
  if (frac <= detail::kIntEpsilon && -frac <= detail::kIntEpsilon) return sal::SPrintf(buffer, size, "%.0f", v);
  if (std::fabs(v) < 1e-6 || std::fabs(v) > 1e9) return sal::SPrintf(buffer, size, "%e", v);
  return sal::SPrintf(buffer, size, "%f", v);
}

// A numeric cell's value: scalars as themselves, a two-element cell as its 64-bit integer (or the double
// the JSON reader kept in it); false for
// arrays of any other length, which have no single number and write nothing.
bool CellNumber(const CEditResRef& cell, s32& i, double& v) {
  const u32 count = cell.GetSize();
  if (count == 2) {
    const u32* words = cell.Ptr<u32>();
    if (!words) return false;
    v = detail::TwoWordNumber(cell.GetType() == res::TYPE_INT, words[0], words[1]);
    i = s32(words[0]);
    return true;
  }
  if (count != 0) return false;
  switch (cell.GetType()) {
    case res::TYPE_UINT: {
      // Unsigned, as the JSON writer reads them: 4294967295 stays 4294967295.
      const u32 u = cell.Val<u32>(0u);
      v = double(u);
      i = u <= 0x7FFFFFFFu ? s32(u) : 0;
      return true;
    }
    case res::TYPE_INT:
      i = cell.Val<s32>(0);
      v = double(i);
      return true;
    case res::TYPE_FLOAT: {
      const float f = cell.Val<float>(0.0f);
      v = double(f);
      i = res::detail::FloatToInt(f);
      return true;
    }
    default:
      return false;
  }
}

class CEditResToXMLNumber : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    s32 i = 0;
    double v = 0.0;
    if (!CellNumber(cell, i, v)) return;
    char text[400];
    const int length = NumberText(text, s32(sizeof text), i, v);
    if (length < 0) return;
    SetTarget(document, node, attribute, name, text, std::strlen(text));
  }
};

class CEditResToXMLInt final : public CEditResToXMLNumber {};
class CEditResToXMLFloat final : public CEditResToXMLNumber {};

class CEditResToXMLString final : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    const StrData text = cell.Val<StrData>(StrData());
    SetTarget(document, node, attribute, name, text.mStr ? text.mStr : "", text.mStr ? text.mLength : 0);
  }
};

class CEditResToXMLId final : public CConverterEditResToXML {
 public:
  void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute, const CEditResRef& cell,
               const char* name) override {
    const TId id = cell.Val<TId>(TId());
    SetTarget(document, node, attribute, name, id.GetText(), std::strlen(id.GetText()));
  }
};

// elements counts the XML elements above the cell, the unit the reader caps: each element it reads
// becomes two resource levels (the element and its "Value"), so counting resource levels here would
// refuse documents the reader accepts. levels bounds the walk itself, for resources built by code
// that nest "Value" or "Attributes" dictionaries without making elements.
bool NodeToXML(TXMLDocument* document, TXMLNode* parent, TXMLAttribute* attribute, const char* name,
               const CEditResRef& cell, u32 elements, u32 levels = 1) {
  const u32 type = cell.GetType();
  if (detail::IsValueCell(type)) {
    const CUtilTypes* types = Types();
    return types && types->ConvertCellToXML(document, parent, attribute, cell, name) != 0;
  }
  if (type == res::TYPE_ARRAY) return true;
  if (type != res::TYPE_DICT) return false;
  const bool isAttributes = name && SameTextNoCase(name, "Attributes");
  const bool makesElement = name && !isAttributes && !SameTextNoCase(name, "Value");
  if (makesElement) ++elements;
  if (elements > kMaxFormatDepth || levels > 2 * kMaxFormatDepth + 2) {
    detail::SetFormatError("XML: the resource nests deeper than 256 levels");
    return false;
  }
  TXMLNode* element = parent;
  if (makesElement) {
    TXMLNode* made = document->allocate_node(rapidxml::node_element, document->allocate_string(name));
    if (parent) parent->append_node(made);
    else document->append_node(made);
    if (cell.GetSize() > 0) element = made;
  }
  const u32 count = cell.GetSize();
  for (u32 i = 0; i < count; ++i) {
    const CEditResRef key = cell.DictKey(i);
    TId keyId;
    const char* keyText;
    if (key.GetType() == res::TYPE_ID) {
      keyId = key.GetId();
      keyText = keyId.GetText();
    } else {
      keyText = key.AsString("");
    }
    const CEditResRef value = cell.Item(i);
    bool ok;
    if (isAttributes) {
      // Attributes belong to an element; at the top of the document there is none.
      if (!element) continue;
      TXMLAttribute* made = document->allocate_attribute(document->allocate_string(keyText));
      element->append_attribute(made);
      ok = NodeToXML(document, element, made, keyText, value, elements, levels + 1);
    } else {
      ok = NodeToXML(document, element, nullptr, SameTextNoCase(keyText, "Value") ? nullptr : keyText, value,
                     elements, levels + 1);
    }
    if (!ok && detail::GetFormatErrorSet()) return false;
  }
  return true;
}

}  // namespace

// ---- the document routines ----
TXMLDocument* CreateXMLDocument() {
  TXMLDocument* document = cfg::CreateObject<TXMLDocument>(0);
  if (document) document->set_allocator(&PoolAlloc, &PoolFree);
  return document;
}

void DestroyXMLDocument(TXMLDocument* document) { cfg::DestroyObject(0, document); }

int ParseXML(char* text, TXMLDocument* document) {
  detail::SetFormatError(nullptr);
  if (!text || !*text || !document) return 0;
  if (!XMLNestingWithin(text, kMaxFormatDepth)) {
    detail::SetFormatError("XML: the document nests deeper than 256 levels");
    return 0;
  }
  try {
    document->parse<kParseFlags>(text);
    return 1;
  } catch (const rapidxml::parse_error& error) {
    // Text that does not open a node after the first top-level node ends the document; the nodes
    // read so far stand.
    if (document->first_node() && std::strcmp(error.what(), "expected <") == 0) return 1;
    detail::SetFormatError("XML: the text does not parse");
    return 0;
  } catch (...) {
    detail::SetFormatError("XML: the text could not be parsed");
    return 0;
  }
}

int XMLToEditRes(res::EditRes* resource, const TXMLDocument* document) {
  if (!resource || !document) return 0;
  detail::SetFormatError(nullptr);
  if (!detail::CatalogueReady()) return 0;
  const CUtilTypes* types = Types();
  CEditResRef root = resource->GetRoot();
  gElementDepth = 0;
  for (const TXMLNode* node = document->first_node(); node; node = node->next_sibling())
      types->ConvertXMLNode(node, nullptr, root, nullptr, TId());
  return 1;
}

bool EditResToXMLDocument(TXMLDocument* document, const CEditResRef& dict) {
  if (!document) return false;
  detail::SetFormatError(nullptr);
  if (!detail::CatalogueReady()) return false;
  const u32 count = dict.GetType() == res::TYPE_DICT ? dict.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const CEditResRef key = dict.DictKey(i);
    const TId keyId = key.GetType() == res::TYPE_ID ? key.GetId() : TId();
    const char* name = key.GetType() == res::TYPE_ID ? keyId.GetText() : key.AsString("");
    if (!NodeToXML(document, nullptr, nullptr, name, dict.Item(i), 0) && detail::GetFormatErrorSet()) return false;
  }
  return true;
}

bool EditResNodeToXML(TXMLDocument* document, TXMLNode* parent, TXMLAttribute* attribute, const char* name,
                      const CEditResRef& cell) {
  if (!document) return false;
  detail::SetFormatError(nullptr);
  return detail::CatalogueReady() && NodeToXML(document, parent, attribute, name, cell, 0);
}

int EditResToXML(CDynamicMemOutputStream* stream, const CEditResRef& cell) {
  if (!stream || cell.IsEmpty() || cell.GetType() == res::TYPE_NONE) return 0;
  TXMLDocument* document = CreateXMLDocument();
  if (!document) return 0;
  int result = 0;
  if (EditResToXMLDocument(document, cell)) {
    TStreamBuffer buffer;
    rapidxml::print(TStreamBuffer::TOut{&buffer}, *document, 0);
    buffer.Put('\0');
    if (!buffer.mFailed && stream->Write(buffer.mData, buffer.mSize) == buffer.mSize) result = 1;
  }
  DestroyXMLDocument(document);
  return result;
}

int CUtilTypes::ConvertCellToXML(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute,
                                 const CEditResRef& cell, const char* name) const {
  CConverterEditResToXML* converter = FindConverter<CConverterEditResToXML>(cell.GetType());
  if (!converter) return 0;
  converter->Convert(document, node, attribute, cell, name);
  return 1;
}

int CUtilTypes::ConvertXMLNode(const TXMLNode* node, const TXMLAttribute* attribute, CEditResRef& parent,
                               const char* name, const TId& key) const {
  if (!node) return 0;
  CConverterXMLToEditRes* converter = FindConverter<CConverterXMLToEditRes>(u32(node->type()));
  if (!converter) return 0;
  converter->Convert(parent, node, attribute, name, key);
  return 1;
}

void FillFormatConverters(CUtilTypes& types) {
  detail::FillJSONConverters(types);
  types.AddConverter<CConverterEditResToXML>(res::TYPE_ID, cfg::CreateObject<CEditResToXMLId>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_STRING, cfg::CreateObject<CEditResToXMLString>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_FLOAT, cfg::CreateObject<CEditResToXMLFloat>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_INT, cfg::CreateObject<CEditResToXMLInt>(0));
  types.AddConverter<CConverterEditResToXML>(res::TYPE_UINT, cfg::CreateObject<CEditResToXMLInt>(0));
  types.AddConverter<CConverterXMLToEditRes>(rapidxml::node_element, cfg::CreateObject<CXMLToEditResElement>(0));
  types.AddConverter<CConverterXMLToEditRes>(rapidxml::node_data, cfg::CreateObject<CXMLToEditResData>(0));
  types.AddConverter<CConverterXMLToEditRes>(10, cfg::CreateObject<CXMLToEditResNumber>(0));
}

}  // namespace qoz::qot

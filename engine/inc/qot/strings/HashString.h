#pragma once
// Interned strings: one pointer to a shared, counted item of the string table. Copying is a count
// increment and equality is identity.
#include <cstdarg>

#include "qot/strings/CHStrMgr.h"

namespace qoz::qot {

// The two flavours: NS ignores case (every spelling is one item), CS keeps each spelling apart
// while still knowing the case-insensitive item it belongs to.
struct CHStrMgrNS {
  static constexpr int kMode = CHStrMgr::kModeNS;
  static CHStrMgr::TItem* Empty() { return CHStrMgr::GetEmptyNS(); }
};
struct CHStrMgrCS {
  static constexpr int kMode = CHStrMgr::kModeCS;
  static CHStrMgr::TItem* Empty() { return CHStrMgr::GetEmptyCS(); }
};

template <class TMgr>
class HashString {
 public:
  using TItem = CHStrMgr::TItem;

  HashString() : mItem(TMgr::Empty()) { CHStrMgr::AddRef(mItem); }
  HashString(const char* text) : mItem(CHStrMgr::Get(text, TMgr::kMode)) { CHStrMgr::AddRef(mItem); }
  HashString(const char* text, u32 length) : mItem(CHStrMgr::GetN(text, length, TMgr::kMode)) {
    CHStrMgr::AddRef(mItem);
  }
  // Adopts an item of this flavour with a new reference; null gives the empty item.
  static HashString FromItem(TItem* item) { return HashString(item, TAdopt{}); }
  HashString(const HashString& other) : mItem(other.mItem) { CHStrMgr::AddRef(mItem); }
  HashString(HashString&& other) noexcept : mItem(other.mItem) {
    other.mItem = TMgr::Empty();
    CHStrMgr::AddRef(other.mItem);
  }
  ~HashString() { CHStrMgr::DropRef(mItem); }

  HashString& operator=(const HashString& other) {
    Reset(other.mItem);
    return *this;
  }
  HashString& operator=(HashString&& other) noexcept {
    if (this != &other) {
      TItem* old = mItem;
      mItem = other.mItem;
      other.mItem = TMgr::Empty();
      CHStrMgr::AddRef(other.mItem);
      CHStrMgr::DropRef(old);
    }
    return *this;
  }
  HashString& operator=(const char* text) {
    Reset(CHStrMgr::Get(text, TMgr::kMode));
    return *this;
  }

  const char* GetText() const { return mItem->GetText(); }
  const char* c_str() const { return mItem->GetText(); }
  u32 GetLength() const { return mItem->mLength; }
  u32 GetHash() const { return mItem->mHash; }
  bool IsEmpty() const { return mItem->mLength == 0; }
  TItem* GetItem() const { return mItem; }

  // The case-insensitive string this one belongs to (itself for NS).
  HashString<CHStrMgrNS> GetNS() const { return HashString<CHStrMgrNS>::FromItem(mItem->GetCanonical()); }
  // True when both name the same text ignoring case, whatever their flavours.
  template <class TOther>
  bool EqualsNoCase(const HashString<TOther>& other) const {
    return mItem->GetCanonical() == other.GetItem()->GetCanonical();
  }

  bool operator==(const HashString& other) const { return mItem == other.mItem; }
  bool operator!=(const HashString& other) const { return mItem != other.mItem; }
  // An identity order for sorted containers, not an alphabetical one.
  bool operator<(const HashString& other) const { return mItem < other.mItem; }

  HashString operator+(const HashString& other) const {
    return FromItem(CHStrMgr::Concat(mItem, other.mItem, TMgr::kMode));
  }
  HashString operator+(const char* text) const {
    return FromItem(CHStrMgr::ConcatText(mItem, text, TMgr::kMode));
  }

  // An NS string of a printf-style text of at most 4,095 characters (longer texts are cut).
  static HashString<CHStrMgrNS> Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

 protected:
  struct TAdopt {};
  HashString(TItem* item, TAdopt) : mItem(item ? item : TMgr::Empty()) { CHStrMgr::AddRef(mItem); }

  void Reset(TItem* item) {
    CHStrMgr::AddRef(item);
    CHStrMgr::DropRef(mItem);
    mItem = item;
  }

  TItem* mItem;
};

HashString<CHStrMgrNS> FormatHashString(const char* format, va_list args);

template <class TMgr>
HashString<CHStrMgrNS> HashString<TMgr>::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  HashString<CHStrMgrNS> result = FormatHashString(format, args);
  va_end(args);
  return result;
}

using HashStringNS = HashString<CHStrMgrNS>;
using HashStringCS = HashString<CHStrMgrCS>;

// A string constant declared as a static object of a source file. Until the table starts it is
// the empty string; the table's Init gives every constant its item without allocating: the
// constant's own embedded record, or the item of an equal (case-insensitive) constant met before.
class HashStringConst : public HashString<CHStrMgrNS> {
 public:
  explicit HashStringConst(const char* text);
  ~HashStringConst();
  HashStringConst(const HashStringConst&) = delete;
  HashStringConst& operator=(const HashStringConst&) = delete;

  const HashString<CHStrMgrNS>& Get() const { return *this; }
  const char* GetConstText() const { return mEmbedded.text; }

 private:
  friend class CHStrMgr;
  void Bind(CHStrMgr::TItem* item);

  CHStrMgr::TExtItem mEmbedded;
  HashStringConst* mNextConst = nullptr;
};

}  // namespace qoz::qot

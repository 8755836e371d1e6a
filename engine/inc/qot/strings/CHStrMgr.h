#pragma once
// The process-wide table of interned strings behind HashString.
#include "qot/types.h"

namespace qoz::qot {

class HashStringConst;

class CHStrMgr {
 public:
  // 0: case-insensitive (every spelling shares one item); 1: case-preserving.
  enum EMode : int { kModeNS = 0, kModeCS = 1 };

  // One interned text. Pooled records keep their text inline right after the record; records the
  // table does not own (static constants) and long texts keep a text pointer there instead.
  struct TItem {
    u32 mHash;    // StringHash of the text: CRC-32 of the case-folded text
    u32 mLength;  // characters without the NUL
    s32 mRefs;
    u8 mStatic;    // storage not owned by the table; never released
    u8 mAlias;     // a case-preserving spelling of mCanonical
    u8 mClass;     // allocator class the record came from
    u8 mExternal;  // the text lives outside the record
    TItem* mCanonical;  // for an alias: the case-insensitive item it belongs to
    TItem* mNext;       // bucket chain

    const char* GetText() const;
    u32 GetLength() const { return mLength; }
    u32 GetHash() const { return mHash; }
    // The case-insensitive item this one belongs to (itself when it is not an alias).
    TItem* GetCanonical() { return mAlias && mCanonical ? mCanonical : this; }
    const TItem* GetCanonical() const { return mAlias && mCanonical ? mCanonical : this; }
  };

  // A record with N words of inline text.
  template <u32 N>
  struct TBItem {
    TItem item;
    char text[N * 4];
  };

  // A record whose text lives elsewhere (a static constant's, or a heap block for long texts).
  struct TExtItem {
    TItem item;
    const char* text;
  };

  // The Get family answers without adding a reference; the caller adds it. A null text gives the
  // mode's empty item.
  static TItem* Get(const char* text, int mode);
  // The first length characters of text.
  static TItem* GetN(const char* text, u32 length, int mode);
  // For stored strings that carry their hash. A hash that does not match the text (a damaged
  // file) is not trusted: the item is looked up under the text's own hash.
  static TItem* GetHashed(const char* text, u32 hash, u32 length, int mode);
  static TItem* Concat(TItem* a, TItem* b, int mode);
  static TItem* ConcatText(TItem* a, const char* text, int mode);
  // Takes a static constant's embedded record; answers the item the constant refers to.
  static TItem* AddStatic(TExtItem* embedded, const char* text);
  // For an item whose count reached 0.
  static void Release(TItem* item);

  static void AddRef(TItem* item) {
    if (sLive) ++item->mRefs;
  }
  static void DropRef(TItem* item) {
    // Once the table is down its pooled items are gone; late destructors must not touch them.
    if (sLive && --item->mRefs == 0) Release(item);
  }

  // Resolves the pending static constants and creates the item allocator. Get calls it when
  // nothing has yet.
  static void Init();
  // Frees every pooled item and returns the table to its static items.
  static void Shutdown();
  static bool IsLive() { return sLive; }

  static TItem* GetEmptyNS();
  static TItem* GetEmptyCS();

  // Statistics: items in the table (static ones included), buckets, records per allocator class
  // (0..7, 7 being long texts), and bytes held for items and buckets.
  static u32 GetItemCount();
  static u32 GetBucketCount();
  static u32 GetClassCount(u32 cls);
  static u64 GetMemoryUsed();

  // Static constants call these from their constructor and destructor.
  static void RegisterConst(HashStringConst* constant);
  static void UnregisterConst(HashStringConst* constant);

 private:
  static bool sLive;
};

inline const char* CHStrMgr::TItem::GetText() const {
  return mExternal ? reinterpret_cast<const TExtItem*>(this)->text : reinterpret_cast<const char*>(this + 1);
}

}  // namespace qoz::qot

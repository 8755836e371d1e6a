#pragma once
// The process-wide table of interned strings behind HashString.
#include "qot/types.h"

namespace qoz::qot {

class HashStringConst;

class CHStrMgr {
 public:
  // 0: case-insensitive (every spelling shares one item); 1: case-preserving.
  enum EMode : int { kModeNS = 0, kModeCS = 1 };

  // mStatic values: records of a table that was shut down while handles still held them stay
  // valid (and apart from the running table) until their last handle lets go.
  enum EStatic : u8 { kOwned = 0, kStatic = 1, kRetired = 2 };

  // One interned text. Pooled records keep their text inline right after the record; records the
  // table does not own (static constants) and long texts keep a text pointer there instead. The
  // table itself files items in open-addressed slots that copy the start of their text, so
  // records carry no chain links.
  struct TItem {
    u32 mHash;    // StringHash of the text: CRC-32 of the case-folded text
    u32 mLength;  // characters without the NUL
    s32 mRefs;
    u8 mStatic;    // EStatic: kStatic records are not owned by the table and never released
    u8 mAlias;     // a case-preserving spelling of mCanonical
    u8 mClass;     // allocator class the record came from
    u8 mExternal;  // the text lives outside the record
    TItem* mCanonical;  // for an alias: the case-insensitive item it belongs to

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
  // For stored strings that carry their hash. The table finds names by a hash of its own that
  // costs less than checking the stored one, and a new item always gets the hash of its own text,
  // so a hash that does not match the text (a damaged file) never files a second copy of a name.
  static TItem* GetHashed(const char* text, u32 hash, u32 length, int mode);
  static TItem* Concat(TItem* a, TItem* b, int mode);
  static TItem* ConcatText(TItem* a, const char* text, int mode);
  // Takes a static constant's embedded record; answers the item the constant refers to.
  static TItem* AddStatic(TExtItem* embedded, const char* text);
  // For an item whose count reached 0.
  static void Release(TItem* item);

  // Every item a handle can hold stays valid memory while it is held, across a shutdown too, so
  // counting needs no check.
  static void AddRef(TItem* item) { ++item->mRefs; }
  static void DropRef(TItem* item) {
    if (--item->mRefs == 0) Release(item);
  }

  // Resolves the pending static constants and creates the item allocator. Get calls it when
  // nothing has yet.
  static void Init();
  // Frees every pooled item and returns the table to its static items. Items that handles still
  // hold are retired instead: they leave the table but stay valid until their last handle drops
  // them; a handle dropped after the next Init is reported as a misuse.
  static void Shutdown();
  static bool IsLive() { return sLive; }

  static TItem* GetEmptyNS();
  static TItem* GetEmptyCS();

  // Statistics: items in the table (static ones included), slots, records per allocator class
  // (0..7, 7 being long texts) of the running table, bytes held for items and slots, and retired
  // items still held.
  static u32 GetItemCount();
  static u32 GetBucketCount();
  static u32 GetRetiredCount();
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

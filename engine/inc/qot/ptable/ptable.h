#pragma once
// The packed storage of a property table: one block holding the entry array and then the values.
// Values lie in entry order without gaps, each taking its descriptor's storage size; an entry's
// offset is relative to the entry itself, so every move of entries or values rewrites the offsets.
// The block grows to exactly the size needed (no slack): tables stay small.
#include "qot/ptable/CPropDef.h"

namespace qoz {

class ptable {
 public:
  static constexpr u32 npos = 0xFFFFFFFFu;

  struct TEntry {
    s32 mOffset;  // address of the value slot minus the address of the entry
    u16 mDef;     // property definition index
    u16 mFlags;   // 1: modified since the marks were last cleared

    void* Slot() { return reinterpret_cast<u8*>(this) + mOffset; }
    const void* Slot() const { return reinterpret_cast<const u8*>(this) + mOffset; }
  };
  static_assert(sizeof(TEntry) == 8);

  enum : u16 { kFlagModified = 1 };

  ptable() = default;
  // Destroys every value and frees the block.
  ~ptable();
  ptable(const ptable&) = delete;
  ptable& operator=(const ptable&) = delete;

  u32 Count() const { return mCount; }
  u32 GetValueBytes() const { return mValueBytes; }
  u32 GetCapacity() const { return mCapacity; }
  u32 GetChangeCounter() const { return mChangeCounter; }
  const u8* GetBuffer() const { return mBuffer; }

  TEntry* Entries() { return reinterpret_cast<TEntry*>(mBuffer); }
  const TEntry* Entries() const { return reinterpret_cast<const TEntry*>(mBuffer); }
  u16 GetDef(u32 pos) const { return Entries()[pos].mDef; }
  u16 GetFlags(u32 pos) const { return Entries()[pos].mFlags; }
  bool IsModified(u32 pos) const { return Entries()[pos].mFlags != 0; }
  const CPropType* GetType(u32 pos) const;
  const qot::HashStringNS& GetName(u32 pos) const;

  // The value slot itself (for a by-reference entry, the slot that holds the pointer).
  void* Slot(u32 pos) { return Entries()[pos].Slot(); }
  const void* Slot(u32 pos) const { return Entries()[pos].Slot(); }
  // Read access: the value (a by-reference entry gives the address it points to). Marks nothing.
  const void* Read(u32 pos) const;
  // Write access: the same address, and the entry becomes modified.
  void* Write(u32 pos);

  // Inserts one entry before pos (pos <= Count) and copy-constructs its value from source, which may
  // lie inside this table. Answers pos, or npos when no definition or memory could be had.
  u32 Insert(u32 pos, u16 def, const void* source);
  // Inserts one entry before pos holding a default-constructed value of its definition's type.
  // Answers pos, or npos when no definition or memory could be had.
  u32 InsertDefault(u32 pos, u16 def);
  // Makes room for n entries before pos with the given definitions; the new slots are zeroed but not
  // constructed. Answers the first new slot; null when n is 0 or memory runs out (nothing changed).
  void* InsertSlots(u32 pos, const u16* defs, u32 n);
  // Destroys the values of [first, end) and removes their entries.
  void Erase(u32 first, u32 end);
  // Removes entries and slots of [first, end) without destroying the values.
  void RemoveSlots(u32 first, u32 end);
  bool Reserve(u32 bytes);
  void ShrinkToFit();
  // Becomes a copy of other: values copy-constructed slot by slot, marks cleared.
  void Assign(const ptable& other);
  // CRC-32 of the value area; 0 when it is empty.
  u32 GetValuesCrc() const;
  // Clears every mark.
  void ClearModified();

 private:
  u8* ValueArea() const { return mBuffer + static_cast<u64>(mCount) * 8; }
  bool Grow(u64 needed);

  u8* mBuffer = nullptr;
  u32 mCount = 0;
  u32 mValueBytes = 0;
  u32 mCapacity = 0;
  u32 mChangeCounter = 0;
};

}  // namespace qoz

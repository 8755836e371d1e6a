#pragma once
// A block of named, typed shader parameters. Each value has a fixed slot (slots are only appended),
// and the block records which of slots 0..31 changed this frame and the frame before, so render
// primitives re-run their pass logic and re-upload values only for what changed.
#include <cstring>

#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/ptable/CPropDef.h"
#include "qot/ptable/CPropType.h"
#include "qot/ptable/ptable.h"

namespace qoz::gal {

class CParams : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CParams>;

  CParams();
  ~CParams() override;
  CParams(const CParams&) = delete;
  CParams& operator=(const CParams&) = delete;

  static CParams* Create();
  // A counted copy with the same definitions and values, every slot marked changed.
  static TRef Clone(const CParams& source);
  // For every block changed this frame: previous mask = current, current = 0; off the list.
  static void EndFrameAll();
  // Blocks changed since the last EndFrameAll (tests and statistics).
  static u32 GetChangedCount();
  // Every live block fully changed: after the GPU context came back, every value is uploaded again.
  static void MarkAllChangedAll();
  // CRC-32 of the value bytes; two blocks with equal contents have equal hashes.
  u32 GetValueHash() const;
  // Same definitions in the same slots with the same value bytes.
  bool SameContents(const CParams& other) const;

  s32 FindSlot(u16 definition) const;
  s32 AddSlot(u16 definition);
  // Sets the slot from a value of its type; unless forced, an equal value (byte for byte) changes
  // nothing but the slot's modified flag.
  void SetRawValue(u32 slot, const void* value, bool force);
  const void* GetRawValue(u32 slot) const { return mValues.Read(slot); }
  u16 GetDefinition(u32 slot) const { return mValues.GetDef(slot); }
  u32 GetSlotCount() const { return mValues.Count(); }
  bool IsModified(u32 slot) const { return mValues.IsModified(slot); }
  void Clear();
  void MarkAllChanged();

  template <class T>
  s32 Find(const qot::HashStringNS& name) const {
    return FindSlot(CPropDef(name, CPropTypeBuilder<T>::Value()).GetIndex());
  }
  template <class T>
  s32 Add(const qot::HashStringNS& name, const T& value, bool force) {
    const s32 slot = AddSlot(CPropDef(name, CPropTypeBuilder<T>::Value()).GetIndex());
    if (slot < 0) return slot;
    if (force || static_cast<u32>(slot) + 1 == mValues.Count()) Store(static_cast<u32>(slot), &value);
    return slot;
  }
  template <class T>
  void SetValue(u32 slot, const T& value, bool force) {
    // Every value type compares by its bytes: the counted references and interned names are one
    // pointer, so equal bytes mean the same object.
    if (!force && std::memcmp(mValues.Read(slot), &value, sizeof(T)) == 0) return;
    Store(slot, &value);
  }
  template <class T>
  void FindAndSetValue(const qot::HashStringNS& name, const T& value, bool force) {
    const s32 slot = Find<T>(name);
    if (slot >= 0) SetValue<T>(static_cast<u32>(slot), value, force);
  }
  template <class T>
  const T& GetValue(u32 slot) const {
    return *static_cast<const T*>(mValues.Read(slot));
  }

  u32 GetDirtyMask() const { return mDirty; }
  // The changes of the frame before; 0 when the block did not change then (its last shift of the
  // masks happened at an earlier frame end).
  u32 GetPreviousDirtyMask() const;
  u32 GetLayoutHash() const { return mLayoutHash; }
  bool IsOnChangedList() const;

 private:
  void Store(u32 slot, const void* value);
  void MarkChanged(u32 slot);
  void Unlink();

  ptable mValues;
  u32 mDirty = 0;
  u32 mPreviousDirty = 0;
  // The frame end (EndFrameAll count) that last moved the masks.
  u32 mShiftedAt = 0;
  u32 mLayoutHash = 0;
  CParams* mNext = nullptr;
};

}  // namespace qoz::gal

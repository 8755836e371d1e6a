#pragma once
// A property definition: the holder's 16-bit index of a (name, value-type descriptor) pair. The same
// name with another descriptor, by-value and by-reference of one type included, is another definition.
#include "qot/ptable/CPropHolder.h"

namespace qoz {

class CPropDef {
 public:
  CPropDef() = default;
  explicit CPropDef(u16 index) : mIndex(index) {}
  // Finds or registers the pair. Without a holder it reports the failed precondition and gives the
  // null definition (index 0).
  CPropDef(const qot::HashStringNS& name, const CPropType* type);

  u16 GetIndex() const { return mIndex; }
  bool IsValid() const { return mIndex != 0; }
  const CPropType* GetType() const;
  const qot::HashStringNS& GetName() const;

  bool operator==(const CPropDef& o) const { return mIndex == o.mIndex; }
  bool operator!=(const CPropDef& o) const { return mIndex != o.mIndex; }

 private:
  u16 mIndex = 0;
};

}  // namespace qoz

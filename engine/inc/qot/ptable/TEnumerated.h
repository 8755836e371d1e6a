#pragma once
// Values that carry the names an editor shows next to them: a choice among named values, a set of
// named flags, and a number with a name.
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::qot {

// mValue is one of the items' values, or all bits set for none.
struct TEnumerated {
  static constexpr u32 kNone = 0xFFFFFFFFu;
  using TItem = dtl::pair<unsigned int, HashStringNS>;

  u32 mValue = kNone;
  dtl::vector<TItem> mItems;
};

// The set flags and the names an editor shows for them.
struct TFlagMask {
  u32 mMask = 0;
  dtl::vector<HashStringNS> mNames;
};

struct TSequenceTag {
  u32 mNumber = 0;
  HashStringNS mName;
};

}  // namespace qoz::qot

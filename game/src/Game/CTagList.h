#pragma once
// A small set of case-insensitive names given to an object by its data.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::game {

class CTagList {
 public:
  using TTag = qot::HashString<qot::CHStrMgrNS>;
  // Each tag once, in order of insertion.
  struct TTags : dtl::vector<TTag> {};

  CTagList();
  CTagList(const CTagList& other);
  ~CTagList();
  CTagList& operator=(const CTagList& other);

  // The destination ends with this list's tags in this list's order.
  void CopyTo(CTagList* destination) const;
  // A single tag or an array of them; repeated tags count once. 0 for an empty lock (the list is
  // then unchanged), else 1.
  int Load(const resLock& lock);

  void Add(const TTag& tag);
  bool Contains(const TTag& tag) const;
  u32 GetCount() const;
  // The empty tag for an index past the end.
  TTag GetTag(u32 index) const;
  void Clear();

  // The same tags in any order.
  bool operator==(const CTagList& other) const;
  // True for an empty other list, false for a null one.
  bool ContainsAll(const CTagList* other) const;

 private:
  TTags* mTags;
};

}  // namespace qoz::game

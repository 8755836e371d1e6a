#pragma once
// qoz::dtl::set<T, Less>: a vector of T kept in ascending order without duplicates.
#include "qot/dtl/algorithm.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz::dtl {

template <class T, class Less = less<T>>
class set {
 public:
  using value_type = T;
  using iterator = const T*;
  using const_iterator = const T*;
  using size_type = u32;

  u32 size() const { return mItems.size(); }
  bool empty() const { return mItems.empty(); }
  const T* begin() const { return mItems.begin(); }
  const T* end() const { return mItems.end(); }
  const T& operator[](u32 i) const { return mItems[i]; }

  const T* lower_bound(const T& key) const { return dtl::lower_bound(mItems.begin(), mItems.end(), key, mLess); }
  const T* find(const T& key) const {
    const T* it = lower_bound(key);
    return (it != end() && !mLess(key, *it)) ? it : end();
  }
  bool contains(const T& key) const { return find(key) != end(); }
  u32 count(const T& key) const { return contains(key) ? 1u : 0u; }

  // Answers the element and whether it was added; the element is null when the storage could not grow.
  pair<const T*, bool> insert(const T& key) {
    const T* it = lower_bound(key);
    if (it != end() && !mLess(key, *it)) return pair<const T*, bool>(it, false);
    return pair<const T*, bool>(mItems.insert(it, key), true);
  }
  const T* erase(const T* it) { return mItems.erase(it); }
  u32 erase(const T& key) {
    const T* it = find(key);
    if (it == end()) return 0;
    mItems.erase(it);
    return 1;
  }
  void clear() { mItems.clear(); }
  void free_mem() { mItems.free_mem(); }
  bool reserve(u32 n) { return mItems.reserve(n); }

  bool operator==(const set& o) const { return mItems == o.mItems; }
  bool operator!=(const set& o) const { return !(mItems == o.mItems); }

  const vector<T>& items() const { return mItems; }

 private:
  vector<T> mItems;
  [[no_unique_address]] Less mLess;
};

}  // namespace qoz::dtl

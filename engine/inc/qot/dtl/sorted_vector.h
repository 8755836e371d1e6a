#pragma once
// qoz::dtl::sorted_vector<K, V>: a sorted prefix followed by an unsorted tail in order of appending.
// Lookups search the prefix, then the tail. Appends are cheap; the whole vector is heap-sorted again
// only once the tail holds more than a quarter of more than 16 elements.
#include "qot/dtl/algorithm.h"
#include "qot/dtl/vector.h"

namespace qoz::dtl {

template <class K, class V, class Less = less<K>>
class sorted_vector {
 public:
  struct element {
    K key;
    V value;

    struct sorter {
      bool operator()(const element& a, const element& b) const { return Less()(a.key, b.key); }
    };
  };
  using iterator = element*;
  using const_iterator = const element*;

  u32 size() const { return mItems.size(); }
  bool empty() const { return mItems.empty(); }
  u32 sorted_count() const { return mSorted; }
  element* begin() { return mItems.begin(); }
  element* end() { return mItems.end(); }
  const element* begin() const { return mItems.begin(); }
  const element* end() const { return mItems.end(); }
  element& operator[](u32 i) { return mItems[i]; }
  const element& operator[](u32 i) const { return mItems[i]; }

  // The element of key, null when absent.
  element* find(const K& key) {
    Less less;
    element* first = mItems.begin();
    element* sortedEnd = first + mSorted;
    element* it = dtl::lower_bound(first, sortedEnd, key, [&less](const element& e, const K& k) { return less(e.key, k); });
    if (it != sortedEnd && !less(key, it->key)) return it;
    for (element* p = sortedEnd; p != mItems.end(); ++p)
      if (!less(p->key, key) && !less(key, p->key)) return p;
    return nullptr;
  }
  const element* find(const K& key) const { return const_cast<sorted_vector*>(this)->find(key); }
  V* find_value(const K& key) {
    element* e = find(key);
    return e ? &e->value : nullptr;
  }
  const V* find_value(const K& key) const { return const_cast<sorted_vector*>(this)->find_value(key); }

  // Appends to the tail without looking for the key; null when the storage could not grow.
  element* push_back(const K& key, const V& value) {
    const u32 n = mItems.size();
    if (n > 16 && (n - mSorted) * 4 > n) sort();
    return mItems.emplace_back(element{key, value});
  }
  // Appends without ever sorting: for filling in bulk, followed by one sort().
  element* append(const K& key, const V& value) { return mItems.emplace_back(element{key, value}); }
  element* insert(const K& key, const V& value) { return push_back(key, value); }

  // Erases the element of key, keeping both the prefix and the tail in order.
  bool erase(const K& key) {
    element* e = find(key);
    if (!e) return false;
    if (static_cast<u32>(e - mItems.begin()) < mSorted) --mSorted;
    mItems.erase(e);
    return true;
  }

  void sort() {
    heap_sort(mItems.begin(), mItems.end(), typename element::sorter());
    mSorted = mItems.size();
  }
  void clear() {
    mItems.clear();
    mSorted = 0;
  }
  void free_mem() {
    mItems.free_mem();
    mSorted = 0;
  }

 private:
  u32 mSorted = 0;
  vector<element> mItems;
};

}  // namespace qoz::dtl

#pragma once
// qoz::dtl::map<K, V>: a vector of pair<const K, V> kept in ascending key order. Lookups are binary
// searches; an insertion of an absent key opens a gap at its lower bound.
#include "qot/dtl/algorithm.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz::dtl {

template <class K, class V, class Less = less<K>>
class map {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = pair<const K, V>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using size_type = u32;

  u32 size() const { return mItems.size(); }
  bool empty() const { return mItems.empty(); }
  iterator begin() { return mItems.begin(); }
  iterator end() { return mItems.end(); }
  const_iterator begin() const { return mItems.begin(); }
  const_iterator end() const { return mItems.end(); }
  value_type& at_index(u32 i) { return mItems[i]; }
  const value_type& at_index(u32 i) const { return mItems[i]; }

  iterator lower_bound(const K& key) {
    return dtl::lower_bound(mItems.begin(), mItems.end(), key,
                            [this](const value_type& e, const K& k) { return mLess(e.first, k); });
  }
  const_iterator lower_bound(const K& key) const { return const_cast<map*>(this)->lower_bound(key); }
  iterator upper_bound(const K& key) {
    return dtl::upper_bound(mItems.begin(), mItems.end(), key,
                            [this](const K& k, const value_type& e) { return mLess(k, e.first); });
  }
  const_iterator upper_bound(const K& key) const { return const_cast<map*>(this)->upper_bound(key); }

  iterator find(const K& key) {
    iterator it = lower_bound(key);
    return (it != end() && !mLess(key, it->first)) ? it : end();
  }
  const_iterator find(const K& key) const { return const_cast<map*>(this)->find(key); }
  bool contains(const K& key) const { return find(key) != end(); }
  u32 count(const K& key) const { return contains(key) ? 1u : 0u; }
  // The value of key, null when absent.
  V* get(const K& key) {
    iterator it = find(key);
    return it != end() ? &it->second : nullptr;
  }
  const V* get(const K& key) const { return const_cast<map*>(this)->get(key); }

  // Answers the element of key and whether it was added; an existing key keeps its value.
  // The element is null when the storage could not grow.
  pair<iterator, bool> insert(const K& key, const V& value) {
    iterator it = lower_bound(key);
    if (it != end() && !mLess(key, it->first)) return pair<iterator, bool>(it, false);
    return pair<iterator, bool>(mItems.emplace(it, key, value), true);
  }
  pair<iterator, bool> insert(const value_type& kv) { return insert(kv.first, kv.second); }
  // Adds or replaces.
  iterator set(const K& key, const V& value) {
    pair<iterator, bool> r = insert(key, value);
    if (r.first && !r.second) r.first->second = value;
    return r.first;
  }
  // Inserts a default value when the key is absent.
  V& operator[](const K& key) {
    iterator it = lower_bound(key);
    if (it == end() || mLess(key, it->first)) it = mItems.emplace(it, key, V());
    return it->second;
  }

  iterator erase(const_iterator it) { return mItems.erase(it); }
  u32 erase(const K& key) {
    iterator it = find(key);
    if (it == end()) return 0;
    mItems.erase(it);
    return 1;
  }
  void clear() { mItems.clear(); }
  void free_mem() { mItems.free_mem(); }
  bool reserve(u32 n) { return mItems.reserve(n); }

  bool operator==(const map& o) const { return mItems == o.mItems; }
  bool operator!=(const map& o) const { return !(mItems == o.mItems); }

  const vector<value_type>& items() const { return mItems; }

 private:
  vector<value_type> mItems;
  [[no_unique_address]] Less mLess;
};

}  // namespace qoz::dtl

#pragma once
// Searching and sorting over element ranges.
namespace qoz::dtl {

template <class T>
struct less {
  bool operator()(const T& a, const T& b) const { return a < b; }
};

template <class T>
inline void swap_values(T& a, T& b) {
  T t(static_cast<T&&>(a));
  a = static_cast<T&&>(b);
  b = static_cast<T&&>(t);
}

// First element not less than key. Less is called as less(element, key).
template <class It, class Key, class Less>
It lower_bound(It first, It last, const Key& key, Less less) {
  auto count = last - first;
  while (count > 0) {
    auto half = count / 2;
    It mid = first + half;
    if (less(*mid, key)) {
      first = mid + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

template <class It, class Key>
It lower_bound(It first, It last, const Key& key) {
  return lower_bound(first, last, key, [](const auto& a, const Key& k) { return a < k; });
}

// First element greater than key. Less is called as less(key, element).
template <class It, class Key, class Less>
It upper_bound(It first, It last, const Key& key, Less less) {
  auto count = last - first;
  while (count > 0) {
    auto half = count / 2;
    It mid = first + half;
    if (!less(key, *mid)) {
      first = mid + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

namespace detail {
template <class T, class Less>
void sift_down(T* a, long root, long count, Less& less) {
  for (;;) {
    long child = 2 * root + 1;
    if (child >= count) return;
    if (child + 1 < count && less(a[child], a[child + 1])) ++child;
    if (!less(a[root], a[child])) return;
    swap_values(a[root], a[child]);
    root = child;
  }
}
}  // namespace detail

// In-place heap sort: no allocation, not stable.
template <class T, class Less>
void heap_sort(T* first, T* last, Less less) {
  const long count = last - first;
  if (count < 2) return;
  for (long i = count / 2; i-- > 0;) detail::sift_down(first, i, count, less);
  for (long end = count - 1; end > 0; --end) {
    swap_values(first[0], first[end]);
    detail::sift_down(first, 0, end, less);
  }
}

template <class T, class Less>
void __heapsort(T* first, T* last, Less less) {
  heap_sort(first, last, less);
}

template <class T>
void heap_sort(T* first, T* last) {
  heap_sort(first, last, less<T>());
}

}  // namespace qoz::dtl

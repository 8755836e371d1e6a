#pragma once
// OrderByInsertion: a bottom-up merge sort. Every run covers a stretch of the original order, so
// merging asks cmp(later, earlier) exactly as inserting the later item among the earlier would.

namespace qoz::com::kit {

template <class T, class Cmp>
void OrderByInsertion(dtl::vector<T*>& items, Cmp cmp) {
  const u32 n = items.size();
  if (n < 2) return;
  dtl::vector<T*> scratch;
  if (!scratch.resize(n)) {
    // No memory for the merge: insert in place.
    for (u32 i = 1; i < n; ++i) {
      T* item = items[i];
      u32 j = i;
      for (; j > 0 && cmp(item, items[j - 1]) < 0; --j) items[j] = items[j - 1];
      items[j] = item;
    }
    return;
  }
  T** src = items.data();
  T** dst = scratch.data();
  for (u32 width = 1; width < n; width = width > n / 2 ? n : width * 2) {
    for (u32 start = 0; start < n; start += 2 * width) {
      const u32 mid = start + width < n ? start + width : n;
      const u32 stop = mid + width < n ? mid + width : n;
      u32 l = start, r = mid, k = start;
      while (l < mid && r < stop) dst[k++] = cmp(src[r], src[l]) < 0 ? src[r++] : src[l++];
      while (l < mid) dst[k++] = src[l++];
      while (r < stop) dst[k++] = src[r++];
    }
    T** t = src;
    src = dst;
    dst = t;
  }
  if (src != items.data())
    for (u32 i = 0; i < n; ++i) items[i] = src[i];
}

}  // namespace qoz::com::kit

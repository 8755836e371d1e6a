// Element operations of the engine's vectors, written once for every element type.
#include <cstring>

#include "qot/debug/assert.h"
#include "qot/dtl/svector.h"
#include "qot/mem/memory.h"

namespace qoz::dtl {
namespace {

void* AllocBytes(u64 bytes) {
  if (bytes == 0 || bytes > 0xFFFFFFFFull) return nullptr;
  return qot::mem::Alloc(static_cast<u32>(bytes), 0, nullptr);
}

void FreeBytes(void* p) {
  if (p) qot::mem::Free(p, nullptr);
}

// Plain data of 1, 2 and 4 bytes is stored with one store.
inline void StorePod(void* dst, const void* src, u32 size) {
  switch (size) {
    case 1: std::memcpy(dst, src, 1); break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    default: std::memcpy(dst, src, size); break;
  }
}

// n elements of the fill (zeros without one); a fill of one repeated byte, zeros above all, is one
// memset.
void FillPod(void* dst, u32 n, const void* fill, u32 size) {
  const u64 bytes = u64(n) * size;
  const u8* f = static_cast<const u8*>(fill);
  bool repeated = true;
  for (u32 b = 1; f && b < size && repeated; ++b) repeated = f[b] == f[0];
  if (!f || repeated) {
    std::memset(dst, f ? f[0] : 0, size_t(bytes));
    return;
  }
  u8* out = static_cast<u8*>(dst);
  for (u32 i = 0; i < n; ++i) StorePod(out + u64(i) * size, fill, size);
}

// Scratch room for a value that lives inside the vector being changed; small values stay on the stack.
class TScratch {
 public:
  explicit TScratch(u64 bytes) : mPtr(bytes <= sizeof(mLocal) ? mLocal : AllocBytes(bytes)) {}
  ~TScratch() {
    if (mPtr != mLocal) FreeBytes(mPtr);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;
  void* get() const { return mPtr; }

 private:
  alignas(16) unsigned char mLocal[256];
  void* mPtr;
};

}  // namespace

u32 svector_base::index_of(const void* p) const {
  if (!mElemSize) return npos;
  const char* base = static_cast<const char*>(mData);
  const char* q = static_cast<const char*>(p);
  if (mSize == 0) return (q == base) ? 0 : npos;
  if (q < base) return npos;
  const u64 off = static_cast<u64>(q - base);
  if (off % mElemSize) return npos;
  const u64 idx = off / mElemSize;
  return idx <= mSize ? static_cast<u32>(idx) : npos;
}

u32 svector_base::grown_capacity(u32 capacity, u64 need) {
  u64 c = capacity < 8 ? 8 : capacity;
  while (c < need) c += c / 2;
  return c > 0xFFFFFFFFull ? 0 : static_cast<u32>(c);
}

bool svector_base::overlaps(const void* p, u64 bytes) const {
  if (!p || !mData) return false;
  const char* a = static_cast<const char*>(p);
  const char* b = static_cast<const char*>(mData);
  const u64 have = static_cast<u64>(mCapacity) * mElemSize;
  return a < b + have && b < a + bytes;
}

// ---------------------------------------------------------------- object family

void svector_base::ctor_obj(const TElemInfo* info) {
  mInfo = nullptr;
  mCapacity = 0;
  mSize = 0;
  mData = nullptr;
  mElemSize = 0;
  mInfo = info;
  mElemSize = info ? info->elemSize : 0;
}

void svector_base::copy_obj(const svector_base& src) { assign_obj(src); }

void svector_base::assign_obj(const svector_base& src) {
  if (this == &src) return;
  QOZ_ASSERT(mElemSize == src.mElemSize);
  clear_obj();
  u32 n = src.mSize;
  if (is_fixed()) {
    QOZ_ASSERT_MSG(n <= mCapacity, "fixed vector too small for the copy");
    if (n > mCapacity) n = mCapacity;
  } else {
    FreeBytes(mData);
    mData = nullptr;
    mCapacity = 0;
    if (!reserve_obj(src.mCapacity)) return;
  }
  for (u32 i = 0; i < n; ++i) mInfo->createcopy(elem(i), src.elem(i));
  mSize = n;
}

void svector_base::free_obj() {
  clear_obj();
  if (is_fixed()) return;  // storage belongs to someone else and stays usable
  FreeBytes(mData);
  mData = nullptr;
  mCapacity = 0;
}

void svector_base::clear_obj() {
  for (u32 i = 0; i < mSize; ++i) mInfo->destroy(elem(i));
  mSize = 0;
}

bool svector_base::realloc_obj(u32 capacity, u32 gapPos, u32 gapN, const void* src, bool range) {
  char* block = static_cast<char*>(AllocBytes(static_cast<u64>(capacity) * mElemSize));
  if (!block) return false;
  const u32 es = mElemSize;
  for (u32 i = 0; i < gapPos; ++i) mInfo->createcopy(block + static_cast<u64>(i) * es, elem(i));
  for (u32 i = gapPos; i < mSize; ++i) mInfo->createcopy(block + static_cast<u64>(i + gapN) * es, elem(i));
  // The gap is filled while the old block is alive, so a value taken from this vector stays valid.
  if (src) {
    const char* s = static_cast<const char*>(src);
    for (u32 i = 0; i < gapN; ++i)
      mInfo->createcopy(block + static_cast<u64>(gapPos + i) * es, range ? s + static_cast<u64>(i) * es : s);
  }
  for (u32 i = 0; i < mSize; ++i) mInfo->destroy(elem(i));
  FreeBytes(mData);
  mData = block;
  mCapacity = capacity;
  return true;
}

bool svector_base::reserve_obj(u32 n) {
  if (is_fixed() || mCapacity >= n) return true;
  return realloc_obj(n, mSize, 0, nullptr, false);
}

void svector_base::shrink_obj() {
  if (is_fixed() || mSize == mCapacity) return;
  if (mSize == 0) {
    FreeBytes(mData);
    mData = nullptr;
    mCapacity = 0;
    return;
  }
  realloc_obj(mSize, mSize, 0, nullptr, false);
}

void* svector_base::insert_impl_obj(u32 pos, u32 n, const void* src, bool range, bool exact) {
  if (pos > mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return nullptr;
  }
  if (n == 0) return elem(pos);
  const u64 need = static_cast<u64>(mSize) + n;
  if (need > mCapacity) {
    if (is_fixed()) {
      QOZ_ASSERT_MSG(false, "fixed vector is full");
      return nullptr;
    }
    const u32 capacity = exact ? (need > 0xFFFFFFFFull ? 0 : static_cast<u32>(need)) : grown_capacity(mCapacity, need);
    if (!capacity || !realloc_obj(capacity, pos, n, src, range)) return nullptr;
    mSize += n;
    return elem(pos);
  }
  if (src && pos < mSize && overlaps(src, range ? static_cast<u64>(n) * mElemSize : mElemSize)) {
    // The tail is about to move under the source: work from a copy.
    const u32 count = range ? n : 1;
    TScratch scratch(static_cast<u64>(count) * mElemSize);
    char* tmp = static_cast<char*>(scratch.get());
    if (!tmp) return nullptr;
    const char* s = static_cast<const char*>(src);
    for (u32 i = 0; i < count; ++i) mInfo->createcopy(tmp + static_cast<u64>(i) * mElemSize, s + static_cast<u64>(i) * mElemSize);
    void* r = insert_impl_obj(pos, n, tmp, range, exact);
    for (u32 i = 0; i < count; ++i) mInfo->destroy(tmp + static_cast<u64>(i) * mElemSize);
    return r;
  }
  for (u32 i = mSize; i-- > pos;) {
    mInfo->createcopy(elem(i + n), elem(i));
    mInfo->destroy(elem(i));
  }
  if (src) {
    const char* s = static_cast<const char*>(src);
    for (u32 i = 0; i < n; ++i) mInfo->createcopy(elem(pos + i), range ? s + static_cast<u64>(i) * mElemSize : s);
  }
  mSize += n;
  return elem(pos);
}

void* svector_base::push_back_obj(const void* value) { return insert_impl_obj(mSize, 1, value, false, false); }

void* svector_base::insert_obj(void* pos, const void* value) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_obj(i, 1, value, false, false);
}

void* svector_base::insert_n_obj(void* pos, u32 n, const void* value, bool exact) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_obj(i, n, value, false, exact);
}

void* svector_base::insert_range_obj(void* pos, u32 n, const void* src, bool exact) {
  const u32 i = index_of(pos);
  if (i == npos || (n && !src)) return nullptr;
  return insert_impl_obj(i, n, src, true, exact);
}

void* svector_base::open_gap_obj(void* pos, u32 n) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_obj(i, n, nullptr, false, false);
}

void* svector_base::erase_range_obj(void* first, void* last) {
  const u32 f = index_of(first);
  const u32 l = index_of(last);
  if (f == npos || l == npos || f > l) {
    QOZ_ASSERT_MSG(false, "vector range out of bounds");
    return nullptr;
  }
  const u32 n = l - f;
  if (n == 0) return elem(f);
  for (u32 i = f; i < l; ++i) mInfo->destroy(elem(i));
  for (u32 i = l; i < mSize; ++i) {
    mInfo->createcopy(elem(i - n), elem(i));
    mInfo->destroy(elem(i));
  }
  mSize -= n;
  return elem(f);
}

void* svector_base::erase_obj(void* pos) {
  const u32 i = index_of(pos);
  if (i == npos || i >= mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return nullptr;
  }
  return erase_range_obj(pos, elem(i + 1));
}

void svector_base::erase_unordered_obj(void* pos) {
  const u32 i = index_of(pos);
  if (i == npos || i >= mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return;
  }
  const u32 last = mSize - 1;
  mInfo->destroy(elem(i));
  if (i != last) {
    mInfo->createcopy(elem(i), elem(last));
    mInfo->destroy(elem(last));
  }
  mSize = last;
}

void svector_base::pop_back_obj() {
  if (!mSize) return;
  --mSize;
  mInfo->destroy(elem(mSize));
}

// The capacity a resize to n grows to: exactly max(8, n) under the plain-data rule; under the object
// rule the growth sequence, which stops only once the capacity exceeds n. 0 when it does not fit.
static u32 ResizeCapacity(u32 capacity, u32 n, bool plain) {
  if (plain) return n < 8 ? 8 : n;
  return svector_base::grown_capacity(capacity, static_cast<u64>(n) + 1);
}

bool svector_base::resize_obj(u32 n, const void* fill, bool plain) {
  if (n <= mSize) {
    for (u32 i = n; i < mSize; ++i) mInfo->destroy(elem(i));
    mSize = n;
    return true;
  }
  if (!fill) return false;
  if (n > mCapacity) {
    if (is_fixed()) {
      QOZ_ASSERT_MSG(false, "fixed vector is full");
      return false;
    }
    const u32 capacity = ResizeCapacity(mCapacity, n, plain);
    if (!capacity) return false;
    if (overlaps(fill, mElemSize)) {
      // The fill value lives in the block about to be released.
      TScratch scratch(mElemSize);
      if (!scratch.get()) return false;
      mInfo->createcopy(scratch.get(), fill);
      const bool ok = resize_obj(n, scratch.get(), plain);
      mInfo->destroy(scratch.get());
      return ok;
    }
    if (!realloc_obj(capacity, mSize, 0, nullptr, false)) return false;
  }
  for (u32 i = mSize; i < n; ++i) mInfo->createcopy(elem(i), fill);
  mSize = n;
  return true;
}

// ---------------------------------------------------------------- plain-data family

void svector_base::ctor_pod(const TElemInfo* info) { ctor_obj(info); }

void svector_base::copy_pod(const svector_base& src) { assign_pod(src); }

void svector_base::assign_pod(const svector_base& src) {
  if (this == &src) return;
  QOZ_ASSERT(mElemSize == src.mElemSize);
  mSize = 0;
  u32 n = src.mSize;
  if (is_fixed()) {
    QOZ_ASSERT_MSG(n <= mCapacity, "fixed vector too small for the copy");
    if (n > mCapacity) n = mCapacity;
  } else if (mCapacity != src.mCapacity) {
    FreeBytes(mData);
    mData = nullptr;
    mCapacity = 0;
    if (src.mCapacity) {
      mData = AllocBytes(static_cast<u64>(src.mCapacity) * mElemSize);
      if (!mData) return;
      mCapacity = src.mCapacity;
    }
  }
  if (n) std::memcpy(mData, src.mData, static_cast<u64>(n) * mElemSize);
  mSize = n;
}

void svector_base::free_pod() {
  mSize = 0;
  if (is_fixed()) return;
  FreeBytes(mData);
  mData = nullptr;
  mCapacity = 0;
}

bool svector_base::reserve_pod(u32 n) {
  if (is_fixed() || mCapacity >= n) return true;
  const u64 bytes = static_cast<u64>(n) * mElemSize;
  if (bytes > 0xFFFFFFFFull) return false;
  void* p = qot::mem::Realloc(mData, static_cast<u32>(bytes), 0, nullptr);
  if (!p) return false;
  mData = p;
  mCapacity = n;
  return true;
}

void svector_base::shrink_pod() {
  if (is_fixed() || mSize == mCapacity) return;
  if (mSize == 0) {
    FreeBytes(mData);
    mData = nullptr;
    mCapacity = 0;
    return;
  }
  void* p = qot::mem::Realloc(mData, mSize * mElemSize, 0, nullptr);
  if (!p) return;
  mData = p;
  mCapacity = mSize;
}

void* svector_base::insert_impl_pod(u32 pos, u32 n, const void* src, bool range, bool exact) {
  if (pos > mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return nullptr;
  }
  if (n == 0) return mData ? elem(pos) : nullptr;
  const u32 es = mElemSize;
  const u64 srcBytes = range ? static_cast<u64>(n) * es : es;
  if (src && overlaps(src, srcBytes)) {
    // Reallocation or the tail move would pull the source from under us: work from a copy.
    TScratch scratch(srcBytes);
    if (!scratch.get()) return nullptr;
    std::memcpy(scratch.get(), src, srcBytes);
    return insert_impl_pod(pos, n, scratch.get(), range, exact);
  }
  const u64 need = static_cast<u64>(mSize) + n;
  if (need > mCapacity) {
    if (is_fixed()) {
      QOZ_ASSERT_MSG(false, "fixed vector is full");
      return nullptr;
    }
    const u64 capacity = exact ? need : grown_capacity(mCapacity, need);
    const u64 bytes = capacity * es;
    if (!capacity || capacity > 0xFFFFFFFFull || bytes > 0xFFFFFFFFull) return nullptr;
    void* p = qot::mem::Realloc(mData, static_cast<u32>(bytes), 0, nullptr);
    if (!p) return nullptr;
    mData = p;
    mCapacity = static_cast<u32>(capacity);
  }
  char* at = elem(pos);
  if (pos < mSize) std::memmove(at + static_cast<u64>(n) * es, at, static_cast<u64>(mSize - pos) * es);
  if (src) {
    if (range) {
      std::memcpy(at, src, static_cast<u64>(n) * es);
    } else if (es == 1) {
      std::memset(at, *static_cast<const unsigned char*>(src), n);
    } else {
      for (u32 i = 0; i < n; ++i) StorePod(at + static_cast<u64>(i) * es, src, es);
    }
  }
  mSize += n;
  return at;
}

void* svector_base::push_back_pod(const void* value) {
  if (mSize < mCapacity) {
    char* at = elem(mSize);
    StorePod(at, value, mElemSize);
    ++mSize;
    return at;
  }
  return insert_impl_pod(mSize, 1, value, false, false);
}

void* svector_base::insert_pod(void* pos, const void* value) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_pod(i, 1, value, false, false);
}

void* svector_base::insert_n_pod(void* pos, u32 n, const void* value, bool exact) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_pod(i, n, value, false, exact);
}

void* svector_base::insert_range_pod(void* pos, u32 n, const void* src, bool exact) {
  const u32 i = index_of(pos);
  if (i == npos || (n && !src)) return nullptr;
  return insert_impl_pod(i, n, src, true, exact);
}

void* svector_base::open_gap_pod(void* pos, u32 n) {
  const u32 i = index_of(pos);
  return i == npos ? nullptr : insert_impl_pod(i, n, nullptr, false, false);
}

void* svector_base::erase_range_pod(void* first, void* last) {
  const u32 f = index_of(first);
  const u32 l = index_of(last);
  if (f == npos || l == npos || f > l) {
    QOZ_ASSERT_MSG(false, "vector range out of bounds");
    return nullptr;
  }
  const u32 n = l - f;
  if (n && l < mSize) std::memmove(elem(f), elem(l), static_cast<u64>(mSize - l) * mElemSize);
  mSize -= n;
  return mData ? elem(f) : nullptr;
}

void* svector_base::erase_pod(void* pos) {
  const u32 i = index_of(pos);
  if (i == npos || i >= mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return nullptr;
  }
  return erase_range_pod(pos, elem(i + 1));
}

void svector_base::erase_unordered_pod(void* pos) {
  const u32 i = index_of(pos);
  if (i == npos || i >= mSize) {
    QOZ_ASSERT_MSG(false, "vector position out of range");
    return;
  }
  const u32 last = mSize - 1;
  if (i != last) StorePod(elem(i), elem(last), mElemSize);
  mSize = last;
}

bool svector_base::resize_pod(u32 n, const void* fill, bool plain) {
  if (n <= mSize) {
    mSize = n;
    return true;
  }
  if (n > mCapacity) {
    if (is_fixed()) {
      QOZ_ASSERT_MSG(false, "fixed vector is full");
      return false;
    }
    if (fill && overlaps(fill, mElemSize)) {
      TScratch scratch(mElemSize);
      if (!scratch.get()) return false;
      std::memcpy(scratch.get(), fill, mElemSize);
      return resize_pod(n, scratch.get(), plain);
    }
    const u32 capacity = ResizeCapacity(mCapacity, n, plain);
    if (!capacity) return false;
    const u64 bytes = static_cast<u64>(capacity) * mElemSize;
    if (bytes > 0xFFFFFFFFull) return false;
    void* p = qot::mem::Realloc(mData, static_cast<u32>(bytes), 0, nullptr);
    if (!p) return false;
    mData = p;
    mCapacity = capacity;
    FillPod(elem(mSize), n - mSize, fill, mElemSize);
    mSize = n;
    return true;
  }
  FillPod(elem(mSize), n - mSize, fill, mElemSize);
  mSize = n;
  return true;
}

// ---------------------------------------------------------------- both

bool svector_base::steal(svector_base& other) {
  if (is_fixed() || other.is_fixed()) return false;
  mData = other.mData;
  mCapacity = other.mCapacity;
  mSize = other.mSize;
  other.mData = nullptr;
  other.mCapacity = 0;
  other.mSize = 0;
  return true;
}

bool svector_base::swap_storage(svector_base& other) {
  if (is_fixed() || other.is_fixed()) return false;
  void* d = mData;
  const u32 c = mCapacity;
  const u32 s = mSize;
  mData = other.mData;
  mCapacity = other.mCapacity;
  mSize = other.mSize;
  other.mData = d;
  other.mCapacity = c;
  other.mSize = s;
  return true;
}

}  // namespace qoz::dtl

// Type-erased values.
#include "qot/dtl/any.h"

#include <cstring>

#include "qot/mem/memory.h"

namespace qoz::dtl {

void* any::data() {
  if (!mInfo) return nullptr;
  if (is_inline()) return mStorage;
  void* block;
  std::memcpy(&block, mStorage, sizeof(block));
  return block;
}

bool any::assign(const TTypedInfoBase* info, const void* value) {
  if (info && info == mInfo) {
    if (!value) {
      // Reset to the default value of the same type.
      void* p = data();
      mInfo->Destroy(p);
      mInfo->Construct(p);
    } else if (value != data()) {
      mInfo->Assign(data(), value);
    }
    return true;
  }
  if (value && mInfo) {
    // A part of the value held now (a member, say) must be copied out before that value goes.
    const char* held = static_cast<const char*>(data());
    const char* v = static_cast<const char*>(value);
    if (v >= held && v < held + mInfo->Size()) {
      any copy;
      if (!copy.assign(info, value)) return false;
      *this = static_cast<any&&>(copy);
      return true;
    }
  }
  reset();
  if (!info) return true;
  void* p = mStorage;
  if (info->Size() > kInlineBytes || info->Align() > 16) {
    p = qot::mem::Alloc(info->Size(), 0, nullptr);
    if (!p) return false;
    std::memcpy(mStorage, &p, sizeof(p));
  }
  if (value) info->CopyConstruct(p, value);
  else info->Construct(p);
  mInfo = info;
  return true;
}

void any::reset() {
  if (!mInfo) return;
  void* p = data();
  const bool heap = !is_inline();
  mInfo->Destroy(p);
  if (heap) qot::mem::Free(p, nullptr);
  mInfo = nullptr;
  std::memset(mStorage, 0, sizeof(mStorage));
}

any::any(any&& other) noexcept {
  if (!other.mInfo) return;
  if (other.is_inline()) {
    assign(other.mInfo, other.data());
    other.reset();
    return;
  }
  // A heap value changes hands without a copy.
  mInfo = other.mInfo;
  std::memcpy(mStorage, other.mStorage, sizeof(mStorage));
  other.mInfo = nullptr;
  std::memset(other.mStorage, 0, sizeof(other.mStorage));
}

any& any::operator=(any&& other) noexcept {
  if (this == &other) return *this;
  if (!other.mInfo || other.is_inline()) {
    assign(other.mInfo, other.data());
    other.reset();
    return *this;
  }
  reset();
  mInfo = other.mInfo;
  std::memcpy(mStorage, other.mStorage, sizeof(mStorage));
  other.mInfo = nullptr;
  std::memset(other.mStorage, 0, sizeof(other.mStorage));
  return *this;
}

}  // namespace qoz::dtl

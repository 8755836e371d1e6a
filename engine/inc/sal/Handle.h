#pragma once
// The platform handle: a type tag and a small payload. Modules above the platform layer keep
// files, locks, semaphores and GPU objects behind it without seeing the native types.
#include <cstring>
#include <type_traits>

#include "sal/types.h"

namespace qoz {
struct file;  // tag of an open file; the payload is the native stream

// A named semaphore as kept in a handle's payload.
struct SSemaphoreData {
  void* mSemaphore;  // the native semaphore
  char mName[24];    // up to 23 characters and the terminator
};
}  // namespace qoz

namespace qoz::sal {

struct Handle {
  // The address of TypeId<T>::kTag identifies the kind held; one address per type program-wide.
  template <class T>
  struct TypeId {
    static constexpr char kTag = 0;
  };

  static constexpr u32 kPayloadBytes = 32;

  const void* mType = nullptr;
  alignas(8) u8 mPayload[kPayloadBytes] = {};

  template <class T>
  static const void* Tag() {
    return &TypeId<T>::kTag;
  }

  bool IsEmpty() const { return mType == nullptr; }
  template <class T>
  bool Is() const {
    return mType == Tag<T>();
  }

  // Tags the handle as kind TTag and stores the payload value.
  template <class TTag, class P>
  void Set(const P& payload) {
    static_assert(sizeof(P) <= kPayloadBytes && std::is_trivially_copyable_v<P>);
    mType = Tag<TTag>();
    std::memset(mPayload, 0, kPayloadBytes);
    std::memcpy(mPayload, &payload, sizeof(P));
  }

  template <class P>
  P Get() const {
    static_assert(sizeof(P) <= kPayloadBytes && std::is_trivially_copyable_v<P>);
    P value;
    std::memcpy(&value, mPayload, sizeof(P));
    return value;
  }

  void Clear() {
    mType = nullptr;
    std::memset(mPayload, 0, kPayloadBytes);
  }

  // Destroys the GPU object the handle holds and clears it; the graphics back end, which owns
  // those kinds, provides it.
  void Release();
};

}  // namespace qoz::sal

namespace qoz {
using salHandle = sal::Handle;
}

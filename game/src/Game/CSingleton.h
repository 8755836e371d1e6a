#pragma once
// A process-wide object built on first request in static storage of its class and listed in the
// singleton repository, which destroys it.
#include <cstring>
#include <new>

#include "Game/CSingletonRepository.h"
#include "qot/dtl/TypeId.h"

namespace qoz::game {

namespace detail {
// Formats "Type 0x%08X" into a buffer shared by every type; the text fits its 64 bytes.
const char* FormatTypeId(u32 id);
}  // namespace detail

// "Type 0x" and the type id in eight upper-case hexadecimal digits; the same pointer at every call.
template <class T>
const char* GetTypeName() {
  static char lBuffer[256];
  static const char* lName = nullptr;
  if (!lName) {
    std::strncpy(lBuffer, detail::FormatTypeId(dtl::TypeId<T>::Id()), sizeof(lBuffer) - 1);
    lName = lBuffer;
  }
  return lName;
}

template <class T>
class CSingleton {
 public:
  CSingleton() = delete;

  // Nothing when the instance exists. The pointer is set before T's constructor runs, so a Create
  // reached again from inside it returns at once.
  static void Create() {
    T*& instance = GetPointer();
    if (instance) return;
    instance = reinterpret_cast<T*>(GetBuffer());
    ::new (GetBuffer()) T();
    CSingletonRepository::GetInstance().Register(instance, &Destroy, GetTypeName<T>());
  }

  static void Destroy(void* instance) {
    if (!instance) return;
    static_cast<T*>(instance)->~T();
    if (GetPointer() == instance) GetPointer() = nullptr;
  }

  // Null until Create, and again after Destroy.
  static T* Get() { return GetPointer(); }
  static bool Exists() { return GetPointer() != nullptr; }

  static T*& GetPointer() {
    static T* gInstance = nullptr;
    return gInstance;
  }

 private:
  static void* GetBuffer() {
    alignas(T) static unsigned char gInstanceBuffer[sizeof(T)];
    return gInstanceBuffer;
  }
};

}  // namespace qoz::game

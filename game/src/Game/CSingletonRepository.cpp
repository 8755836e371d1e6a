#include "Game/CSingletonRepository.h"

#include <cstdio>
#include <cstring>

#include "qot/debug/assert.h"
#include "qot/mem/memory.h"

namespace qoz::game {

namespace {
// The game has 29 singleton classes; the table starts with room for all of them and doubles when a
// run makes more.
constexpr int kInitialEntries = 64;
}  // namespace

namespace detail {
const char* FormatTypeId(u32 id) {
  static char gTypeIdText[64];
  std::snprintf(gTypeIdText, sizeof(gTypeIdText), "Type 0x%08X", id);
  return gTypeIdText;
}
}  // namespace detail

CSingletonRepository& CSingletonRepository::GetInstance() {
  static CSingletonRepository gSingletonRepository;
  return gSingletonRepository;
}

int CSingletonRepository::Register(void* instance, void (*destroy)(void*), const char* name) {
  if (mCount == mCapacity) {
    const int capacity = mCapacity ? mCapacity * 2 : kInitialEntries;
    void* grown = qot::mem::Realloc(mEntries, u32(capacity) * u32(sizeof(TSingleton)), 0, nullptr);
    QOZ_ASSERT_MSG(grown, "singleton table cannot grow to %d entries", capacity);
    if (!grown) return 0;
    mEntries = static_cast<TSingleton*>(grown);
    std::memset(mEntries + mCapacity, 0, size_t(capacity - mCapacity) * sizeof(TSingleton));
    mCapacity = capacity;
  }
  mEntries[mCount] = {instance, destroy, name};
  return ++mCount;
}

void CSingletonRepository::DestroyListed() {
  while (mCount > 0) {
    TSingleton& entry = mEntries[--mCount];
    void (*destroy)(void*) = entry.mDestroy;
    void* instance = entry.mInstance;
    entry = {};
    if (destroy) destroy(instance);
  }
}

void CSingletonRepository::DestroyAll() {
  DestroyListed();
  qot::mem::Free(mEntries, nullptr);
  mEntries = nullptr;
  mCapacity = 0;
}

CSingletonRepository::~CSingletonRepository() { DestroyAll(); }

}  // namespace qoz::game

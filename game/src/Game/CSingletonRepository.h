#pragma once
// The one list of the game's singletons, destroyed last-created first: by the application's end
// (DestroyAll) or, for whatever is still listed, at process exit.
#include "qot/types.h"

namespace qoz::game {

class CSingletonRepository {
 public:
  struct TSingleton {
    void* mInstance;
    void (*mDestroy)(void*);
    const char* mName;  // kept for whoever inspects the table
  };

  static CSingletonRepository& GetInstance();

  // Answers the new count, or 0 when the table could not grow (the entry is then not listed).
  int Register(void* instance, void (*destroy)(void*), const char* name);
  void DestroyAll();

  int GetCount() const { return mCount; }
  const TSingleton* GetEntry(int i) const { return (i >= 0 && i < mCount) ? &mEntries[i] : nullptr; }

  ~CSingletonRepository();

 private:
  CSingletonRepository() = default;
  void DestroyListed();

  TSingleton* mEntries = nullptr;
  int mCount = 0;
  int mCapacity = 0;
};

}  // namespace qoz::game

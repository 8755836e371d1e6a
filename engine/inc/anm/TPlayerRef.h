#pragma once
// A counted handle to a pooled player. It belongs to the API generation that made the player: once
// that API has shut down (its pools freed) the handle is empty and never touches the player again.
#include "qot/types.h"

namespace qoz::anm {

// Whether the API of that generation is the one up now.
bool IsApiGeneration(u32 generation);

template <class T>
class TPlayerRef {
 public:
  TPlayerRef() = default;
  TPlayerRef(T* player, u32 generation) : mPlayer(player), mGeneration(generation) {
    if (Get()) mPlayer->AddRef();
  }
  TPlayerRef(const TPlayerRef& o) : TPlayerRef(o.Get(), o.mGeneration) {}
  ~TPlayerRef() { Release(); }
  TPlayerRef& operator=(const TPlayerRef& o) {
    T* p = o.Get();
    if (p) p->AddRef();
    Release();
    mPlayer = p;
    mGeneration = o.mGeneration;
    return *this;
  }
  void Release() {
    T* p = Get();
    mPlayer = nullptr;
    if (p) p->DropRef();
  }
  T* Get() const { return mPlayer && IsApiGeneration(mGeneration) ? mPlayer : nullptr; }
  bool IsValid() const { return Get() != nullptr; }

 private:
  T* mPlayer = nullptr;
  u32 mGeneration = 0;
};

}  // namespace qoz::anm

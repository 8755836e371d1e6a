#pragma once
// A list of listeners (delegates or pointers) with the engine's rule for a pass over them: every
// listener present when the pass starts and still listed when its turn comes is called once, in
// order; one removed meanwhile is never called after its removal (its object may be gone); one added
// meanwhile waits for the next pass. A listener may even destroy the list itself: the pass notices
// and stops.
#include <new>

#include "qot/dtl/vector.h"

namespace qoz::dtl {

template <class D>
class listener_list : public vector<D> {
 public:
  listener_list() = default;
  listener_list(const listener_list& other) : vector<D>(other) {}
  listener_list& operator=(const listener_list& other) {
    vector<D>::operator=(other);
    return *this;
  }
  ~listener_list() {
    for (TPass* pass = mPasses; pass; pass = pass->mNext) pass->mAlive = false;
  }

  template <class... Args>
  void call_each(Args&&... args) const {
    const u32 n = this->size();
    if (n == 0) return;
    TPass pass{mPasses, true};
    // The record leaves the list before the pass returns, unless the list itself is gone by then:
    // the compiler cannot see either, and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    mPasses = &pass;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The pass runs over a copy (on the stack for up to 16 listeners), checked against the live list.
    constexpr u32 kLocal = 16;
    if (n > kLocal) {
      const vector<D> copy(*this);
      for (u32 i = 0; i < copy.size() && pass.mAlive; ++i)
        if (this->contains(copy[i])) copy[i](args...);
    } else {
      alignas(D) unsigned char storage[kLocal * sizeof(D)];
      D* local = reinterpret_cast<D*>(storage);
      for (u32 i = 0; i < n; ++i) ::new (static_cast<void*>(local + i)) D((*this)[i]);
      for (u32 i = 0; i < n && pass.mAlive; ++i)
        if (this->contains(local[i])) local[i](args...);
      for (u32 i = 0; i < n; ++i) local[i].~D();
    }
    // Passes end in the reverse order of their start, so a live list has this one on top.
    if (pass.mAlive) mPasses = pass.mNext;
  }

 private:
  struct TPass {
    TPass* mNext;
    bool mAlive;
  };
  mutable TPass* mPasses = nullptr;
};

}  // namespace qoz::dtl

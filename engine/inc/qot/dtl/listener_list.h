#pragma once
// A list of listeners (delegates or pointers) with the engine's rule for a pass over them: every
// listener present when the pass starts and still listed when its turn comes is called once, in
// order; one removed meanwhile is never called after its removal (its object may be gone); one added
// meanwhile waits for the next pass. A listener may even destroy the list itself: the pass notices
// and stops.
// call_each_live walks the live list instead, for the lists whose additions are heard at once: the
// length is read again after every call, so one added meanwhile is called in the same pass; one
// removed is never called after its removal and its neighbours are not skipped; one that leaves after
// its call and comes back is not called again in that pass.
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

  // Removes the first equal listener. Live passes that went past it step back, so that the listener
  // after it is not skipped, and remember it, so that it is not called twice if it comes back.
  bool remove(const D& d) {
    const D* p = this->find(d);
    if (p == this->end()) return false;
    const u32 at = u32(p - this->begin());
    for (TPass* pass = mPasses; pass; pass = pass->mNext) {
      if (at < pass->mFresh) --pass->mFresh;
      if (at < pass->mCursor) {
        --pass->mCursor;
        if (!pass->mLeft.contains(d)) pass->mLeft.push_back(d);
      }
    }
    this->erase(p);
    return true;
  }

  template <class... Args>
  void call_each_live(Args&&... args) const {
    if (this->empty()) return;
    TPass pass{mPasses, true, 0, this->size(), {}};
    Begin(pass);
    while (pass.mAlive && pass.mCursor < this->size()) {
      const u32 i = pass.mCursor++;
      // Only an entry added during the pass can be one that was already called and left.
      if (i >= pass.mFresh && pass.mLeft.contains((*this)[i])) continue;
      // A copy: the call may change the list under the entry.
      const D d = (*this)[i];
      d(args...);
    }
    if (pass.mAlive) mPasses = pass.mNext;
  }

  template <class... Args>
  void call_each(Args&&... args) const {
    const u32 n = this->size();
    if (n == 0) return;
    // A pass over a copy: its cursor stays at 0, so removals leave it alone.
    TPass pass{mPasses, true, 0, 0, {}};
    Begin(pass);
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
    // Live passes only: the next index to call, the end of the entries present at the start, and
    // the listeners already reached that were removed since.
    u32 mCursor;
    u32 mFresh;
    vector<D> mLeft;
  };
  mutable TPass* mPasses = nullptr;

  void Begin(TPass& pass) const {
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
  }
};

}  // namespace qoz::dtl

#pragma once
// Bound callbacks. A delegate holds the object, a thunk that knows how to call the target, and the
// target itself (a member-function pointer's bytes or a free function's address). It is null when it
// holds neither object nor target; two delegates are equal when they hold the same object, thunk and
// target.
#include "qot/dtl/listener_list.h"
#include "qot/dtl/vector.h"
#include <new>
#include <type_traits>

#include "qot/types.h"

namespace qoz::dtl {

template <class Signature>
class delegate;

template <class R, class... A>
class delegate<R(A...)> {
 public:
  using thunk_type = R (*)(const delegate&, A...);
  using function_type = R (*)(A...);

  delegate() = default;
  delegate(decltype(nullptr)) {}

  template <class C>
  delegate(C* object, R (C::*method)(A...)) {
    bind_member(object, method, &call_member<C, R (C::*)(A...)>);
  }
  template <class C>
  delegate(const C* object, R (C::*method)(A...) const) {
    bind_member(const_cast<C*>(object), method, &call_member<const C, R (C::*)(A...) const>);
  }
  delegate(function_type fn) {
    if (!fn) return;
    store(fn);
    mThunk = &call_function;
  }

  bool is_null() const {
    if (mObject) return false;
    for (unsigned char b : mTarget)
      if (b) return false;
    return true;
  }
  bool IsNull() const { return is_null(); }
  explicit operator bool() const { return !is_null(); }
  void reset() { *this = delegate(); }
  void* object() const { return mObject; }

  // A delegate with nothing to call answers R's default.
  R operator()(A... args) const {
    if (!mThunk) {
      if constexpr (!std::is_void_v<R>) return R();
      else return;
    }
    return mThunk(*this, static_cast<A&&>(args)...);
  }

  bool operator==(const delegate& o) const {
    if (mObject != o.mObject || mThunk != o.mThunk) return false;
    for (unsigned i = 0; i < sizeof(mTarget); ++i)
      if (mTarget[i] != o.mTarget[i]) return false;
    return true;
  }
  bool operator!=(const delegate& o) const { return !(*this == o); }

 protected:
  template <class T>
  void store(const T& target) {
    static_assert(sizeof(T) <= sizeof(mTarget), "member-function pointer larger than the delegate's room");
    __builtin_memcpy(mTarget, &target, sizeof(T));
  }
  template <class T>
  T load() const {
    T target;
    __builtin_memcpy(&target, mTarget, sizeof(T));
    return target;
  }

  void* mObject = nullptr;
  thunk_type mThunk = nullptr;
  alignas(void*) unsigned char mTarget[2 * sizeof(void*)] = {};

 private:
  template <class M>
  void bind_member(void* object, M method, thunk_type thunk) {
    mObject = object;
    if (!method) return;
    store(method);
    mThunk = thunk;
  }
  template <class C, class M>
  static R call_member(const delegate& d, A... args) {
    C* object = static_cast<C*>(d.mObject);
    return (object->*(d.template load<M>()))(static_cast<A&&>(args)...);
  }
  static R call_function(const delegate& d, A... args) {
    return d.template load<function_type>()(static_cast<A&&>(args)...);
  }
};

template <class C, class R, class... A>
delegate<R(A...)> make_delegate(C* object, R (C::*method)(A...)) {
  return delegate<R(A...)>(object, method);
}
template <class C, class R, class... A>
delegate<R(A...)> make_delegate(const C* object, R (C::*method)(A...) const) {
  return delegate<R(A...)>(object, method);
}

// A free function bound at compile time: the object is a static of this type and the thunk forwards
// to the function, so equal static delegates compare equal and never read null.
template <class Signature, auto Function>
class static_delegate;

template <class R, class... A, R (*Function)(A...)>
class static_delegate<R(A...), Function> : public delegate<R(A...)> {
 public:
  static_delegate() {
    this->mObject = &sObject;
    this->mThunk = &forward;
  }

 private:
  static R forward(const delegate<R(A...)>&, A... args) { return Function(static_cast<A&&>(args)...); }
  static inline char sObject = 0;
};

// Delegates called in order of addition over the live list (listener_list::call_each_live): one added
// during a call is called in it too; one removed is not called after its removal; none twice.
template <class Signature>
class multicastdelegate;

template <class... A>
class multicastdelegate<void(A...)> {
 public:
  using delegate_type = delegate<void(A...)>;

  void add(const delegate_type& d) {
    if (!d.is_null()) mList.push_back(d);
  }
  // Adds only when not present.
  void add_unique(const delegate_type& d) {
    if (!d.is_null() && !mList.contains(d)) mList.push_back(d);
  }
  bool remove(const delegate_type& d) { return mList.remove(d); }
  bool contains(const delegate_type& d) const { return mList.contains(d); }
  void clear() { mList.free_mem(); }
  u32 size() const { return mList.size(); }
  bool empty() const { return mList.empty(); }
  const delegate_type& operator[](u32 i) const { return mList[i]; }

  multicastdelegate& operator+=(const delegate_type& d) {
    add(d);
    return *this;
  }
  multicastdelegate& operator-=(const delegate_type& d) {
    remove(d);
    return *this;
  }

  void operator()(A... args) const { mList.call_each_live(args...); }

 private:
  listener_list<delegate_type> mList;
};

}  // namespace qoz::dtl

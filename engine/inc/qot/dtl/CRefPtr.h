#pragma once
// Counted pointers over objects with AddRef and Release (CRefCount and its kin). CRefPtrConst gives only
// const access to the object.
#include "qot/dtl/CRefCount.h"

namespace qoz::dtl {

template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  CRefPtr(decltype(nullptr)) {}
  CRefPtr(T* p) : mPtr(p) {
    if (mPtr) mPtr->AddRef();
  }
  CRefPtr(const CRefPtr& o) : CRefPtr(o.mPtr) {}
  template <class U>
  CRefPtr(const CRefPtr<U>& o) : CRefPtr(o.get()) {}
  CRefPtr(CRefPtr&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
  ~CRefPtr() {
    if (mPtr) mPtr->Release();
  }

  CRefPtr& operator=(const CRefPtr& o) {
    reset(o.mPtr);
    return *this;
  }
  CRefPtr& operator=(CRefPtr&& o) noexcept {
    if (this != &o) {
      T* old = mPtr;
      mPtr = o.mPtr;
      o.mPtr = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  CRefPtr& operator=(T* p) {
    reset(p);
    return *this;
  }
  void reset(T* p = nullptr) {
    if (p) p->AddRef();  // first, in case p is the object being released
    T* old = mPtr;
    mPtr = p;
    if (old) old->Release();
  }

  T* get() const { return mPtr; }
  T* operator->() const { return mPtr; }
  T& operator*() const { return *mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }
  bool operator==(const CRefPtr& o) const { return mPtr == o.mPtr; }
  bool operator!=(const CRefPtr& o) const { return mPtr != o.mPtr; }
  bool operator==(const T* p) const { return mPtr == p; }
  bool operator!=(const T* p) const { return mPtr != p; }
  bool operator<(const CRefPtr& o) const { return mPtr < o.mPtr; }

 private:
  T* mPtr = nullptr;
};

template <class T>
class CRefPtrConst {
 public:
  CRefPtrConst() = default;
  CRefPtrConst(decltype(nullptr)) {}
  CRefPtrConst(const T* p) : mPtr(p) {
    if (mPtr) mPtr->AddRef();
  }
  CRefPtrConst(const CRefPtrConst& o) : CRefPtrConst(o.mPtr) {}
  CRefPtrConst(const CRefPtr<T>& o) : CRefPtrConst(o.get()) {}
  CRefPtrConst(CRefPtrConst&& o) noexcept : mPtr(o.mPtr) { o.mPtr = nullptr; }
  ~CRefPtrConst() {
    if (mPtr) mPtr->Release();
  }

  CRefPtrConst& operator=(const CRefPtrConst& o) {
    reset(o.mPtr);
    return *this;
  }
  CRefPtrConst& operator=(CRefPtrConst&& o) noexcept {
    if (this != &o) {
      const T* old = mPtr;
      mPtr = o.mPtr;
      o.mPtr = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  void reset(const T* p = nullptr) {
    if (p) p->AddRef();
    const T* old = mPtr;
    mPtr = p;
    if (old) old->Release();
  }

  const T* get() const { return mPtr; }
  const T* operator->() const { return mPtr; }
  const T& operator*() const { return *mPtr; }
  explicit operator bool() const { return mPtr != nullptr; }
  bool operator==(const CRefPtrConst& o) const { return mPtr == o.mPtr; }
  bool operator!=(const CRefPtrConst& o) const { return mPtr != o.mPtr; }
  bool operator<(const CRefPtrConst& o) const { return mPtr < o.mPtr; }

 private:
  const T* mPtr = nullptr;
};

}  // namespace qoz::dtl

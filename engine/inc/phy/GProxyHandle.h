#pragma once
// The pattern every public physics handle follows. A one-word handle holds a counted reference to
// its object's proxy; a two-word handle (rigid bodies, joints) holds a counted reference to the
// owning system's proxy and a plain pointer to the member inside it; the managers' handles hold a
// plain pointer.
#include "phy/CEntityProxy.h"

namespace qoz::phy {

class IEntity;

template <class T>
class GProxyHandle {
 public:
  using TProxy = CEntityProxy<T>;

  GProxyHandle() = default;
  explicit GProxyHandle(TProxy* proxy) : mProxy(proxy) {
    if (mProxy) mProxy->AddRef();
  }
  GProxyHandle(const GProxyHandle& other) : mProxy(other.mProxy) {
    if (mProxy) mProxy->AddRef();
  }
  // The new reference is taken before the old one goes, so assigning a handle to itself is safe.
  GProxyHandle& operator=(const GProxyHandle& other) {
    if (other.mProxy) other.mProxy->AddRef();
    if (mProxy) mProxy->Release();
    mProxy = other.mProxy;
    return *this;
  }
  ~GProxyHandle() { Reset(); }

  bool IsValid() const { return mProxy && mProxy->GetTarget(); }
  TProxy* GetProxy() const { return mProxy; }
  T* GetTarget() const { return mProxy ? mProxy->GetTarget() : nullptr; }
  // Drops this handle's reference and leaves it empty.
  void Reset() {
    TProxy* proxy = mProxy;
    mProxy = nullptr;
    if (proxy) proxy->Release();
  }

 protected:
  // The common part of each kind's Destroy: destroys the object (which detaches the proxy), drops
  // this handle's reference, and answers whether no other handle was left.
  template <class F>
  bool DestroyTarget(F destroyObject) {
    if (!mProxy) return false;
    T* target = mProxy->GetTarget();
    const bool alone = target && mProxy->GetRefCount() == 2;
    if (target) destroyObject(target);
    Reset();
    return alone;
  }

  TProxy* mProxy = nullptr;
};

template <class TMember>
class GMemberHandle {
 public:
  using TProxy = CEntityProxy<IEntity>;

  GMemberHandle() = default;
  GMemberHandle(TProxy* system, TMember* member) : mSystem(system), mMember(member) {
    if (mSystem) mSystem->AddRef();
  }
  GMemberHandle(const GMemberHandle& other) : mSystem(other.mSystem), mMember(other.mMember) {
    if (mSystem) mSystem->AddRef();
  }
  GMemberHandle& operator=(const GMemberHandle& other) {
    if (other.mSystem) other.mSystem->AddRef();
    if (mSystem) mSystem->Release();
    mSystem = other.mSystem;
    mMember = other.mMember;
    return *this;
  }
  ~GMemberHandle() { Reset(); }

  TProxy* GetProxy() const { return mSystem; }
  TMember* GetMember() const { return mMember; }
  void Reset() {
    TProxy* proxy = mSystem;
    mSystem = nullptr;
    mMember = nullptr;
    if (proxy) proxy->Release();
  }

 protected:
  TProxy* mSystem = nullptr;
  TMember* mMember = nullptr;
};

// The managers' handles: a plain pointer, not counted, valid while the module is initialised.
template <class T>
class GPlainHandle {
 public:
  GPlainHandle() = default;
  explicit GPlainHandle(T* object) : mObject(object) {}

  bool IsValid() const { return mObject != nullptr; }
  T* GetTarget() const { return mObject; }

 protected:
  T* mObject = nullptr;
};

}  // namespace qoz::phy

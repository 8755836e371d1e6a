#pragma once
// Weak references: a referenced object carries the head of a list of the references to it, and its
// destructor empties every one of them, so a reference never dangles. Links cost no allocation: the
// node is the reference itself.
#include <cstddef>

namespace qoz::game {

struct TWeakRefNode;
// The head of an object's reference list: the most recently linked node, null when none.
using TWeakRefHead = TWeakRefNode*;

struct TWeakRefNode {
  TWeakRefHead* mTarget = nullptr;  // the head of the referenced object, null when empty
  TWeakRefNode* mPrevious = nullptr;
  TWeakRefNode* mNext = nullptr;
};

// Each does nothing when a pointer is null.
void WeakRefInit(TWeakRefHead* head);
void WeakRefLink(TWeakRefHead* head, TWeakRefNode* node);
// Leaves the node's own fields as they were; callers pass the node's current target.
void WeakRefUnlink(TWeakRefHead* head, TWeakRefNode* node);
void WeakRefClearAll(TWeakRefHead* head);

// The base of every class that can be referenced weakly. A copy is a new object: it starts
// without references.
class CWeakRefTarget {
 public:
  CWeakRefTarget() { WeakRefInit(&mWeakRefHead); }
  CWeakRefTarget(const CWeakRefTarget&) : CWeakRefTarget() {}
  CWeakRefTarget& operator=(const CWeakRefTarget&) { return *this; }
  ~CWeakRefTarget() { WeakRefClearAll(&mWeakRefHead); }

  TWeakRefHead* GetWeakRefHead() { return &mWeakRefHead; }
  static CWeakRefTarget* FromWeakRefHead(TWeakRefHead* head) {
    return reinterpret_cast<CWeakRefTarget*>(reinterpret_cast<char*>(head) - offsetof(CWeakRefTarget, mWeakRefHead));
  }

 private:
  TWeakRefHead mWeakRefHead;
};

// T derives from CWeakRefTarget.
template <class T>
class WeakPtr : private TWeakRefNode {
 public:
  WeakPtr() = default;
  WeakPtr(T* object) { Link(object); }
  WeakPtr(const WeakPtr& other) { Link(other.Get()); }
  ~WeakPtr() { WeakRefUnlink(mTarget, this); }

  WeakPtr& operator=(const WeakPtr& other) {
    if (this != &other) Reset(other.Get());
    return *this;
  }
  WeakPtr& operator=(T* object) {
    Reset(object);
    return *this;
  }

  // Null once the object has died.
  T* Get() const { return mTarget ? static_cast<T*>(CWeakRefTarget::FromWeakRefHead(mTarget)) : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return mTarget != nullptr; }
  bool operator==(const WeakPtr& other) const { return mTarget == other.mTarget; }
  bool operator==(const T* object) const { return Get() == object; }

 private:
  void Link(T* object) {
    if (object) WeakRefLink(static_cast<CWeakRefTarget*>(object)->GetWeakRefHead(), this);
  }
  void Reset(T* object) {
    WeakRefUnlink(mTarget, this);
    mTarget = nullptr;
    mPrevious = mNext = nullptr;
    Link(object);
  }
};

}  // namespace qoz::game

#pragma once
// Optional parts attached to an owner by class. Every component class gets a small index on first
// use, the same in every container, so a component is found with one indexed load. The container
// owns its components and destroys them last-attached first.
#include "qot/dtl/TypeId.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

template <class T>
struct TComponentContainerDestructor {
  static void Destroy(void* component) { cfg::DestroyObject(0, static_cast<T*>(component)); }
};

class CComponentContainer {
 public:
  // The game has 41 component classes; the rest leaves room for a few more without a rebuild of
  // every container's size assumptions.
  static constexpr u32 kMaxComponentTypes = 48;
  static constexpr u32 kNoIndex = 0xFFFFFFFFu;

  struct TComponentPointer {
    void* mComponent;
    void (*mDestroy)(void*);
  };
  using TContainerList = dtl::vector<TComponentPointer*>;

  CComponentContainer();
  ~CComponentContainer();
  CComponentContainer(const CComponentContainer&) = delete;
  CComponentContainer& operator=(const CComponentContainer&) = delete;

  void DestroyComponents();

  // The class's index, given on first use; kNoIndex once every index is taken.
  static u32 GetComponentTypeIndex(const dtl::TTypeIdInfo* key);
  template <class T>
  u32 GetStaticIndex() const {
    static const u32 lIndex = GetComponentTypeIndex(dtl::TypeId<T>::Get());
    return lIndex;
  }

  // Takes ownership. A class is attached at most once: a second component of a class already
  // present (or of a class without an index) is refused and destroyed.
  template <class T>
  bool AddComponent(T* component) {
    return Attach(GetStaticIndex<T>(), component, &TComponentContainerDestructor<T>::Destroy);
  }
  template <class T>
  T* GetComponent() const {
    const u32 index = GetStaticIndex<T>();
    return (mSlots && index < kMaxComponentTypes) ? static_cast<T*>(mSlots[index].mComponent) : nullptr;
  }
  // Nothing when no component of the class is attached.
  template <class T>
  void RemoveComponent() {
    Detach(GetStaticIndex<T>());
  }

  void AddComponentPointer(TComponentPointer* slot);
  void RemoveComponentPointer(TComponentPointer* slot);

 private:
  bool Attach(u32 index, void* component, void (*destroy)(void*));
  void Detach(u32 index);

  TComponentPointer* mSlots;
  TContainerList* mList;
};

}  // namespace qoz::game

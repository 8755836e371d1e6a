#pragma once
// qoz::anm::CMixer: blends a source property table into a destination table with a weight, through
// bindings between the properties of node groups of the same name, rebuilt only when a table's layout
// changes or the inputs are replaced. Animation layers of the scene graph embed one; others come from
// the mixer pool.
#include "anm/BindList.h"

namespace qoz::anm {

class CMixer {
 public:
  CMixer() = default;
  virtual ~CMixer() = default;
  CMixer(const CMixer&) = delete;
  CMixer& operator=(const CMixer&) = delete;

  void SetInputs(const CPropTable& destination, const CPropTable& source);
  // Weight 1 or more: every bound source entry with its group weight; (0, 1): scaled by the weight as a
  // fade; 0 or below (or NaN): nothing. The destination's value counter moves after a write pass.
  void Blend(float weight);

  const CBindList<TBindMixer>& GetBindList() const { return mBinds; }
  bool IsDirty() const { return mDirty != 0; }

  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }

 protected:
  // Destroys the mixer and returns its item to the mixer pool.
  virtual void OnRelease();

 private:
  void Rebuild();

  s32 mRefCount = 0;
  CPropTable mDestination;
  CPropTable mSource;
  u8 mDirty = 0;
  s64 mDestinationLayout = -1;
  s64 mSourceLayout = -1;
  CBindList<TBindMixer> mBinds;
};

}  // namespace qoz::anm

#pragma once
// Bind lists: property tables whose entries are groups, one per animatable property, each holding the
// index pairs that route decoded elements (TBindAnim) or source-table entries (TBindMixer) into a
// destination table, so that each group is written by its value type's frame operation in one call.
// Also the group headers of hierarchical property tables: an entry of type unsigned, anmPropHeader or
// anmBoneHeader owns the number of entries after it that its first word says.
#include "anm/FrameOps.h"
#include "qot/dtl/svector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"

namespace qoz {

struct anmPropHeader {
  u32 childCount = 0;
  u32 reserved = 0;
};

// A node group of the scene graph: its properties follow it.
struct anmBoneHeader {
  u32 childCount = 0;
  u32 flags = 0;
  qot::HashStringNS name;  // the node the group belongs to
  float weight = 1.0f;
  GVec3<float> position;
  numeric::TQuaternion<float> rotation;
};

// A group of properties inside a node group; its value is the number of entries after it.
struct anmPropsGroup {
  u32 childCount = 0;
};

}  // namespace qoz

namespace qoz::anm {

template <class T>
struct CBindGrp {
  struct TInfo {
    int record = 0;  // registry record: value type and frame operations
    int maxSource = -1;  // the highest source index of the binds: a shorter decoded array skips the group
    dtl::svector<T> binds;
  };
};

template <class T>
class CBindList {
 public:
  using TInfo = typename CBindGrp<T>::TInfo;

  CPropTable& GetTable() { return mTable; }
  const CPropTable& GetTable() const { return mTable; }
  u32 Size() const { return mTable.Size(); }
  // Entry index of the first group of that property name, -1 when none.
  int FindGrp(const qot::HashStringNS& name) const;
  // Appends a group for the name (not looking for one already there); its entry index, -1 when no
  // property definition or memory could be had.
  int AddGrp(const qot::HashStringNS& name, int reserve);
  // The group at entry i (null past the list or for another type).
  TInfo* GetGrp(u32 i) { return mTable.template GetValueW<TInfo>(i); }
  const TInfo* GetGrp(u32 i) const { return mTable.template GetValue<TInfo>(i); }
  // Empties the list (its layout counter moves).
  void Clear();

 private:
  CPropTable mTable;
};

// The number of entries a top-level entry owns (0 for an entry that is not a group header).
u32 HeaderChildCount(const CPropTable& table, u32 pos);

extern template class CBindList<TBindAnim>;
extern template class CBindList<TBindMixer>;

}  // namespace qoz::anm

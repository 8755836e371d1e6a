#pragma once
// The module's table of surface materials: 32 entries, two built in, the rest added by name and
// never removed, so an index once handed out stays valid until shutdown.
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::phy {

struct TMaterial {
  qot::HashString<qot::CHStrMgrNS> mName;
  u32 mFlags;
  float mRestitution;
  float mDynamicFriction;
  float mStaticFriction;
  u32 mReserved;
  float mColour[4];
};

class CMaterialManager {
 public:
  static constexpr s32 kCapacity = 32;

  CMaterialManager();
  ~CMaterialManager();
  CMaterialManager(const CMaterialManager&) = delete;
  CMaterialManager& operator=(const CMaterialManager&) = delete;

  // The index of the material of that name, added as a copy of "phyMtl_Default" with a colour of
  // its own when absent; -1 when absent and the table is full.
  s32 FindOrAdd(const qot::HashString<qot::CHStrMgrNS>& name);

  s32 mCount;
  TMaterial* mEntries;
};

// A contact's coefficients: each the mean of the two materials'.
struct TMaterialCombination {
  float mRestitution;
  float mDynamicFriction;
  float mStaticFriction;
};
TMaterialCombination CombineMaterials(const TMaterial& a, const TMaterial& b);

}  // namespace qoz::phy

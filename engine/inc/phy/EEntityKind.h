#pragma once
// The kinds of physics entity. IEntity::GetType answers them, phyEntity carries them and the group
// loader's filter receives them.
#include "qot/types.h"

namespace qoz::phy {

enum EEntityKind : s32 {
  EEntityKind_Universe = 0,
  EEntityKind_CRS = 1,
  EEntityKind_CPS = 2,
  EEntityKind_Geom = 3,
  EEntityKind_Rigid = 4,
  EEntityKind_Joint = 5,
  EEntityKind_None = 6,
};

}  // namespace qoz::phy

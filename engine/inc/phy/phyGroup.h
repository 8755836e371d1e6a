#pragma once
// qoz::phyGroup: the public handle of a group of loaded physics entities.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CGroup;
}

class phyGroup : public phy::GProxyHandle<phy::CGroup> {
 public:
  using GProxyHandle::GProxyHandle;
};

}  // namespace qoz

#pragma once
// qoz::phyUniverse: the public handle of a universe.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class IEntity;
}

class phyUniverse : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;
};

}  // namespace qoz

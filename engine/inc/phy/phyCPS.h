#pragma once
// qoz::phyCPS: the public handle of a constrained particle system.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class IEntity;
}

class phyCPS : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;
};

}  // namespace qoz

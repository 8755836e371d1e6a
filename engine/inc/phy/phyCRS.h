#pragma once
// qoz::phyCRS: the public handle of a constrained rigid system.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class IEntity;
}

class phyCRS : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;
};

}  // namespace qoz

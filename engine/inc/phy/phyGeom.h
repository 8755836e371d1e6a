#pragma once
// qoz::phyGeom: the public handle of a geometry.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class IEntity;
}

class phyGeom : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;
};

}  // namespace qoz

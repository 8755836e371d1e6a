#pragma once
// qoz::phyShapeManager: the public face of the module's shape manager.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CShapeManager;
}

class phyShapeManager : public phy::GPlainHandle<phy::CShapeManager> {
 public:
  using GPlainHandle::GPlainHandle;
};

}  // namespace qoz

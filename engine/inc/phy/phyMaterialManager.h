#pragma once
// qoz::phyMaterialManager: the public face of the module's material manager.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CMaterialManager;
}

class phyMaterialManager : public phy::GPlainHandle<phy::CMaterialManager> {
 public:
  using GPlainHandle::GPlainHandle;
};

}  // namespace qoz

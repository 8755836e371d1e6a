#pragma once
// qoz::phyRigid: the public handle of a rigid body: its system's proxy and the body.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CRigid;
}

class phyRigid : public phy::GMemberHandle<phy::CRigid> {
 public:
  using GMemberHandle::GMemberHandle;
};

}  // namespace qoz

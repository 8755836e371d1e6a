#pragma once
// qoz::phyJoint: the public handle of a joint: its system's proxy and the joint.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CJoint;
}

class phyJoint : public phy::GMemberHandle<phy::CJoint> {
 public:
  using GMemberHandle::GMemberHandle;
};

}  // namespace qoz

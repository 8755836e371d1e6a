#pragma once
// qoz::phyReportCollector: the public handle of an intersection report collector.
#include "phy/GProxyHandle.h"

namespace qoz {
namespace phy {
class CReportCollector;
}

class phyReportCollector : public phy::GProxyHandle<phy::CReportCollector> {
 public:
  using GProxyHandle::GProxyHandle;
  // The collector, or null (an empty handle, or a collector already destroyed).
  phy::CReportCollector* Get() const { return GetTarget(); }
};

}  // namespace qoz

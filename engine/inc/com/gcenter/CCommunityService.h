#pragma once
// A service of a community back end as its system sees it: the system forwards the queries it does
// not run itself through this interface, and asks it whether it is busy.
#include "com/comQuery.h"

namespace qoz::com {

class CCommunityService {
 public:
  virtual ~CCommunityService() = default;
  virtual comQuery SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                             const comQuery::TResultDelegate& delegate) = 0;
  virtual bool IsBusy() const = 0;
};

}  // namespace qoz::com

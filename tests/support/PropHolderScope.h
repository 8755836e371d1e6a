#pragma once
// A property holder of the test's own. The process-wide holder keeps every name it was ever given,
// and so, names being case-insensitive, the spelling each was first made with: left behind by one
// test, it makes a later test's "name" come out as the earlier test's "Name". A fixture that takes
// this as its first base starts on a fresh holder and ends it after its own members (the tables
// that look their definitions up in it) are gone.
#include "qot/ptable/CPropHolder.h"

namespace qoz::test {

class PropHolderScope {
 public:
  PropHolderScope() {
    DestroyPropHolder();
    CreatePropHolder();
  }
  ~PropHolderScope() { DestroyPropHolder(); }
  PropHolderScope(const PropHolderScope&) = delete;
  PropHolderScope& operator=(const PropHolderScope&) = delete;
};

}  // namespace qoz::test

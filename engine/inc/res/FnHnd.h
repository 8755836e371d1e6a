#pragma once
// A function handle: the interned name of the function that a function cell calls.
#include "qot/strings/HashString.h"

namespace qoz::res {

struct FnHnd {
  qot::HashStringNS mName;

  FnHnd() = default;
  explicit FnHnd(const qot::HashStringNS& name) : mName(name) {}
  explicit FnHnd(const char* name) : mName(name) {}

  const char* GetName() const { return mName.c_str(); }
  bool IsEmpty() const { return mName.IsEmpty(); }
  bool operator==(const FnHnd& o) const { return mName == o.mName; }
  bool operator!=(const FnHnd& o) const { return mName != o.mName; }
};

}  // namespace qoz::res

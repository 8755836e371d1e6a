#include "res/resRef.h"

#include "res/CRes.h"

namespace qoz {

resRef::resRef(res::CRes* resource, u32 cellIndex) : res(resource), index(resource ? cellIndex : 0) {
  if (res) res->AddRef();
}

resRef::resRef(const resRef& other) : res(other.res), index(other.res ? other.index : 0) {
  if (res) res->AddRef();
}

resRef::~resRef() { Reset(); }

void resRef::Reset() {
  res::CRes* old = res;
  res = nullptr;
  index = 0;
  if (old) old->ReleaseRef();
}

resRef& resRef::operator=(const resRef& other) {
  if (this == &other) return *this;
  if (other.res) other.res->AddRef();
  res::CRes* old = res;
  res = other.res;
  index = other.res ? other.index : 0;
  if (old) old->ReleaseRef();
  return *this;
}

}  // namespace qoz

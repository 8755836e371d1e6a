#include "res/CEditResRef.h"

#include "res/EditRes.h"

namespace qoz::res {

CEditResRef::CEditResRef(EditRes* tree, u32 cellIndex) : res(tree), index(cellIndex) {
  if (res) ++res->mReferences;
}

CEditResRef::CEditResRef(const CEditResRef& other) : res(other.res), index(other.index) {
  if (res) ++res->mReferences;
}

CEditResRef::~CEditResRef() {
  if (res) --res->mReferences;
  res = nullptr;
}

CEditResRef& CEditResRef::operator=(const CEditResRef& other) {
  if (this == &other) return *this;
  if (other.res) ++other.res->mReferences;
  if (res) --res->mReferences;
  res = other.res;
  index = other.index;
  return *this;
}

TEditCell* CEditResRef::GetCell() const { return res ? res->GetCell(index) : nullptr; }

}  // namespace qoz::res

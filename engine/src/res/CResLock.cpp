#include "res/CResLock.h"

namespace qoz::res {

CResLock::CResLock(CRes* resource, const CResData* cellPtr) {
  if (!resource || !cellPtr) return;
  res = resource;
  cell = cellPtr;
  res->AddLock();
}

CResLock::CResLock(CRes* resource) {
  if (!resource || !resource->GetContext() || !resource->GetCellCount()) return;
  res = resource;
  cell = resource->GetCells();
  res->AddLock();
}

CResLock::CResLock(const CResLock& other) {
  if (!other.IsValid()) return;
  res = other.res;
  cell = other.cell;
  res->AddLock();
}

CResLock::CResLock(const resLock& lock) : res(lock.res), cell(lock.cell) {
  if (IsValid()) res->AddLock();
}

CResLock::CResLock(const resRef& ref) {
  if (!ref.res || ref.index >= ref.res->GetCellCount()) return;
  res = ref.res;
  cell = ref.res->GetCells() + ref.index;
  res->AddLock();
}

CResLock::~CResLock() {
  CRes* old = IsValid() ? res : nullptr;
  res = nullptr;
  cell = nullptr;
  if (old) old->ReleaseLock();
}

CResLock& CResLock::operator=(const CResLock& other) {
  if (this == &other) return *this;
  if (other.IsValid()) other.res->AddLock();
  CRes* old = IsValid() ? res : nullptr;
  if (other.IsValid()) {
    res = other.res;
    cell = other.cell;
  } else {
    res = nullptr;
    cell = nullptr;
  }
  if (old) old->ReleaseLock();
  return *this;
}

CResLock CResLock::ResolveRef(const resLock& lock) {
  if (!lock.res || !lock.cell) return CResLock();
  return CResLock(lock.res, lock.cell->Follow());
}

resLock CResLock::GetResLock() const {
  if (!IsValid()) return resLock();
  return resLock(res, cell);
}

resRef CResLock::GetRef() const {
  if (!IsValid()) return resRef();
  return resRef(res, res->GetCellIndex(cell));
}

bool CResLock::Enumerate(IResVisitor* visitor) const {
  if (!IsValid() || !visitor) return false;
  if (!visitor->Begin(cell)) return false;
  if (!cell->Walk(*visitor)) return false;
  return visitor->End();
}

CResLock CResLock::Item(u32 i) const {
  if (!IsValid()) return CResLock();
  return Make(res, CResData::Follow(cell->Item(i)));
}

CResLock CResLock::DictKey(u32 i) const {
  if (!IsValid()) return CResLock();
  return Make(res, cell->Key(i));
}

CResLock CResLock::DictVal(u32 i) const {
  if (!IsValid()) return CResLock();
  return Make(res, CResData::Follow(cell->Value(i)));
}

}  // namespace qoz::res

#pragma once
// qoz::res::CEditResRef: a handle on one cell of an editable resource {tree, cell index}. Every
// reference counts itself in the tree while it exists; the count is diagnostic, and a reference
// must not outlive its tree.
#include "qot/types.h"

namespace qoz::res {

class EditRes;
struct TEditCell;

class CEditResRef {
 public:
  CEditResRef() = default;
  CEditResRef(EditRes* tree, u32 cellIndex);
  CEditResRef(const CEditResRef& other);
  ~CEditResRef();
  CEditResRef& operator=(const CEditResRef& other);

  bool IsEmpty() const { return res == nullptr; }
  EditRes* GetRes() const { return res; }
  u32 GetIndex() const { return index; }
  // The designated cell (not resolved); null for an empty reference.
  TEditCell* GetCell() const;

  bool operator==(const CEditResRef& o) const { return res == o.res && index == o.index; }
  bool operator!=(const CEditResRef& o) const { return !(*this == o); }

  EditRes* res = nullptr;
  u32 index = 0;
};

}  // namespace qoz::res

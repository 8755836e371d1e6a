#pragma once
// The walk that copies a loaded subtree into an editable resource, cell by cell. References are
// first attached as null placeholders and fixed once the whole subtree is known (FixRefs): a
// target that was copied becomes an editable reference with a path from the root, any other
// target is copied in the reference's place.
#include "qot/dtl/vector.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/IResVisitor.h"

namespace qoz::res {

class MyConvertEnumerate : public IResVisitor {
 public:
  MyConvertEnumerate(EditRes& dest, CRes& source, u32 mapReserve);

  bool Begin(const CResData* root) override;
  bool BeginDict(const CResData* cell) override { return OpenContainer(cell, TYPE_DICT); }
  bool EndDict(const CResData*) override { return CloseContainer(); }
  bool BeginArray(const CResData* cell) override { return OpenContainer(cell, TYPE_ARRAY); }
  bool EndArray(const CResData*) override { return CloseContainer(); }
  bool BeginRef(const CResData* cell) override;
  bool EndRef(const CResData*) override { return true; }
  bool BeginFunction(const CResData* cell) override { return OpenContainer(cell, TYPE_FUNCTION); }
  bool EndFunction(const CResData*) override { return CloseContainer(); }
  bool Key(const CResData* cell) override;
  bool Value(const CResData* cell) override;
  bool End() override { return true; }

  // A new parentless editable cell with the cell's value; empty for containers, references and
  // cells without a value.
  CEditResRef ConvertVal(const CResData* cell);
  // Records the copy of the source cell and attaches it to the innermost open container.
  void AddVal(const CEditResRef& ref, const CResData* cell);
  // Attaches a null placeholder where the reference stands.
  void AddRef(const CResData* cell);
  // Makes every placeholder what its reference becomes; the number of references handled.
  u32 FixRefs();

 private:
  bool OpenContainer(const CResData* cell, u32 type);
  bool CloseContainer();
  void Attach(const CEditResRef& ref);
  void MapCell(u32 sourceIndex, const CEditResRef& ref);

  static constexpr u32 kUnmapped = 0xFFFFFFFFu;

  EditRes& mDest;
  CRes& mSource;
  // The copy's cell index of each source cell met so far (kUnmapped for none), by source index.
  dtl::vector<u32> mCellMap;
  dtl::vector<CEditResRef> mPlaceholders;
  dtl::vector<const CResData*> mPendingRefs;
  dtl::vector<CEditResRef> mContainers;
  dtl::vector<CEditResRef> mPendingKeys;
};

}  // namespace qoz::res

#pragma once
// qoz::qot::CConverterEditRes: what the type catalogue knows how to do with one value type. Every
// catalogue entry implements it for values handed over as untyped pointers to its registered type:
// the single value (TUtilType<T>), the array (TUtilTypeVector<T>, "v_" names) and the nested array
// (TUtilTypeVectorVector<T>, "v_v_" names).
//
// Some callers know the slots by other names: WriteRes is ToEditRes (or ToRes), ReadRes is FromRes,
// ReadToTable is ResToPropTable (or FromResToPropTable), Merge is MergeInPropTable, Hash is GetHash,
// AssignIfDifferent is AssignIfChanged (or SetIfDifferent).
//
// Type id and type name are those of the catalogue record through which the caller found the entry;
// entries use the name only to write the typed form and pass both on to the entries of their
// elements. Nothing here reports an error: a missing cell, key or element gives an empty value, an
// empty cell or no text.
#include "qot/dtl/TypeId.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {
class CPropTable;
namespace res {
class CEditResRef;
class CResLock;
}  // namespace res
}  // namespace qoz

namespace qoz::qot {

class CConverterEditRes {
 public:
  virtual ~CConverterEditRes() = default;

  // Writes the value as a cell of parent's editable resource. Empty key: appended to parent (an
  // array) bare, whatever plain says. Key and plain: the pair key -> cell. Key without plain: the
  // typed form, key -> {"_T_": type name, "v": cell}, for the entries that write through
  // AddValor_ToRes (the plain scalars "float", "uint32", "int32" and "StrId" never wrap).
  virtual void WriteRes(const dtl::TTypeIdInfo* typeId, const HashStringNS& typeName, const void* value,
                        res::CEditResRef* parent, const HashStringNS& key, bool plain) const = 0;
  // Reads the locked cell into value, overwriting all of it. Only entries call it, for their
  // elements and components.
  virtual void ReadRes(const dtl::TTypeIdInfo* typeId, const res::CResLock* lock, void* value) const = 0;
  // Reads the locked cell (the "v" of a typed dictionary) and stores the value in table under name,
  // replacing the value of a property of that name and type. The plain scalars do nothing here: the
  // table loader reads their cells by kind.
  virtual void ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS& typeName, const res::CResLock* lock,
                           CPropTable* table, const HashStringNS& name) const = 0;
  // Arrays: stores value in table under name when it differs from base, sets *changed (when given)
  // to whether it did, and answers true. Single values answer false and touch nothing; the caller
  // then uses AssignIfDifferent.
  virtual bool Merge(const void* value, const void* base, const HashStringNS& name, CPropTable* table,
                     bool* changed) const = 0;
  // The text of the value, terminated, in size bytes. Formatted texts are cut to the buffer; a
  // finished composite text that does not fit leaves the buffer as it was.
  virtual void ToStr(char* buffer, int size, const void* value) const = 0;
  // Each scalar gives the CRC-32 of its bytes times *counter, then advances the counter by one; a
  // composite value sums the hashes of its parts, all taken with the same counter.
  virtual u32 Hash(s32* counter, const void* value) const = 0;
  // Copies source over destination and answers true when they differ; false and nothing changed
  // when they are equal by the type's equality.
  virtual bool AssignIfDifferent(const dtl::TTypeIdInfo* typeId, void* destination, const void* source) const = 0;
};

}  // namespace qoz::qot

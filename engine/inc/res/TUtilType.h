#pragma once
// The pieces every entry of the type catalogue is built from (qot/ptable/CUtilTypes.h): the single
// value TUtilType<T>, the shared behaviour of single values, the element entry reached by position,
// the text of composite values and the hash of one scalar.
//
// TUtilType<T> is declared here and specialised once per base value type, each kind of value in a
// header of its own (res/TUtilTypeNumbers.h for the numbers and ids). A specialisation whose
// operations delegate to the entry of a component type derives from CUtilTypeElement and names that
// type TElement: registration then hands it the component's catalogue position.
#include "qot/ptable/CConverterEditRes.h"
#include "qot/ptable/CUtilTypes.h"

namespace qoz::qot {

template <class T>
class TUtilType;

// Single values do not merge: the table writer assigns them with AssignIfDifferent instead.
class CUtilTypeSingle : public CConverterEditRes {
 public:
  bool Merge(const void*, const void*, const HashStringNS&, CPropTable*, bool*) const override { return false; }
};

// The catalogue position of the element's entry, fixed at registration (-1 when the element type
// had no record then), looked up at every call in the current catalogue.
class CUtilTypeElement {
 public:
  explicit CUtilTypeElement(int element) : mElement(element) {}
  int GetElementPos() const { return mElement; }

 protected:
  // Null when the element entry is not reachable.
  const CUtilTypes::TConverterRes* Element() const { return CUtilTypes::CurrentRecord(mElement); }

  s32 mElement;
};

// The text of a composite value, built in a message of kMessage bytes: every piece goes in whole or
// not at all (a later, shorter piece may still fit), and the finished text reaches the caller only
// whole.
class CUtilTypeText {
 public:
  static constexpr u32 kMessage = 10000;
  // An element's or component's text is cut to kElement - 1 characters.
  static constexpr u32 kElement = 512;

  explicit CUtilTypeText(const char* start);
  void Append(const char* piece);
  // The element entry's text of value, cut to kElement - 1 characters; nothing without an entry.
  void AppendElement(const CUtilTypes::TConverterRes* element, const void* value);
  const char* GetText() const { return mText; }
  // Whole with its terminator when it fits in size bytes; otherwise the buffer keeps what it held.
  void CopyTo(char* buffer, int size) const;

 private:
  char mText[kMessage];
  u32 mLength = 0;
};

// One scalar's hash: the CRC-32 of its bytes times *counter, after which the counter advances. A
// null counter weighs the scalar by 1 and counts nothing.
u32 UtilTypeHashBytes(s32* counter, const void* data, u32 length);

}  // namespace qoz::qot

// The six operations a single-value entry declares (Merge comes from CUtilTypeSingle), for the
// class body of an entry that defines them in its source.
#define QOZ_UTIL_TYPE_OPERATIONS                                                                               \
  void WriteRes(const ::qoz::dtl::TTypeIdInfo* typeId, const ::qoz::qot::HashStringNS& typeName,             \
                const void* value, ::qoz::res::CEditResRef* parent, const ::qoz::qot::HashStringNS& key,     \
                bool plain) const override;                                                                  \
  void ReadRes(const ::qoz::dtl::TTypeIdInfo* typeId, const ::qoz::res::CResLock* lock, void* value)          \
      const override;                                                                                        \
  void ReadToTable(const ::qoz::dtl::TTypeIdInfo* typeId, const ::qoz::qot::HashStringNS& typeName,          \
                   const ::qoz::res::CResLock* lock, ::qoz::CPropTable* table,                               \
                   const ::qoz::qot::HashStringNS& name) const override;                                     \
  void ToStr(char* buffer, int size, const void* value) const override;                                      \
  ::qoz::u32 Hash(::qoz::s32* counter, const void* value) const override;                                    \
  bool AssignIfDifferent(const ::qoz::dtl::TTypeIdInfo* typeId, void* destination, const void* source)        \
      const override

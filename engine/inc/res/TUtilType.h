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

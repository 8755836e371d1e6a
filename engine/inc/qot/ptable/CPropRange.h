#pragma once
// A view of consecutive entries [first, end) of a table. It keeps the table's body alive while it
// lives; scene nodes take the modified marks per range to react only to changed parameters.
#include "qot/ptable/CPropTable.h"

namespace qoz {

class CPropRange {
 public:
  static constexpr u32 kToEnd = 0xFFFFFFFFu;

  // From first to the last entry.
  CPropRange(CPropTable& table, u32 first);
  // n entries from first.
  CPropRange(CPropTable& table, u32 first, u32 n);
  ~CPropRange();
  CPropRange(const CPropRange&) = delete;
  CPropRange& operator=(const CPropRange&) = delete;

  u32 GetFirst() const { return mFirst; }
  u32 GetEnd() const { return mEnd; }
  u32 Size() const;
  // Clears the marks of the range's entries and answers whether any was set.
  bool TakeModified();
  // Inside the table: inserted at the range's end, which grows by one. At or past the table's end:
  // appended, the range's end unchanged. Answers the new entry's position relative to first.
  template <class T>
  u32 Add(const qot::HashStringNS& name, const T& value) {
    return AddTyped(name, CPropTypeBuilder<T>::Value(), &value);
  }
  u32 AddTyped(const qot::HashStringNS& name, const CPropType* type, const void* source);

 private:
  void Init(u32 first, u32 end);

  CPropTable* mTable;
  u32 mFirst = 0;
  u32 mEnd = 0;
  CPropTable::TBody* mCounted = nullptr;  // the body counted at construction
};

}  // namespace qoz

#pragma once
// Catalogue entries of the remaining single values:
// - "comTextId" (HashStringCS): a string cell holding the text, case kept; read from string cells
//   only;
// - "const_char" (const char*): an id of the text (a null pointer writes the empty id); a read
//   gives the text of the id, never null. The entry holds every id it read until it is destroyed,
//   and a table read into holds the ids of its texts itself (CPropTable::HoldText), so a text
//   stays alive as long as the table that points to it, also after the catalogue is gone. The
//   entry's set is not guarded: the catalogue is used from the main thread only;
// - "dtl_pair_StrId_" + V (dtl::pair<HashStringNS, V>): a dictionary {"First": id of the key,
//   "Second": V's bare form}; text "(key value)"; the hash is V's alone;
// - "dtl_map_StrId_" + V (dtl::map<HashStringNS, V>): an array of such dictionaries in the map's
//   order; text "( (key value )(key value ) )"; a read adds to the entries the map already holds;
// - "res_BinArray" (res::BinArray): a binary array cell holding a copy of the bytes, never typed;
//   read only from binary array cells (the bytes stay in the resource); never read into a table;
//   text the bytes up to the first zero byte or the end of the array.
// Pairs and maps reach V's entry by position; V is unsigned char, unsigned int, int, long long or
// GVec3<int>.
#include "numeric/GVec.h"
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/set.h"
#include "res/BinArray.h"
#include "res/TUtilType.h"

namespace qoz::qot {

template <>
class TUtilType<HashStringCS> final : public CUtilTypeSingle {
 public:
  QOZ_UTIL_TYPE_OPERATIONS;
};

template <>
class TUtilType<const char*> final : public CUtilTypeSingle {
 public:
  QOZ_UTIL_TYPE_OPERATIONS;

 private:
  // The ids whose texts were handed out by reads, one reference each.
  mutable dtl::set<HashStringNS> mHeld;
};

template <>
class TUtilType<res::BinArray> final : public CUtilTypeSingle {
 public:
  QOZ_UTIL_TYPE_OPERATIONS;
};

// A pair keyed by an id (kMap false) or a map of them (kMap true), V through its own entry.
template <class V, bool kMap>
class TUtilTypeKeyed : public CUtilTypeSingle, public CUtilTypeElement {
 public:
  using TElement = V;
  using TValue = std::conditional_t<kMap, dtl::map<HashStringNS, V>, dtl::pair<HashStringNS, V>>;

  explicit TUtilTypeKeyed(int element) : CUtilTypeElement(element) {}

  QOZ_UTIL_TYPE_OPERATIONS;
};

#define QOZ_UTIL_TYPE_KEYED(V)                                                           \
  extern template class TUtilTypeKeyed<V, true>;                                         \
  extern template class TUtilTypeKeyed<V, false>;                                        \
  template <>                                                                            \
  class TUtilType<dtl::map<HashStringNS, V>> final : public TUtilTypeKeyed<V, true> {    \
   public:                                                                               \
    using TUtilTypeKeyed<V, true>::TUtilTypeKeyed;                                       \
  };                                                                                     \
  template <>                                                                            \
  class TUtilType<dtl::pair<HashStringNS, V>> final : public TUtilTypeKeyed<V, false> {  \
   public:                                                                               \
    using TUtilTypeKeyed<V, false>::TUtilTypeKeyed;                                      \
  }

QOZ_UTIL_TYPE_KEYED(unsigned char);
QOZ_UTIL_TYPE_KEYED(unsigned int);
QOZ_UTIL_TYPE_KEYED(int);
QOZ_UTIL_TYPE_KEYED(long long);
QOZ_UTIL_TYPE_KEYED(GVec3<int>);
#undef QOZ_UTIL_TYPE_KEYED

}  // namespace qoz::qot

#include "res/TUtilTypeComposites.h"

#include <cstring>

#include "qot/dtl/TToStr.h"
#include "qot/ptable/CPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/TUtilTypeVector.h"

namespace qoz::qot {
namespace {

// The dictionary {"First": key, "Second": value} as a free cell of tree; empty when it cannot be
// made.
template <class V>
res::CEditResRef NewPairCell(res::EditRes& tree, const CUtilTypes::TConverterRes& element, const HashStringNS& key,
                             const V& value) {
  res::CEditResRef dict = tree.NewCell(res::TYPE_DICT);
  if (dict.IsEmpty()) return dict;
  dict.AddPair(HashStringNS("First"), key);
  element.mConverter->WriteRes(element.mType, element.mName, &value, &dict, HashStringNS("Second"), true);
  return dict;
}

// A missing "First" (or one that is no id) reads the empty key; a missing "Second" reads as V's
// entry reads an empty lock.
template <class V>
void ReadPair(const CUtilTypes::TConverterRes& element, const res::CResLock& lock, HashStringNS& key, V& value) {
  const res::CResLock second = lock.DictFind(HashStringNS("Second"));
  element.mConverter->ReadRes(element.mType, &second, &value);
  key = lock.DictFind(HashStringNS("First")).Val<HashStringNS>(HashStringNS());
}

// Only an array of cells holds map entries: the pairs of a dictionary or the bytes of a binary
// array would read as that many empty entries.
bool HasEntries(const res::CResLock* lock) {
  return lock && lock->IsValid() && lock->GetType() == res::TYPE_ARRAY && !lock->HasElemSize();
}

}  // namespace

// ---- comTextId ----

void TUtilType<HashStringCS>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value,
                                       res::CEditResRef* parent, const HashStringNS& key, bool plain) const {
  const HashStringCS& v = *static_cast<const HashStringCS*>(value);
  AddValor_ToRes<res::StrData>(res::StrData(v.GetText(), v.GetLength()), plain, key, typeName, parent);
}

void TUtilType<HashStringCS>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  HashStringCS& out = *static_cast<HashStringCS*>(value);
  const res::StrData text = lock ? lock->Val<res::StrData>(res::StrData()) : res::StrData();
  out = text.mStr && text.mLength != 0 ? HashStringCS(text.mStr, text.mLength) : HashStringCS();
}

void TUtilType<HashStringCS>::ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&,
                                          const res::CResLock* lock, CPropTable* table,
                                          const HashStringNS& name) const {
  HashStringCS read;
  ReadRes(typeId, lock, &read);
  if (table) table->AddUnique<HashStringCS>(name, read, true);
}

void TUtilType<HashStringCS>::ToStr(char* buffer, int size, const void* value) const {
  dtl::TToStr<HashStringCS>::ToStr(buffer, size, *static_cast<const HashStringCS*>(value));
}

u32 TUtilType<HashStringCS>::Hash(s32* counter, const void* value) const {
  const HashStringCS& v = *static_cast<const HashStringCS*>(value);
  return UtilTypeHashBytes(counter, v.GetText(), v.GetLength());
}

bool TUtilType<HashStringCS>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const {
  HashStringCS& d = *static_cast<HashStringCS*>(destination);
  const HashStringCS& s = *static_cast<const HashStringCS*>(source);
  if (d == s) return false;
  d = s;
  return true;
}

// ---- const_char ----

void TUtilType<const char*>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value,
                                      res::CEditResRef* parent, const HashStringNS& key, bool plain) const {
  const char* text = *static_cast<const char* const*>(value);
  const HashStringNS id(text ? text : "");
  AddValor_ToRes<HashStringNS>(id, plain, key, typeName, parent);
}

// The text lives in the interned id, which the entry keeps: a table holds only the pointer, and the
// resource that interned the id may be gone long before the table is.
void TUtilType<const char*>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  const HashStringNS id = lock ? lock->Val<HashStringNS>(HashStringNS()) : HashStringNS();
  const HashStringNS* held = mHeld.insert(id).first;
  *static_cast<const char**>(value) = held ? held->GetText() : "";
}

void TUtilType<const char*>::ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&,
                                         const res::CResLock* lock, CPropTable* table,
                                         const HashStringNS& name) const {
  const char* read = nullptr;
  ReadRes(typeId, lock, &read);
  if (!table) return;
  table->AddUnique<const char*>(name, read, true);
  // The entry's own hold ends with the catalogue; the table may live longer.
  HoldTableTexts(*table, read);
}

void TUtilType<const char*>::ToStr(char* buffer, int size, const void* value) const {
  const char* text = *static_cast<const char* const*>(value);
  if (text) dtl::ToStrCopy(buffer, size, text);
}

u32 TUtilType<const char*>::Hash(s32* counter, const void* value) const {
  const char* text = *static_cast<const char* const*>(value);
  if (!text) text = "";
  return UtilTypeHashBytes(counter, text, u32(std::strlen(text)));
}

// By address, as the pointer is the value.
bool TUtilType<const char*>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const {
  const char*& d = *static_cast<const char**>(destination);
  const char* s = *static_cast<const char* const*>(source);
  if (d == s) return false;
  d = s;
  return true;
}

// ---- res_BinArray ----

// Never typed: the cell's kind tells a binary array. An array without bytes to copy (no element
// width, or no data behind a non-zero size) has no binary cell and writes nothing.
void TUtilType<res::BinArray>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS&, const void* value,
                                        res::CEditResRef* parent, const HashStringNS& key, bool) const {
  const res::BinArray& v = *static_cast<const res::BinArray*>(value);
  if (!parent || !parent->GetRes() || (!v.mData && v.GetByteSize() != 0)) return;
  if (key.GetLength() == 0) parent->Add(v);
  else parent->AddPair(key, v);
}

// Read only from a binary array cell: any other cell's value word is no array and gives the empty
// one.
void TUtilType<res::BinArray>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  *static_cast<res::BinArray*>(value) = lock ? lock->Val<res::BinArray>(res::BinArray()) : res::BinArray();
}

// The table loader stores binary arrays from their cells itself.
void TUtilType<res::BinArray>::ReadToTable(const dtl::TTypeIdInfo*, const HashStringNS&, const res::CResLock*,
                                           CPropTable*, const HashStringNS&) const {}

// The bytes as text up to the first zero byte, never past the array's end.
void TUtilType<res::BinArray>::ToStr(char* buffer, int size, const void* value) const {
  const res::BinArray& v = *static_cast<const res::BinArray*>(value);
  if (!buffer || size <= 0) return;
  const char* bytes = static_cast<const char*>(v.mData);
  const u64 total = bytes ? v.GetByteSize() : 0;
  const void* zero = total ? std::memchr(bytes, 0, size_t(total)) : nullptr;
  const u64 length = zero ? u64(static_cast<const char*>(zero) - bytes) : total;
  if (length + 1 > u64(size)) return;
  if (length) std::memcpy(buffer, bytes, size_t(length));
  buffer[length] = '\0';
}

// The descriptor, not the bytes: data address, element width and count.
u32 TUtilType<res::BinArray>::Hash(s32* counter, const void* value) const {
  const res::BinArray& v = *static_cast<const res::BinArray*>(value);
  unsigned char words[sizeof(v.mData) + 2 * sizeof(u32)];
  std::memcpy(words, &v.mData, sizeof(v.mData));
  std::memcpy(words + sizeof(v.mData), &v.mWidth, sizeof(u32));
  std::memcpy(words + sizeof(v.mData) + sizeof(u32), &v.mCount, sizeof(u32));
  return UtilTypeHashBytes(counter, words, sizeof(words));
}

// Equal bytes are equal arrays; a different one is taken over as a view of the source's bytes.
bool TUtilType<res::BinArray>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination,
                                                 const void* source) const {
  res::BinArray& d = *static_cast<res::BinArray*>(destination);
  const res::BinArray& s = *static_cast<const res::BinArray*>(source);
  if (d == s) return false;
  d = s;
  return true;
}

// ---- pairs and maps ----

template <class V, bool kMap>
void TUtilTypeKeyed<V, kMap>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value,
                                       res::CEditResRef* parent, const HashStringNS& key, bool plain) const {
  if (!parent || !parent->GetRes()) return;
  const TValue& v = *static_cast<const TValue*>(value);
  const CUtilTypes::TConverterRes* element = Element();
  res::EditRes& tree = *parent->GetRes();
  if constexpr (kMap) {
    res::CEditResRef array = tree.NewCell(res::TYPE_ARRAY);
    if (array.IsEmpty()) return;
    for (const auto& entry : v) {
      if (!element) break;
      const res::CEditResRef dict = NewPairCell(tree, *element, entry.first, entry.second);
      if (!dict.IsEmpty()) array.AddCell(dict);
    }
    AddValor_ToRes<res::CEditResRef>(array, plain, key, typeName, parent);
  } else {
    if (!element) return;
    const res::CEditResRef dict = NewPairCell(tree, *element, v.first, v.second);
    if (!dict.IsEmpty()) AddValor_ToRes<res::CEditResRef>(dict, plain, key, typeName, parent);
  }
}

template <class V, bool kMap>
void TUtilTypeKeyed<V, kMap>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  TValue& out = *static_cast<TValue*>(value);
  const CUtilTypes::TConverterRes* element = Element();
  if (!element) return;
  if constexpr (kMap) {
    if (!HasEntries(lock)) return;
    for (u32 i = 0; i < lock->GetSize(); ++i) {
      HashStringNS key;
      V read{};
      ReadPair(*element, lock->Item(i), key, read);
      out.set(key, read);
    }
  } else {
    HashStringNS key;
    V read{};
    ReadPair(*element, lock ? *lock : res::CResLock(), key, read);
    out = TValue(key, read);
  }
}

template <class V, bool kMap>
void TUtilTypeKeyed<V, kMap>::ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&,
                                          const res::CResLock* lock, CPropTable* table,
                                          const HashStringNS& name) const {
  TValue read;
  ReadRes(typeId, lock, &read);
  if (table) table->AddUnique<TValue>(name, read, true);
}

template <class V, bool kMap>
void TUtilTypeKeyed<V, kMap>::ToStr(char* buffer, int size, const void* value) const {
  const TValue& v = *static_cast<const TValue*>(value);
  const CUtilTypes::TConverterRes* element = Element();
  if constexpr (kMap) {
    CUtilTypeText text("( ");
    for (const auto& entry : v) {
      text.Append("(");
      text.Append(entry.first.GetText());
      text.Append(" ");
      text.AppendElement(element, &entry.second);
      text.Append(" )");
    }
    text.Append(" )");
    text.CopyTo(buffer, size);
  } else {
    CUtilTypeText text("(");
    text.Append(v.first.GetText());
    text.Append(" ");
    text.AppendElement(element, &v.second);
    text.Append(")");
    text.CopyTo(buffer, size);
  }
}

// Only the values weigh: keys take no part.
template <class V, bool kMap>
u32 TUtilTypeKeyed<V, kMap>::Hash(s32* counter, const void* value) const {
  const TValue& v = *static_cast<const TValue*>(value);
  const CUtilTypes::TConverterRes* element = Element();
  if (!element) return 0;
  if constexpr (kMap) {
    u32 sum = 0;
    for (const auto& entry : v) sum += element->mConverter->Hash(counter, &entry.second);
    return sum;
  } else {
    return element->mConverter->Hash(counter, &v.second);
  }
}

template <class V, bool kMap>
bool TUtilTypeKeyed<V, kMap>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const {
  TValue& d = *static_cast<TValue*>(destination);
  const TValue& s = *static_cast<const TValue*>(source);
  if (d == s) return false;
  if (&d != &s) d = s;
  return true;
}

#define QOZ_UTIL_TYPE_KEYED(V)              \
  template class TUtilTypeKeyed<V, true>;   \
  template class TUtilTypeKeyed<V, false>

QOZ_UTIL_TYPE_KEYED(unsigned char);
QOZ_UTIL_TYPE_KEYED(unsigned int);
QOZ_UTIL_TYPE_KEYED(int);
QOZ_UTIL_TYPE_KEYED(long long);
QOZ_UTIL_TYPE_KEYED(GVec3<int>);
#undef QOZ_UTIL_TYPE_KEYED

}  // namespace qoz::qot

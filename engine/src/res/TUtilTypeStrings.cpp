#include "res/TUtilTypeStrings.h"

#include <cstring>
#include <type_traits>

#include "qot/ptable/CPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/CResLock.h"

namespace qoz::qot {
namespace {

// Hands the value's text and its length to f; a null text when the value has none (a resource file
// id whose full path the path buffer cannot hold).
template <class F>
void WithText(const dtl::basic_string<char>& v, F&& f) {
  if (v.empty()) f("", 0u);
  else f(v.data(), v.size());
}
template <class F>
void WithText(const resFileId& v, F&& f) {
  char path[resFileId::kMaxFullPath + 1];
  if (v.CopyFullPath(path, sizeof(path))) f(path, u32(std::strlen(path)));
  else f(nullptr, 0u);
}
template <class F>
void WithText(const io::CFileId& v, F&& f) {
  const io::CFileId::TString path = v.GetFullPathString();
  f(path.c_str(), path.GetLength());
}
template <class F>
void WithText(const io::CPath& v, F&& f) {
  f(v.GetText(), v.GetLength());
}

// The value of an id's text. Texts longer than the path buffers hold give the empty value.
void FromText(const char* text, u32, dtl::basic_string<char>& out) {
  out.clear();
  out.append(text);
}
void FromText(const char* text, u32 length, resFileId& out) {
  if (length > resFileId::kMaxFullPath) {
    out = resFileId();
    return;
  }
  out = resFileId(text);
}
void FromText(const char* text, u32, io::CFileId& out) {
  io::CFileId read;
  read.SetFromFullPath(text);
  out = read;
}
void FromText(const char* text, u32, io::CPath& out) {
  io::CFileId read;
  read.SetPath(text, true);
  out = read.GetPath();
}

// Resource file ids print the spelling under which their path was first interned, and hash their
// path's folded letters, so that ids equal without regard to case print and hash alike.
template <class T>
constexpr bool kInternedText = std::is_same_v<T, resFileId>;

}  // namespace

template <class T>
void TUtilTypeTextValue<T>::WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value,
                                     res::CEditResRef* parent, const HashStringNS& key, bool plain) const {
  WithText(*static_cast<const T*>(value), [&](const char* text, u32 length) {
    if (!text) return;
    const HashStringNS id(text, length);
    AddValor_ToRes<HashStringNS>(id, plain, key, typeName, parent);
  });
}

template <class T>
void TUtilTypeTextValue<T>::ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const {
  const HashStringNS id = lock ? lock->Val<HashStringNS>(HashStringNS()) : HashStringNS();
  FromText(id.GetText(), id.GetLength(), *static_cast<T*>(value));
}

template <class T>
void TUtilTypeTextValue<T>::ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&,
                                        const res::CResLock* lock, CPropTable* table,
                                        const HashStringNS& name) const {
  T read;
  ReadRes(typeId, lock, &read);
  if (table) table->AddUnique<T>(name, read, true);
}

template <class T>
void TUtilTypeTextValue<T>::ToStr(char* buffer, int size, const void* value) const {
  WithText(*static_cast<const T*>(value), [&](const char* text, u32 length) {
    if (!text) return;
    if constexpr (kInternedText<T>) dtl::ToStrCopy(buffer, size, HashStringNS(text, length).GetText());
    else dtl::ToStrCopy(buffer, size, text);
  });
}

template <class T>
u32 TUtilTypeTextValue<T>::Hash(s32* counter, const void* value) const {
  u32 hash = 0;
  WithText(*static_cast<const T*>(value), [&](const char* text, u32 length) {
    if (!text) text = "";
    if constexpr (kInternedText<T>) {
      // The bytes of the path with its letters folded: ids equal without regard to case hash alike,
      // whichever spelling each keeps for opening the file.
      char folded[resFileId::kMaxFullPath + 1];
      const u32 n = length < resFileId::kMaxFullPath ? length : resFileId::kMaxFullPath;
      for (u32 i = 0; i < n; ++i) folded[i] = (text[i] >= 'A' && text[i] <= 'Z') ? char(text[i] + 32) : text[i];
      hash = UtilTypeHashBytes(counter, folded, n);
    } else {
      hash = UtilTypeHashBytes(counter, text, length);
    }
  });
  return hash;
}

// Strings compare case-sensitively, resource file ids by their case-insensitive parts (the cache
// and the path flag are copied only with a change), file ids and folders by their exact spelling.
template <class T>
bool TUtilTypeTextValue<T>::AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const {
  T& d = *static_cast<T*>(destination);
  const T& s = *static_cast<const T*>(source);
  if (d == s) return false;
  d = s;
  return true;
}

template class TUtilTypeTextValue<dtl::basic_string<char>>;
template class TUtilTypeTextValue<resFileId>;
template class TUtilTypeTextValue<io::CFileId>;
template class TUtilTypeTextValue<io::CPath>;

}  // namespace qoz::qot

#pragma once
// Catalogue entries of the text-like values ("dtl_string", "resFileId", "qot_io_CFileId",
// "qot_io_CPath"): in an editable resource one id cell holding the value's text (the string, the
// full path of a file id, the folder of a path), interned without regard to case, so a text is
// written in the spelling under which it was first interned. Reading parses the id's text back; any
// other cell (a string cell too) reads the empty value.
//
// Paths that the engine's path buffers cannot hold are refused rather than cut (a cut path would
// name another file): a resource file id whose full path is 1,024 characters or more is not written
// and reads as the empty id; a file id or folder read from a text of 2,048 characters or more is
// empty.
#include "qot/dtl/string.h"
#include "qot/io/CFileId.h"
#include "res/TUtilType.h"
#include "res/resFileId.h"

namespace qoz::qot {

template <class T>
class TUtilTypeTextValue : public CUtilTypeSingle {
 public:
  QOZ_UTIL_TYPE_OPERATIONS;
};

#define QOZ_UTIL_TYPE_TEXT(T)                     \
  extern template class TUtilTypeTextValue<T>;    \
  template <>                                     \
  class TUtilType<T> final : public TUtilTypeTextValue<T> {}

QOZ_UTIL_TYPE_TEXT(dtl::basic_string<char>);
QOZ_UTIL_TYPE_TEXT(resFileId);
QOZ_UTIL_TYPE_TEXT(io::CFileId);
QOZ_UTIL_TYPE_TEXT(io::CPath);
#undef QOZ_UTIL_TYPE_TEXT

}  // namespace qoz::qot

#pragma once
// What a package may call its folders and files. Names come from outside (a package file) and
// may end up as paths on disk when files are copied out of a package, so none may leave the
// package's folder: no "." or ".." component, no separator inside a name, no absolute path.
#include <cstring>

#include "qot/types.h"

namespace qoz::qot::io::pak {

// One name: a file name, an extension or a subfolder. Empty only where allowEmpty.
inline bool IsSafeComponent(const char* text, u32 length, bool allowEmpty) {
  if (!length) return allowEmpty;
  if (length == 1 && text[0] == '.') return false;
  if (length == 2 && text[0] == '.' && text[1] == '.') return false;
  for (u32 i = 0; i < length; ++i)
    if (text[i] == '/' || text[i] == '\\' || text[i] == 0) return false;
  // "C:" as the first folder would make the path absolute elsewhere.
  if (length == 2 && text[1] == ':') return false;
  return true;
}

// A folder path in canonical relative form: "" or "a/", "a/b/", ... with safe components.
inline bool IsSafeFolderPath(const char* text, u32 length) {
  if (!length) return true;
  if (text[length - 1] != '/') return false;
  u32 start = 0;
  for (u32 i = 0; i < length; ++i) {
    if (text[i] != '/') continue;
    if (!IsSafeComponent(text + start, i - start, false)) return false;
    start = i + 1;
  }
  return true;
}

}  // namespace qoz::qot::io::pak

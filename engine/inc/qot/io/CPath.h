#pragma once
// Folder paths in their canonical form: every component followed by exactly one "/" ("data/",
// "/var/app/", "C:/work/"); the empty path is the base folder.
#include "qot/strings/HashString.h"

namespace qoz::qot::io {

class CPath {
 public:
  using TString = HashString<CHStrMgrCS>;

  // Path texts are at most this long; path work that would produce a longer one is refused.
  static constexpr u32 kMaxLength = 2047;

  CPath() = default;
  explicit CPath(const TString& text) : mPath(text) {}
  // Takes the text as it stands, without normalising it.
  static CPath FromText(const char* text) { return CPath(TString(text)); }

  const char* GetText() const { return mPath.c_str(); }
  const char* c_str() const { return mPath.c_str(); }
  u32 GetLength() const { return mPath.GetLength(); }
  bool IsEmpty() const { return mPath.IsEmpty(); }
  const TString& GetString() const { return mPath; }

  // Same spelling.
  bool operator==(const CPath& other) const { return mPath == other.mPath; }
  bool operator!=(const CPath& other) const { return mPath != other.mPath; }
  // An identity order for sorted containers.
  bool operator<(const CPath& other) const { return mPath < other.mPath; }
  // Same folder, whatever the letter case.
  bool IsSameFolder(const CPath& other) const { return mPath.EqualsNoCase(other.mPath); }

  // The canonical form of a path text: "." dropped, ".." applied, separator runs collapsed,
  // backslashes written as "/". The empty path when the result would be longer than kMaxLength;
  // the second form answers false then.
  static CPath Normalize(const char* text);
  static bool Normalize(const char* text, CPath& out);

  // False for a leading "/", a drive prefix such as "C:/" (on a text longer than two characters)
  // and a leading pair of backslashes; the empty path is relative.
  static bool IsRelative(const char* text);
  static bool IsRelative(const CPath& path) { return IsRelative(path.GetText()); }
  // Exactly "/" or a drive root such as "C:/".
  static bool IsRoot(const CPath& path);
  // base + path, normalised (the empty path when too long).
  static CPath Combine(const CPath& base, const CPath& path);
  static bool Combine(const CPath& base, const CPath& path, CPath& out);
  // The path as seen from base: "/a/bc/" seen from "/a/bd/x/" is "../bd/x/"... see the tests.
  static CPath MakeRelative(const CPath& path, const CPath& base);
  // The path without its last component; a root is its own parent.
  static CPath GetParent(const CPath& path);
  // "a/b/" -> "b".
  static TString GetLastComponent(const CPath& path);
  // "a/b/" -> "a"; the whole text when it has no "/".
  static TString GetFirstComponent(const CPath& path);
  // prefix strictly shorter than path, both absolute or both relative, and path begins with
  // prefix (case counts).
  static bool HasPrefix(const CPath& path, const CPath& prefix);

 private:
  TString mPath;
};

// The text after the first "/" (the end of the text when there is none).
const char* SkipFirstFolder(const char* text);

}  // namespace qoz::qot::io

#pragma once
// A file name split into name and extension, each a case-preserving interned string.
#include "qot/strings/HashString.h"

namespace qoz::qot::io {

class CFileName {
 public:
  using TString = HashString<CHStrMgrCS>;

  CFileName() = default;
  explicit CFileName(const char* fullName) { Set(fullName); }
  // Both parts as given, no splitting.
  CFileName(const char* name, const char* extension) : mName(name), mExtension(extension) {}
  CFileName(const TString& name, const TString& extension) : mName(name), mExtension(extension) {}

  // Splits at the last ".": "archive.tar.gz" is "archive.tar" + "gz", ".hidden" is "" + "hidden";
  // without a "." the whole text is the name.
  void Set(const char* fullName);

  const TString& GetName() const { return mName; }
  const TString& GetExtension() const { return mExtension; }
  void SetName(const TString& name) { mName = name; }
  void SetExtension(const TString& extension) { mExtension = extension; }

  bool IsEmpty() const { return mName.IsEmpty() && mExtension.IsEmpty(); }

  // A text that can only name an entry of one folder: 1 to maxLength characters, no folder part
  // ("/", "\", ":"), no way up (".."), not ".", no control characters. Outside data (downloaded
  // configurations, game parameters) names files of a folder through it.
  static bool IsPlain(const char* text, u32 maxLength);
  // name + "." + extension, or the name alone when there is no extension.
  TString GetFullName() const;

  // Same spelling of both parts.
  bool operator==(const CFileName& other) const { return mName == other.mName && mExtension == other.mExtension; }
  bool operator!=(const CFileName& other) const { return !(*this == other); }
  // An identity order (item addresses), not an alphabetical one.
  bool operator<(const CFileName& other) const {
    if (mName != other.mName) return mName < other.mName;
    return mExtension < other.mExtension;
  }

 private:
  TString mName;
  TString mExtension;
};

}  // namespace qoz::qot::io

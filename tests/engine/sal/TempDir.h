#pragma once
// A fresh folder under /tmp, removed with everything in it when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qoz::test {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/qoz_sal_XXXXXX";
    const char* made = mkdtemp(pattern);
    mPath = made ? std::string(made) + "/" : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, ending in "/".
  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + name; }

 private:
  std::string mPath;
};

}  // namespace qoz::test

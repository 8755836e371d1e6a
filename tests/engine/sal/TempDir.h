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

// Sets (or with null, removes) an environment variable and puts the old value back at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    const char* old = getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};

}  // namespace qoz::test

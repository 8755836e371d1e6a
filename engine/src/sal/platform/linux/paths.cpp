// The application's folders from the environment and the XDG base-directory rules.
#include "sal/paths.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/crt.h"
#include "sal/file.h"

namespace qoz::sal {

namespace {

constexpr size_t kPathCapacity = 2048;

struct TPaths {
  char mBundle[kPathCapacity];
  char mSave[kPathCapacity];
  char mCache[kPathCapacity];
};

TPaths& Paths() {
  static TPaths paths{};
  return paths;
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string HomeFolder() {
  if (const char* home = Env("HOME")) return home;
  passwd pw;
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

std::string ExecutableFolder() {
  char buf[kPathCapacity];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  buf[n] = '\0';
  char* slash = std::strrchr(buf, '/');
  if (!slash) return "./";
  slash[1] = '\0';
  return buf;
}

// An XDG folder under its variable (used only when absolute, as the rules ask) or under home.
std::string UserFolder(const char* xdgVariable, const char* homeRelative) {
  const char* xdg = Env(xdgVariable);
  if (xdg && xdg[0] == '/') return WithSlash(xdg) + "quillbrawler/";
  std::string home = HomeFolder();
  if (home.empty()) return "./";
  return WithSlash(home) + homeRelative;
}

// Creates the folder and its missing parents.
void MakeFolders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
  }
}

// true when the slot took a new path. A path too long for the slot leaves the earlier one in
// place rather than a cut one.
bool Store(char (&slot)[kPathCapacity], const std::string& path) {
  if (path.size() + 1 > kPathCapacity || std::strcmp(slot, path.c_str()) == 0) return false;
  StrCopy(slot, s32(kPathCapacity), path.c_str());
  return true;
}

}  // namespace

void InitPaths() {
  TPaths& p = Paths();
  const char* data = Env("QOZ_DATA_DIR");
  Store(p.mBundle, data ? WithSlash(data) : ExecutableFolder() + "data/");

  const char* save = Env("QOZ_SAVE_DIR");
  std::string savePath = save ? WithSlash(save) : UserFolder("XDG_DATA_HOME", ".local/share/quillbrawler/");
  if (Store(p.mSave, savePath)) MakeFolders(savePath);

  const char* cache = Env("QOZ_CACHE_DIR");
  std::string cachePath = cache ? WithSlash(cache) : UserFolder("XDG_CACHE_HOME", ".cache/quillbrawler/");
  if (Store(p.mCache, cachePath)) MakeFolders(cachePath);
}

const char* GetBundlePath() {
  InitPaths();
  return Paths().mBundle;
}

const char* GetSavePath() {
  InitPaths();
  return Paths().mSave;
}

const char* GetCachePath() {
  InitPaths();
  return Paths().mCache;
}

bool GetRealFolder(const char* path, char* out, s32 capacity) {
  if (!out || capacity <= 0) return false;
  out[0] = '\0';
  char resolved[PATH_MAX];
  struct stat info;
  if (!path || !*path || !realpath(path, resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  const std::string folder = WithSlash(resolved);
  return StrCopy(out, capacity, folder.c_str()) != nullptr;
}

bool HasSharedCorePackage() {
  const char* sharing = Env("QOZ_FILE_SHARING");
  if (!sharing || !(StrICmp(sharing, "1") == 0 || StrICmp(sharing, "true") == 0 || StrICmp(sharing, "yes") == 0))
    return false;
  char lowered[1024];
  TDirIterator it;
  for (bool more = DirOpen(it, GetSavePath()); more; more = DirNext(it)) {
    if (StrCopy(lowered, s32(sizeof(lowered)), DirGetName(it)) && StrStr(StrLwr(lowered), "core.pak")) {
      DirClose(it);
      return true;
    }
  }
  return false;
}

}  // namespace qoz::sal

// Native files over C streams and folder walks over POSIX directory streams.
#include "sal/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "DatePacking.h"
#include "sal/crt.h"

namespace qoz::sal {

namespace {
FILE* StreamOf(const salHandle& handle) { return handle.Is<qoz::file>() ? handle.Get<FILE*>() : nullptr; }
}  // namespace

bool FileOpen(salHandle& handle, const char* path, int mode) {
  // "e": the stream is not inherited by programs the game starts.
  static const char* const kModes[] = {"rbe", "r+be", "wbe", "a+be"};
  if (!path || mode < 0 || mode > 3) return false;
  FILE* f = std::fopen(path, kModes[mode]);
  if (!f) return false;
  handle.Set<qoz::file>(f);
  return true;
}

int FileClose(salHandle& handle) {
  FILE* f = StreamOf(handle);
  if (!f) return 0;
  handle.Clear();
  return std::fclose(f);
}

int FileRead(salHandle& handle, void* buffer, int n) {
  FILE* f = StreamOf(handle);
  if (!f || !buffer || n <= 0) return 0;
  return int(std::fread(buffer, 1, size_t(n), f));
}

int FileWrite(salHandle& handle, const void* data, int n) {
  FILE* f = StreamOf(handle);
  if (!f || !data || n <= 0) return 0;
  size_t written = std::fwrite(data, 1, size_t(n), f);
  // Bytes the flush could not hand to the system are not written: a full disk must not read as success.
  if (std::fflush(f) != 0) return 0;
  return int(written);
}

bool FileSeek(salHandle& handle, s32 offset, int origin) {
  int whence;
  switch (origin) {
    case FILE_ORIGIN_CURRENT: whence = SEEK_CUR; break;
    case FILE_ORIGIN_START: whence = SEEK_SET; break;
    case FILE_ORIGIN_END: whence = SEEK_END; break;
    default: return true;
  }
  FILE* f = StreamOf(handle);
  return f && std::fseek(f, long(offset), whence) == 0;
}

bool FileSeek(salHandle& handle, s32 offset, s32, int origin) { return FileSeek(handle, offset, origin); }

int FileTell(salHandle& handle) {
  FILE* f = StreamOf(handle);
  return f ? int(std::ftell(f)) : -1;
}

u32 FileGetSize(salHandle& handle) {
  FILE* f = StreamOf(handle);
  if (!f) return 0;
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end < 0 ? 0 : u32(end);
}

TDateTime FileGetDate(salHandle& handle) {
  TDateTime out;
  FileGetTime(out, handle);
  return out;
}

TDateTime FileGetTime(TDateTime& out, salHandle& handle) {
  out = TDateTime{};
  FILE* f = StreamOf(handle);
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0) return out;
  std::tm local;
  if (localtime_r(&st.st_mtime, &local)) out = PackDateTime(local);
  return out;
}

bool FileGetStamp(salHandle& handle, TFileStamp& out) {
  out = TFileStamp{};
  FILE* f = StreamOf(handle);
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0) return false;
  auto ns = [](const timespec& t) { return u64(t.tv_sec) * 1000000000ull + u64(t.tv_nsec); };
  out.mModifiedNs = ns(st.st_mtim);
  out.mChangedNs = ns(st.st_ctim);
  out.mSize = u64(st.st_size);
  out.mInode = u64(st.st_ino);
  out.mDevice = u64(st.st_dev);
  return true;
}

u64 FileClockNowNs() {
  timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec);
}

int FileDelete(const char* path) { return (path && unlink(path) == 0) ? 0 : 1; }

bool RemoveTree(const char* path) {
  if (!path || !*path) return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  struct stat left;
  return !error && lstat(path, &left) != 0 && errno == ENOENT;
}

bool FileRename(const char* from, const char* to) { return from && to && std::rename(from, to) == 0; }

bool FileWritePrivate(const char* path, const void* data, int n) {
  if (!path || n < 0 || (n > 0 && !data)) return false;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool good = ::fchmod(fd, 0600) == 0;
  const char* p = static_cast<const char*>(data);
  for (int left = n; good && left > 0;) {
    const ssize_t written = ::write(fd, p, size_t(left));
    if (written < 0 && errno == EINTR) continue;
    good = written > 0;
    if (good) {
      p += written;
      left -= int(written);
    }
  }
  return ::close(fd) == 0 && good;
}

bool MakeDir(const char* path) { return path && mkdir(path, 0777) == 0; }

bool IsOwnerOnlyFile(const char* path) {
  struct stat info {};
  return path && stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool PathExists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0;
}

bool PathStaysBelow(const char* path, const char* root) {
  if (!path || !*path || !root || !*root) return false;
  char realRoot[PATH_MAX];
  if (!realpath(root, realRoot)) return false;
  std::string probe = path;
  for (size_t at = 0; at <= probe.size();) {
    const size_t end = probe.find('/', at);
    const size_t stop = end == std::string::npos ? probe.size() : end;
    if (probe.compare(at, stop - at, "..") == 0 && stop - at == 2) return false;
    at = stop + 1;
  }
  while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
  char real[PATH_MAX];
  while (!realpath(probe.c_str(), real)) {
    struct stat link;
    // Something is there that does not resolve: a dangling or looping link.
    if (lstat(probe.c_str(), &link) == 0 || errno != ENOENT) return false;
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos) probe = ".";
    else probe = slash == 0 ? "/" : probe.substr(0, slash);
  }
  const size_t n = std::strlen(realRoot);
  if (n == 1) return true;  // the root folder "/" holds everything
  return std::strncmp(real, realRoot, n) == 0 && (real[n] == 0 || real[n] == '/');
}

namespace {
bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}
}  // namespace

int FindPathIgnoringCase(const char* root, const char* relative, char* out, s32 size, bool* ambiguous) {
  if (ambiguous) *ambiguous = false;
  if (!root || !relative || !out || size <= 0 || !StrCopy(out, size, root)) return 0;
  s32 length = s32(std::strlen(out));
  char component[1024];
  for (const char* at = relative; *at;) {
    const char* end = std::strchr(at, '/');
    const size_t n = end ? size_t(end - at) : std::strlen(at);
    if (n == 0 || n >= sizeof component) return 0;
    std::memcpy(component, at, n);
    component[n] = '\0';
    if (!std::strcmp(component, ".") || !std::strcmp(component, "..")) return 0;
    at += n + (end ? 1 : 0);
    const s32 folderLength = length;
    if (length && out[length - 1] != '/' && !StrCat(out, size, "/")) return 0;
    if (!StrCat(out, size, component)) return 0;
    if (PathExists(out)) {
      length = s32(std::strlen(out));
      continue;
    }
    out[folderLength] = '\0';
    DIR* dir = opendir(folderLength ? out : ".");
    if (!dir) return 0;
    char best[sizeof component] = {};
    u32 matches = 0;
    while (dirent* e = readdir(dir)) {
      const char* name = e->d_name;
      if (!SameIgnoringCase(name, component) || std::strlen(name) >= sizeof best) continue;
      if (matches++ == 0 || std::strcmp(name, best) < 0) std::strcpy(best, name);
    }
    closedir(dir);
    if (!matches) return 0;
    if (matches > 1 && ambiguous) *ambiguous = true;
    if (folderLength && out[folderLength - 1] != '/' && !StrCat(out, size, "/")) return 0;
    if (!StrCat(out, size, best)) return 0;
    length = s32(std::strlen(out));
  }
  return 1;
}

char* GetCwd(char* buffer, s32 size) {
  if (!buffer || size <= 0) return nullptr;
  return getcwd(buffer, size_t(size));
}

// ---------------------------------------------------------------------------------------------
// Folder walks

struct TDirState {
  DIR* mDir;
  u8 mIsDirectory;
  char mPath[1024];
  char mName[1024];
};

namespace {
const char kDirTag = 0;

void EndWalk(TDirIterator& it) {
  if (TDirState* s = it.mState) {
    if (s->mDir) closedir(s->mDir);
    Free(s);
  }
  it.mState = nullptr;
  it.mType = nullptr;
}

// Reads up to the next entry other than "." and ".."; false when the folder has no more.
bool ReadEntry(TDirState& s) {
  while (dirent* e = readdir(s.mDir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    if (!StrCopy(s.mName, s32(sizeof(s.mName)), name)) continue;
    // Opened relative to the walked folder, so the answer does not depend on how long its path is.
    int fd = openat(dirfd(s.mDir), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    s.mIsDirectory = fd >= 0 ? 1 : 0;
    if (fd >= 0) close(fd);
    return true;
  }
  return false;
}
}  // namespace

bool DirOpen(TDirIterator& it, const char* path) {
  if (it.mState) EndWalk(it);
  it.mType = &kDirTag;
  it.mState = static_cast<TDirState*>(std::calloc(1, sizeof(TDirState)));
  if (!it.mState || !path) {
    EndWalk(it);
    return false;
  }
  it.mState->mDir = opendir(path);
  if (!it.mState->mDir) {
    EndWalk(it);
    return false;
  }
  StrCopy(it.mState->mPath, s32(sizeof(it.mState->mPath)), path);
  return DirNext(it);
}

bool DirNext(TDirIterator& it) {
  if (!it.mType || !it.mState) return false;
  if (ReadEntry(*it.mState)) return true;
  EndWalk(it);
  return false;
}

void DirClose(TDirIterator& it) { EndWalk(it); }

bool DirIsDirectory(const TDirIterator& it) { return it.mType && it.mState && it.mState->mIsDirectory; }

const char* DirGetName(const TDirIterator& it) { return (it.mType && it.mState) ? it.mState->mName : ""; }

}  // namespace qoz::sal

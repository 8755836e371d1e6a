// The device's unique id, kept in a file only the user can read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sal/crt.h"
#include "sal/device.h"
#include "sal/paths.h"

namespace qoz::sal {

namespace {

constexpr const char* kFileName = "UniqueId";
constexpr size_t kCapacity = 256;

char gId[kCapacity];
bool gCached = false;
std::string gCachedPath;  // the file the cached id belongs to

std::string IdPath() { return std::string(GetSavePath()) + kFileName; }

void Cache(const char* text, const std::string& path) {
  StrCopy(gId, s32(kCapacity), text);
  gCachedPath = path;
  gCached = true;
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

const char* GetUniqueId() {
  const std::string path = IdPath();
  // A save folder moved elsewhere holds its own id.
  if (gCached && gCachedPath == path) return gId;
  gCached = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st;
  char buf[kCapacity + 1];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    do {
      n = read(fd, buf, sizeof(buf));
    } while (n < 0 && errno == EINTR);
  }
  close(fd);
  // An empty, unreadable or over-long file holds no id.
  if (n <= 0 || size_t(n) >= kCapacity) return nullptr;
  buf[n] = '\0';
  if (buf[0] == '\0') return nullptr;
  Cache(buf, path);
  return gId;
}

bool SetUniqueId(const char* text) {
  if (!text || std::strlen(text) >= kCapacity) return false;
  const std::string path = IdPath();
  // Written beside the final file and renamed over it, so a crash never leaves half an id.
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text, std::strlen(text)) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  Cache(text, path);
  return true;
}

}  // namespace qoz::sal

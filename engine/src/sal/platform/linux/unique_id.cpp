// The device's unique id and this install's id, each kept in a file only the user can read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sal/crt.h"
#include "sal/device.h"
#include "sal/net/socket.h"
#include "sal/paths.h"

namespace qoz::sal {

namespace {

constexpr size_t kCapacity = 256;

// One id kept in one file of the save folder, cached with the path it was read from: a save folder
// moved elsewhere holds its own id.
struct TStoredId {
  const char* mFileName;
  char mId[kCapacity];
  bool mCached = false;
  std::string mCachedPath;
};

TStoredId gUnique{"UniqueId", {}, false, {}};
TStoredId gInstall{"InstallId", {}, false, {}};

std::string IdPath(const TStoredId& id) { return std::string(GetSavePath()) + id.mFileName; }

void Cache(TStoredId& id, const char* text, const std::string& path) {
  StrCopy(id.mId, s32(kCapacity), text);
  id.mCachedPath = path;
  id.mCached = true;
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

const char* Read(TStoredId& id) {
  const std::string path = IdPath(id);
  if (id.mCached && id.mCachedPath == path) return id.mId;
  id.mCached = false;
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
  Cache(id, buf, path);
  return id.mId;
}

bool Write(TStoredId& id, const char* text) {
  if (!text || std::strlen(text) >= kCapacity) return false;
  const std::string path = IdPath(id);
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
  Cache(id, text, path);
  return true;
}

}  // namespace

const char* GetUniqueId() { return Read(gUnique); }

bool SetUniqueId(const char* text) { return Write(gUnique, text); }

const char* GetInstallId() {
  if (const char* id = Read(gInstall)) return id;
  unsigned char random[16];
  if (!GetSecureRandom(random, sizeof random)) return nullptr;
  static const char kDigits[] = "0123456789abcdef";
  char text[2 * sizeof random + 1];
  for (size_t i = 0; i < sizeof random; ++i) {
    text[2 * i] = kDigits[random[i] >> 4];
    text[2 * i + 1] = kDigits[random[i] & 15];
  }
  text[2 * sizeof random] = '\0';
  return Write(gInstall, text) ? gInstall.mId : nullptr;
}

}  // namespace qoz::sal

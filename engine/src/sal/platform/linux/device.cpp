// Device facts: model, system, language, screen classification, memory and disk.
#include "sal/device.h"

#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>  // before the kernel header, which then leaves the shared types to it
#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sal/crt.h"
#include "sal/paths.h"

namespace qoz::sal {

namespace {

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// The first line of a small text file, without surrounding blanks; false when unreadable or empty.
bool ReadFirstLine(const char* path, char* out, size_t capacity) {
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  char line[256];
  bool ok = std::fgets(line, sizeof(line), f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  char* begin = line;
  while (*begin == ' ' || *begin == '\t') ++begin;
  size_t n = std::strlen(begin);
  while (n && (begin[n - 1] == '\n' || begin[n - 1] == '\r' || begin[n - 1] == ' ' || begin[n - 1] == '\t')) --n;
  if (!n) return false;
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
  return true;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The number written at a character position of the model, 0 past its end.
s32 NumberAt(const char* model, size_t length, size_t position) {
  return position < length ? AtoI(model + position) : 0;
}

struct TDeviceState {
  u32 mScreenWidth = 0;
  u32 mScreenHeight = 0;
  TDeviceClass mClass{0, -1, -1};
};

TDeviceState& Device() {
  static TDeviceState state;
  return state;
}

void Classify() {
  TDeviceState& d = Device();
  if (d.mClass.mTier < 0) {
    // A desktop until a phone model says otherwise.
    const char* tier = Env("QOZ_DEVICE_TIER");
    const char* dpi = Env("QOZ_SCREEN_DPI");
    d.mClass.mTier = tier ? AtoI(tier) : 4;
    if (d.mClass.mTier < 0 || d.mClass.mTier > 4) d.mClass.mTier = 4;
    d.mClass.mDpi = dpi ? AtoI(dpi) : 96;
    if (d.mClass.mDpi <= 0) d.mClass.mDpi = 96;
  }
  const char* model;
  u32 length;
  GetMachineModel(model, length);
  DetectDeviceClass(model, d.mScreenWidth, d.mScreenHeight, d.mClass);
}

}  // namespace

const char* GetDeviceInfoString(int kind) {
  static char text[256];
  const char* value = nullptr;
  u32 length = 0;
  switch (kind) {
    case DEVICE_INFO_PLATFORM: value = "Linux"; break;
    case DEVICE_INFO_MODEL: GetMachineModel(value, length); break;
    case DEVICE_INFO_LOCALIZED_MODEL: value = "PC"; break;
    case DEVICE_INFO_OS_VERSION: GetOSVersion(value); break;
    default: return nullptr;
  }
  if (!value || !*value) return nullptr;
  SPrintf(text, s32(sizeof(text)), "%s", value);
  return text;
}

void GetMachineModel(const char*& text, u32& length) {
  static char model[128];
  static u32 modelLength = 0;
  static bool read = false;
  if (!read) {
    read = true;
    if (const char* env = Env("QOZ_DEVICE_MODEL")) {
      SPrintf(model, s32(sizeof(model)), "%s", env);
    } else if (!ReadFirstLine("/sys/devices/virtual/dmi/id/product_name", model, sizeof(model))) {
      utsname u;
      if (uname(&u) == 0) SPrintf(model, s32(sizeof(model)), "%s", u.machine);
    }
    modelLength = StrLen(model);
  }
  text = model;
  length = modelLength;
}

void GetOSVersion(const char*& text) {
  static char version[128];
  static bool read = false;
  if (!read) {
    read = true;
    utsname u;
    if (uname(&u) == 0) SPrintf(version, s32(sizeof(version)), "%s", u.release);
  }
  text = version;
}

bool IsIPad2() {
  const char* model;
  u32 length;
  GetMachineModel(model, length);
  return length >= 5 && StartsWith(model, "iPad2");
}

bool IsPadIdiom() {
  static int pad = -1;
  if (pad < 0) {
    const char* model;
    u32 length;
    GetMachineModel(model, length);
    pad = StartsWith(model, "iPad") ? 1 : 0;
  }
  return pad == 1;
}

bool IsRetinaScreen() { return false; }

const char* GetPreferredLanguage() {
  static char tag[64];
  const char* value = nullptr;
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    if ((value = Env(name))) break;
  }
  size_t n = 0;
  if (value && std::strcmp(value, "C") != 0 && std::strcmp(value, "POSIX") != 0 && !StartsWith(value, "C.")) {
    // "es_ES.UTF-8@euro" and "es_ES:en" both become "es-ES".
    for (; value[n] && value[n] != '.' && value[n] != '@' && value[n] != ':' && n + 1 < sizeof(tag); ++n)
      tag[n] = value[n] == '_' ? '-' : value[n];
  }
  if (n == 0) return StrCopy(tag, s32(sizeof(tag)), "en");
  tag[n] = '\0';
  return tag;
}

const char* GetDeviceName() {
  static char name[256];
  char host[256];
  if (gethostname(host, sizeof(host)) != 0) host[0] = '\0';
  host[sizeof(host) - 1] = '\0';
  SPrintf(name, s32(sizeof(name)), "Iphone-%s", host);
  return name;
}

void DetectDeviceClass(const char* model, u32 screenWidth, u32 screenHeight, TDeviceClass& io) {
  const size_t length = model ? std::strlen(model) : 0;
  if (length && StartsWith(model, "iPad")) {
    io.mScreenClass = 1;
    const s32 major = NumberAt(model, length, 4);
    const s32 minor = NumberAt(model, length, 6);
    if (major >= 4) {
      io.mTier = 4;
      io.mDpi = 264;
    } else if (major == 3 && minor >= 4) {
      io.mTier = 3;
      io.mDpi = 264;
    } else {
      io.mTier = major < 2 ? 1 : 2;
      io.mDpi = major == 3 ? 264 : (major == 2 && minor == 5 ? 163 : 132);
    }
  } else if (length && (StartsWith(model, "iPhon") || StartsWith(model, "iPod"))) {
    const bool pod = StartsWith(model, "iPod");
    s32 major = NumberAt(model, length, pod ? 4 : 6);
    if (major >= 6) {
      io.mScreenClass = 2;
      io.mTier = 4;
      io.mDpi = 326;
    } else if (major == 5) {
      io.mScreenClass = 2;
      io.mTier = 3;
      io.mDpi = 326;
    } else {
      io.mScreenClass = 0;
      if (pod) --major;
      io.mTier = major >= 4 ? 2 : (major == 3 ? 1 : 0);
      io.mDpi = major < 2 ? 163 : 326;
    }
  }
  if (screenWidth && screenHeight) {
    const double longSide = screenWidth > screenHeight ? screenWidth : screenHeight;
    const double shortSide = screenWidth > screenHeight ? screenHeight : screenWidth;
    const double ratio = longSide / shortSide;
    if (std::fabs(ratio - 1.5) <= 0.05)
      io.mScreenClass = 0;
    else if (std::fabs(ratio - 16.0 / 9.0) <= 0.05)
      io.mScreenClass = 2;
    else if (std::fabs(ratio - 4.0 / 3.0) <= 0.05)
      io.mScreenClass = 1;
  }
}

void SetScreenSize(u32 width, u32 height) {
  Device().mScreenWidth = width;
  Device().mScreenHeight = height;
}

s32 GetScreenAspectClass() {
  Classify();
  return Device().mClass.mScreenClass;
}

s32 GetDeviceTier() {
  Classify();
  return Device().mClass.mTier;
}

s32 GetScreenDpi() {
  Classify();
  return Device().mClass.mDpi;
}

u64 GetHeapBytesInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return u64(info.uordblks) + u64(info.hblkhd);
}

void GetMemoryStatus(TMemoryStatus& out) {
  out = TMemoryStatus{};
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    unsigned long long totalKb = 0, availableKb = 0, freeKb = 0, buffersKb = 0, cachedKb = 0, v;
    bool haveAvailable = false;
    char line[256];
    while (std::fgets(line, sizeof(line), f)) {
      if (std::sscanf(line, "MemTotal: %llu", &v) == 1) totalKb = v;
      else if (std::sscanf(line, "MemAvailable: %llu", &v) == 1) availableKb = v, haveAvailable = true;
      else if (std::sscanf(line, "MemFree: %llu", &v) == 1) freeKb = v;
      else if (std::sscanf(line, "Buffers: %llu", &v) == 1) buffersKb = v;
      else if (std::sscanf(line, "Cached: %llu", &v) == 1) cachedKb = v;
    }
    std::fclose(f);
    if (!haveAvailable) availableKb = freeKb + buffersKb + cachedKb;
    if (availableKb > totalKb) availableKb = totalKb;
    // 64-bit products: machines have more than 4 GiB.
    out.mFree = u64(availableKb) * 1024u;
    out.mUsed = u64(totalKb - availableKb) * 1024u;
    out.mTotal = out.mFree + out.mUsed;
  }
  if (FILE* f = std::fopen("/proc/self/statm", "re")) {
    unsigned long long sizePages = 0, residentPages = 0;
    if (std::fscanf(f, "%llu %llu", &sizePages, &residentPages) == 2) {
      const long page = sysconf(_SC_PAGESIZE);
      const u64 pageBytes = page > 0 ? u64(page) : 4096u;
      out.mResident = u64(residentPages) * pageBytes;
      out.mVirtual = u64(sizePages) * pageBytes;
    }
    std::fclose(f);
  }
}

u64 GetFreeDiskSpace() {
  struct statvfs st;
  if (statvfs(GetSavePath(), &st) != 0) {
    std::fprintf(stderr, "Error Obtaining System Memory Info: Domain = %s, Code = %d\n", "POSIX", errno);
    return 0;
  }
  const u64 total = u64(st.f_blocks) * u64(st.f_frsize);
  const u64 available = u64(st.f_bavail) * u64(st.f_frsize);
  std::fprintf(stderr, "Memory Capacity of %llu MiB with %llu MiB Free memory available.\n",
               static_cast<unsigned long long>(total >> 20), static_cast<unsigned long long>(available >> 20));
  return available;
}

const char* GetWifiSSID() {
  // Room for the longest SSID (32 bytes) and its terminator.
  static char ssid[IW_ESSID_MAX_SIZE + 1];
  ssid[0] = '\0';
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return ssid;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  for (ifaddrs* a = list; fd >= 0 && a; a = a->ifa_next) {
    if (!a->ifa_name || (a->ifa_flags & IFF_LOOPBACK)) continue;
    char buf[IW_ESSID_MAX_SIZE + 1] = {};
    iwreq req{};
    std::strncpy(req.ifr_name, a->ifa_name, IFNAMSIZ - 1);
    req.u.essid.pointer = buf;
    req.u.essid.length = IW_ESSID_MAX_SIZE;
    if (ioctl(fd, SIOCGIWESSID, &req) != 0) continue;
    const size_t n = req.u.essid.length > IW_ESSID_MAX_SIZE ? IW_ESSID_MAX_SIZE : req.u.essid.length;
    if (n == 0) continue;
    std::memcpy(ssid, buf, n);
    ssid[n] = '\0';
    break;
  }
  if (fd >= 0) close(fd);
  freeifaddrs(list);
  return ssid;
}

bool IsMusicPlayerPlaying() { return false; }

}  // namespace qoz::sal

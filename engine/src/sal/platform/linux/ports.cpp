#include "sal/ports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace qoz::sal {

u16 PortFromEnvironment(const char* variable) {
  const char* text = variable ? std::getenv(variable) : nullptr;
  if (!text || !*text) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end == '\0' && text[0] >= '0' && text[0] <= '9' && value >= 1 && value <= 65535) return u16(value);
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> hold(lock);
  if (told.insert(variable).second)
    std::fprintf(stderr, "%s: \"%s\" is not a port (1 to 65535); the configured port is kept\n", variable, text);
  return 0;
}

u32 OverridePort(const char* variable, u32 configured) {
  const u16 port = PortFromEnvironment(variable);
  return port ? port : configured;
}

bool OverrideAddressPort(const char* variable, const char* address, char* out, u32 size) {
  const u16 port = PortFromEnvironment(variable);
  if (!port || !address || !out || size == 0) return false;
  const std::string text(address);
  const size_t scheme = text.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t hostEnd = text.find_first_of(":/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = text.size();
  if (hostEnd == hostStart) return false;
  size_t rest = hostEnd;
  if (rest < text.size() && text[rest] == ':') {
    rest = text.find_first_of("/?#", rest);
    if (rest == std::string::npos) rest = text.size();
  }
  const std::string result = text.substr(0, hostEnd) + ":" + std::to_string(port) + text.substr(rest);
  if (result.size() + 1 > size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

bool IsLocalAddress(const char* address) {
  if (!address) return false;
  const std::string text(address);
  const size_t scheme = text.find("://");
  const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  size_t hostEnd = text.find_first_of(":/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = text.size();
  std::string host = text.substr(hostStart, hostEnd - hostStart);
  for (char& c : host) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return host == "127.0.0.1" || host == "localhost";
}

bool OverrideLocalAddressPort(const char* variable, const char* address, char* out, u32 size) {
  return IsLocalAddress(address) && OverrideAddressPort(variable, address, out, size);
}

}  // namespace qoz::sal

// The peer's records: GUIDs, socket descriptors and system addresses, with their texts.
#include "com/kit/RakPeerData.h"

namespace qoz::com::kit {

char* RakNetGUID::ToString(char* buffer, u32 size) const {
  if (size) std::snprintf(buffer, size, "%llu", static_cast<unsigned long long>(g));
  return buffer;
}

const char* RakNetGUID::ToString() const {
  static thread_local char buffer[32];
  return ToString(buffer, sizeof(buffer));
}

bool RakNetGUID::FromString(const char* text) {
  if (!text || !*text) return false;
  u64 v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    const u64 digit = u64(*p - '0');
    if (v > (~u64(0) - digit) / 10) return false;
    v = v * 10 + digit;
  }
  g = v;
  return true;
}

SocketDescriptor::SocketDescriptor(u16 p, const char* host) : port(p) {
  if (host) std::snprintf(hostAddress, sizeof(hostAddress), "%s", host);
}

SystemAddress::SystemAddress(const char* text, u16 p) {
  if (FromString(text) && p) port = p;
}

bool SystemAddress::FromString(const char* text, char portDelimiter) {
  if (!text) return false;
  u32 parts[4] = {};
  u32 part = 0, digits = 0;
  const char* c = text;
  for (; *c && *c != portDelimiter && *c != ':'; ++c) {
    if (*c == '.') {
      if (!digits || ++part > 3) return false;
      digits = 0;
    } else if (*c >= '0' && *c <= '9') {
      parts[part] = parts[part] * 10 + u32(*c - '0');
      if (++digits > 3 || parts[part] > 255) return false;
    } else {
      return false;
    }
  }
  if (part != 3 || !digits) return false;
  u32 newPort = port;
  if (*c) {
    ++c;
    u32 v = 0, n = 0;
    for (; *c; ++c, ++n) {
      if (*c < '0' || *c > '9' || n >= 5) return false;
      v = v * 10 + u32(*c - '0');
    }
    if (!n || v > 65535) return false;
    newPort = v;
  }
  address = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
  port = u16(newPort);
  return true;
}

bool SystemAddress::FromStringExplicitPort(const char* text, u16 p) {
  if (!FromString(text)) return false;
  port = p;
  return true;
}

void SystemAddress::ToString(bool writePort, char* buffer, u32 size, char portDelimiter) const {
  if (!size) return;
  if (!IsAssigned()) {
    std::snprintf(buffer, size, "UNASSIGNED_SYSTEM_ADDRESS");
    return;
  }
  if (writePort)
    std::snprintf(buffer, size, "%u.%u.%u.%u%c%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255,
                  portDelimiter, unsigned(port));
  else
    std::snprintf(buffer, size, "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255, address & 255);
}

const char* SystemAddress::ToString(bool writePort, char portDelimiter) const {
  static thread_local char buffer[48];
  ToString(writePort, buffer, sizeof(buffer), portDelimiter);
  return buffer;
}

}  // namespace qoz::com::kit

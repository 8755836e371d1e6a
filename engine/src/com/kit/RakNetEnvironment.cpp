#include "com/kit/RakNetEnvironment.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "sal/net/interfaces.h"

namespace qoz::com::kit {
namespace {

RakNetEnvironment::TBundleInfoSource gSource = nullptr;
char gName[64] = {};
char gDevSuffix[64] = {};
char gLocalSuffix[64] = {};

void Keep63(char (&out)[64], const char* text) { std::snprintf(out, sizeof(out), "%s", text ? text : ""); }

}  // namespace

void RakNetEnvironment::SetBundleInfoSource(TBundleInfoSource source) {
  gSource = source;
  gName[0] = 0;
}

void RakNetEnvironment::Reload() { gName[0] = 0; }

const char* RakNetEnvironment::GetName() {
  if (!gName[0]) {
    const char* value = gSource ? gSource(kBundleKey) : nullptr;
    Keep63(gName, value && value[0] ? value : "DEV");
    for (char* c = gName; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
  }
  return gName;
}

void RakNetEnvironment::SetDevSuffix(const char* text) { Keep63(gDevSuffix, text); }
void RakNetEnvironment::SetLocalSuffix(const char* text) { Keep63(gLocalSuffix, text); }
const char* RakNetEnvironment::GetDevSuffix() { return gDevSuffix; }
const char* RakNetEnvironment::GetLocalSuffix() { return gLocalSuffix; }

bool RakNetEnvironment::IsLocal() { return std::strcmp(GetName(), "LOCAL") == 0; }
bool RakNetEnvironment::IsDev() { return std::strstr(GetName(), "DEV") != nullptr; }

char* RakNetEnvironment::Expand(const char* text, char* destination, u32 capacity) {
  if (!text || !destination || !capacity) return destination;
  const char* at = std::strstr(text, kPlaceholder);
  if (!at) {
    const size_t length = std::strlen(text);
    if (length < capacity) std::memmove(destination, text, length + 1);
    return destination;
  }
  const char* suffix = "";
  if (IsLocal()) {
    if (!gLocalSuffix[0]) {
      char host[512] = {};
      if (sal::GetHostName(host, s32(sizeof(host)))) Keep63(gLocalSuffix, host);
    }
    suffix = gLocalSuffix;
  } else if (IsDev()) {
    suffix = gDevSuffix;
  }
  char replacement[256];
  std::snprintf(replacement, sizeof(replacement), "%s%s", GetName(), suffix);
  const size_t head = size_t(at - text);
  const size_t middle = std::strlen(replacement);
  const char* tail = at + std::strlen(kPlaceholder);
  const size_t rest = std::strlen(tail);
  if (head + middle + rest >= capacity) return destination;
  // The text may be the destination itself: the tail moves first.
  std::memmove(destination + head + middle, tail, rest + 1);
  if (destination != text) std::memmove(destination, text, head);
  std::memcpy(destination + head, replacement, middle);
  return destination;
}

}  // namespace qoz::com::kit

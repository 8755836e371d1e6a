#include "com/upnp/UPnPText.h"

#include <cstdio>
#include <cstring>

#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/net/interfaces.h"

namespace qoz::qot {

namespace {

using res::CEditResRef;
using res::StrData;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, u32 n, const char* b) {
  for (u32 i = 0; i < n; ++i)
    if (!b[i] || Lower(a[i]) != Lower(b[i])) return false;
  return b[n] == 0;
}

// A dotted IPv4 address of exactly four numbers 0..255 in [text, end).
bool ParseIPv4(const char* text, u32 n, u32& address) {
  u32 value = 0, parts = 0, digits = 0, part = 0;
  for (u32 i = 0; i <= n; ++i) {
    if (i == n || text[i] == '.') {
      if (!digits || part > 255 || ++parts > 4) return false;
      value = value << 8 | part;
      part = digits = 0;
      continue;
    }
    if (text[i] < '0' || text[i] > '9' || ++digits > 3) return false;
    part = part * 10 + u32(text[i] - '0');
  }
  if (parts != 4) return false;
  address = value;
  return true;
}

// The machine's addresses, at most ten.
void LocalAddresses(dtl::vector<dtl::string>& out) {
  char list[1024];
  list[0] = 0;
  sal::GetLocalIpAddressList(list, s32(sizeof(list)));
  const char* at = list;
  while (*at && out.size() < 10) {
    const char* end = std::strchr(at, ';');
    const u32 n = end ? u32(end - at) : u32(std::strlen(at));
    if (n) out.push_back(dtl::string(at, n));
    if (!end) break;
    at = end + 1;
  }
}

bool KeyIs(const CEditResRef& key, const char* name) {
  if (key.GetType() != res::TYPE_STRING) return false;
  const StrData s = key.GetString();
  return s.mStr && SameIgnoringCase(s.mStr, s.mLength, name);
}

bool IsAttributes(const CEditResRef& key) {
  return key.GetType() == res::TYPE_ID && key.GetId() == CEditResRef::TId("Attributes");
}

// Depth first over the element dictionaries; visits every element of that name (stopping when
// the visitor says so) without entering a match. The depth is bounded by the reader's own.
template <class F>
bool Walk(const CEditResRef& dict, const char* name, F& visit, u32 depth) {
  if (dict.IsEmpty() || dict.GetType() != res::TYPE_DICT || depth > 300) return true;
  const u32 n = dict.GetSize();
  for (u32 i = 0; i < n; ++i) {
    const CEditResRef key = dict.DictKey(i);
    if (IsAttributes(key)) continue;
    const CEditResRef value = dict.Item(i);
    if (KeyIs(key, name)) {
      if (!visit(value)) return false;
      continue;
    }
    if (value.GetType() == res::TYPE_DICT && !Walk(value, name, visit, depth + 1)) return false;
  }
  return true;
}

bool ElementText(const CEditResRef& element, char* buffer, u32 size) {
  if (element.GetType() != res::TYPE_DICT) return false;
  const CEditResRef value = element.Find(CEditResRef::TId("Value"));
  char number[32];
  const char* text = "";
  u32 n = 0;
  if (value.IsEmpty()) {
    text = "";
  } else if (value.GetType() == res::TYPE_STRING) {
    const StrData s = value.GetString();
    text = s.mStr ? s.mStr : "";
    n = s.mStr ? s.mLength : 0;
  } else if (value.GetType() == res::TYPE_INT) {
    n = u32(std::snprintf(number, sizeof(number), "%d", value.GetInt()));
    text = number;
  } else if (value.GetType() == res::TYPE_UINT) {
    n = u32(std::snprintf(number, sizeof(number), "%u", value.GetUInt()));
    text = number;
  } else if (value.GetType() == res::TYPE_FLOAT) {
    n = u32(std::snprintf(number, sizeof(number), "%g", double(value.GetFloat())));
    text = number;
  } else {
    return false;
  }
  if (!buffer || n + 1 > size) return false;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return true;
}

s32 ParseInt(const char* text, s32 fallback) {
  if (!*text) return fallback;
  bool negative = false;
  if (*text == '-') {
    negative = true;
    ++text;
  }
  s64 value = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return fallback;
    value = value * 10 + (*text - '0');
    if (value > 0x7FFFFFFF) return fallback;
  }
  return s32(negative ? -value : value);
}

}  // namespace

bool ParseUPnPUrl(const char* text, TUPnPUrl& out) {
  if (!text) return false;
  const u32 length = u32(strnlen(text, kUPnPMaxUrl));
  if (length >= kUPnPMaxUrl || length < 8) return false;
  for (u32 i = 0; i < length; ++i)
    if (u8(text[i]) <= 32 || u8(text[i]) == 127) return false;
  for (u32 i = 0; i < 7; ++i)
    if (Lower(text[i]) != "http://"[i]) return false;
  const char* host = text + 7;
  const char* end = text + length;
  const char* slash = std::strchr(host, '/');
  const char* hostEnd = slash ? slash : end;
  const char* colon = static_cast<const char*>(std::memchr(host, ':', u32(hostEnd - host)));
  const char* addressEnd = colon ? colon : hostEnd;
  u32 address = 0;
  if (!ParseIPv4(host, u32(addressEnd - host), address)) return false;
  u32 port = 80;
  if (colon) {
    const char* p = colon + 1;
    if (p == hostEnd || hostEnd - p > 5) return false;
    port = 0;
    for (; p < hostEnd; ++p) {
      if (*p < '0' || *p > '9') return false;
      port = port * 10 + u32(*p - '0');
    }
    if (port == 0 || port > 65535) return false;
  }
  out.mAddress = address;
  out.mPort = u16(port);
  // Written back without leading zeros, so that prefixes of the same address compare equal.
  char dotted[16];
  std::snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", address >> 24, (address >> 16) & 255, (address >> 8) & 255,
                address & 255);
  out.mHost = dotted;
  out.mPath.assign(hostEnd, u32(end - hostEnd));
  return true;
}

dtl::string UPnPUrlOrigin(const TUPnPUrl& url) {
  char port[8];
  std::snprintf(port, sizeof(port), "%u", unsigned(url.mPort));
  dtl::string origin("http://");
  origin.append(url.mHost.c_str());
  origin.append(":");
  origin.append(port);
  return origin;
}

bool IsOnLocalSubnet(u32 address) {
  dtl::vector<dtl::string> locals;
  LocalAddresses(locals);
  for (const dtl::string& local : locals) {
    u32 mine = 0;
    if (ParseIPv4(local.c_str(), local.size(), mine) && (mine >> 8) == (address >> 8)) return true;
  }
  return false;
}

void LocalAddressesOnSubnet(const char* host, dtl::vector<dtl::string>& out) {
  if (!host) return;
  // The prefix runs up to and including the host's third dot.
  u32 dots = 0, n = 0;
  for (; host[n] && dots < 3; ++n)
    if (host[n] == '.') ++dots;
  if (dots < 3) return;
  dtl::vector<dtl::string> locals;
  LocalAddresses(locals);
  for (const dtl::string& local : locals)
    if (local.size() >= n && std::strncmp(local.c_str(), host, n) == 0) out.push_back(local);
}

void ReadSearchLocations(const res::CResLock& answers, u32 maxCount, dtl::vector<dtl::string>& out) {
  if (!answers.IsValid()) return;
  const res::CResLock responses = answers.DictFind(HashStringNS("Responses"));
  for (u32 i = 0; i < responses.GetSize() && out.size() < maxCount; ++i) {
    const res::CResLock location = responses.Item(i).DictFind(HashStringNS("Location"));
    if (!location.IsValid() || location.GetType() != res::TYPE_STRING) continue;
    const StrData text = location.GetString();
    if (text.mStr && text.mLength) out.push_back(dtl::string(text.mStr, text.mLength));
  }
}

bool FindElementText(const CEditResRef& tree, const char* name, char* buffer, u32 size) {
  bool found = false;
  auto visit = [&](const CEditResRef& element) {
    found = ElementText(element, buffer, size);
    return false;
  };
  Walk(tree, name, visit, 0);
  return found;
}

void FindElements(const CEditResRef& tree, const char* name, dtl::vector<CEditResRef>& out) {
  auto visit = [&](const CEditResRef& element) {
    out.push_back(element);
    return true;
  };
  Walk(tree, name, visit, 0);
}

void ReadDeviceDescription(const CEditResRef& tree, u32 maxServices, TUPnPDescription& out) {
  out.mUrlBase[0] = 0;
  out.mServices.clear();
  FindElementText(tree, "URLBase", out.mUrlBase, sizeof(out.mUrlBase));
  char name[16];
  for (s32 k = -1; k < 20; ++k) {
    if (k < 0) std::snprintf(name, sizeof(name), "service");
    else std::snprintf(name, sizeof(name), "service_%d", k);
    dtl::vector<CEditResRef> found;
    FindElements(tree, name, found);
    for (const CEditResRef& element : found) {
      if (out.mServices.size() >= maxServices) return;
      TUPnPService service;
      if (!FindElementText(element, "serviceType", service.mServiceType, sizeof(service.mServiceType))) continue;
      if (std::strcmp(service.mServiceType, "urn:schemas-upnp-org:service:WANIPConnection:1") != 0 &&
          std::strcmp(service.mServiceType, "urn:schemas-upnp-org:service:WANPPPConnection:1") != 0)
        continue;
      FindElementText(element, "controlURL", service.mControlUrl, sizeof(service.mControlUrl));
      out.mServices.push_back(service);
    }
  }
}

void ReadSoapReply(const CEditResRef& tree, TUPnPReply& out) {
  out = TUPnPReply();
  char text[32];
  if (FindElementText(tree, "errorCode", text, sizeof(text))) out.mErrorCode = u16(ParseInt(text, -1));
  if (FindElementText(tree, "NewInternalPort", text, sizeof(text))) out.mInternalPort = ParseInt(text, -1);
  out.mHasClient = FindElementText(tree, "NewInternalClient", out.mInternalClient, sizeof(out.mInternalClient));
  FindElementText(tree, "NewConnectionStatus", out.mConnectionStatus, sizeof(out.mConnectionStatus));
}

}  // namespace qoz::qot

#include "Modules/Online/OnlineSupport.h"

#include <cmath>
#include <cstdio>

#include "gut/online/CRestProfileModule.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::game::online {

namespace {

template <class TCell>
bool ReadUnsignedOf(const TCell& cell, u32& out) {
  switch (cell.GetType()) {
    case res::TYPE_UINT:
      out = cell.AsUInt(0);
      return true;
    case res::TYPE_INT: {
      const s32 v = cell.AsInt(-1);
      if (v < 0) return false;
      out = u32(v);
      return true;
    }
    case res::TYPE_FLOAT: {
      const double v = double(cell.AsFloat(-1.0f));
      if (!std::isfinite(v) || v < 0.0 || v > 4294967295.0 || v != std::floor(v)) return false;
      out = u32(v);
      return true;
    }
    default:
      return false;
  }
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    const char c = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
    if (c != *prefix) return false;
  }
  return true;
}

}  // namespace

bool ReadUnsigned(const res::CEditResRef& cell, u32& out) { return !cell.IsEmpty() && ReadUnsignedOf(cell, out); }
bool ReadUnsigned(const resLock& cell, u32& out) { return cell.IsValid() && ReadUnsignedOf(cell, out); }

bool CheckServerUrl(const char* url, const char* what) {
  if (!url || !url[0]) return false;
  const bool secure = StartsWithNoCase(url, "https://");
  if (!secure && !StartsWithNoCase(url, "http://")) {
    std::printf("quillbrawler: the %s address \"%s\" is not an http or https URL: it is not used\n", what, url);
    return false;
  }
  if (!secure && IsPlainHttpToOtherHost(url)) {
    std::printf("quillbrawler: the %s address \"%s\" is plain HTTP to another machine: only https is used there\n",
                what, url);
    return false;
  }
  return true;
}

void AppendQueryValue(dtl::string& out, const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = text ? text : ""; *p; ++p) {
    const u8 c = u8(*p);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

bool IsUsableId(const char* id) {
  if (!id || !id[0]) return false;
  u32 n = 0;
  for (const char* p = id; *p; ++p)
    if (u8(*p) < 0x21 || u8(*p) > 0x7E || ++n > 128) return false;
  return true;
}

}  // namespace qoz::game::online

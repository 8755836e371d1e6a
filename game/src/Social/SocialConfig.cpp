#include "Social/SocialConfig.h"

#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::social::config {

resLock Dict(const resLock& parent, const char* key) {
  if (parent.GetType() != res::TYPE_DICT) return resLock();
  const resLock cell = parent.DictFind(key);
  return cell.GetType() == res::TYPE_DICT ? cell : resLock();
}

qot::HashStringNS ReadId(const resLock& cell, const qot::HashStringNS& def) {
  switch (cell.GetType()) {
    case res::TYPE_ID: {
      const qot::HashStringNS id = cell.AsId(def);
      return id.c_str() && sal::StrLen(id.c_str()) <= kMaxName ? id : def;
    }
    case res::TYPE_STRING: {
      const char* text = cell.AsString(nullptr);
      return text && sal::StrLen(text) <= kMaxName ? qot::HashStringNS(text) : def;
    }
    default:
      return def;
  }
}

bool ReadText(const resLock& cell, dtl::basic_string<char>& out) {
  const char* text = nullptr;
  if (cell.GetType() == res::TYPE_STRING) text = cell.AsString(nullptr);
  else if (cell.GetType() == res::TYPE_ID) text = cell.AsId(qot::HashStringNS()).c_str();
  if (!text || sal::StrLen(text) > kMaxText) return false;
  out = text;
  return true;
}

bool ReadUnsigned(const resLock& cell, u32& out) {
  if (cell.GetType() == res::TYPE_UINT || (cell.GetType() == res::TYPE_INT && cell.GetInt() >= 0)) {
    out = cell.GetUInt();
    return true;
  }
  return false;
}

u32 SecondsToMs(u32 seconds) { return seconds > 0xFFFFFFFFu / 1000u ? 0xFFFFFFFFu : seconds * 1000u; }

}  // namespace qoz::social::config

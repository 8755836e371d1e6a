#include "Social/SocialConfig.h"

#include "gut/PopupApi.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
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

s32 ReadPopUpTiming(const resLock& cell, s32 current) {
  const qot::HashStringNS when = ReadId(cell);
  if (when == qot::HashStringNS("WhenQueued")) return 1;
  if (when == qot::HashStringNS("WhenExecuted")) return 2;
  if (when == qot::HashStringNS("Never")) return 0;
  return current;
}

void OpenPopUp(const qot::HashStringNS& layout, bool& open) {
  if (open || layout.IsEmpty()) return;
  const qot::io::CFileId file(layout.c_str());
  if (!qot::io::FileExists(file)) return;
  gut::popups::OpenPopup(file);
  open = true;
}

void ClosePopUp(const qot::HashStringNS& layout, bool& open) {
  if (!open) return;
  gut::popups::ClosePopup(qot::io::CFileId(layout.c_str()));
  open = false;
}

dtl::basic_string<char> CutText(const char* text, u32 room) {
  const char* t = text ? text : "";
  u32 n = u32(sal::StrLen(t));
  if (n <= room) return dtl::basic_string<char>(t);
  n = room;
  while (n > 0 && (u8(t[n]) & 0xC0) == 0x80) --n;
  return dtl::basic_string<char>(t, n);
}

}  // namespace qoz::social::config

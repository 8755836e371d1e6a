// The device identity of the profile save: which install a save belongs to.
#include "gut/GuiServices.h"
#include "qot/hash/md5.h"
#include "sal/device.h"
#include "sal/net/socket.h"
#include "sal/crt.h"

namespace qoz::gui {
namespace {

// Digests are taken of this prefix and the id: the save never holds the raw id, and the digest
// matches nothing another program derives from the same id.
const char kScope[] = "quillbrawler.profile-save:";

void Hex(const u8* bytes, u32 n, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  for (u32 i = 0; i < n; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out[2 * n] = 0;
}

// The platform's id, else an install id made now from the system's random source and kept in the
// save folder, so every later run finds the same one. Null when none can be kept: a save stamped with
// an id that the next run cannot find again would be refused as another device's.
const char* InstallId() {
  const char* id = sal::GetUniqueId();
  if (id && id[0]) return id;
  u8 random[16];
  if (!sal::GetSecureRandom(random, sizeof random)) return nullptr;
  char text[2 * sizeof random + 1];
  Hex(random, sizeof random, text);
  if (!sal::SetUniqueId(text)) return nullptr;
  id = sal::GetUniqueId();
  return id && id[0] ? id : nullptr;
}

void Digest(const char* id, dtl::string& out) {
  dtl::string scoped(kScope);
  scoped += id;
  qot::THashValue<4> digest;
  qot::MD5::Digest(scoped.c_str(), scoped.size(), digest);
  u8 bytes[16];
  for (u32 i = 0; i < 16; ++i) bytes[i] = digest.Byte(i);
  char text[33];
  Hex(bytes, 16, text);
  out = text;
}

}  // namespace

bool CGameDataManager::GetDeviceId(dtl::string& out) {
  out.clear();
  const char* id = InstallId();
  if (!id) return false;
  Digest(id, out);
  return true;
}

bool CGameDataManager::IsThisDevice(const resLock& stored) {
  const qot::HashStringNS uniqueKey("uniqueid");
  const char* raw = sal::GetUniqueId();
  dtl::string digest;
  if (raw && raw[0]) Digest(raw, digest);
  // Older saves stored the raw id: it still identifies this device.
  auto same = [&](const char* text) {
    return text && text[0] && raw && raw[0] && (sal::StrCmp(text, digest.c_str()) == 0 || sal::StrCmp(text, raw) == 0);
  };
  if (stored.GetType() == res::TYPE_STRING) return same(stored.AsString(nullptr));
  if (stored.GetType() != res::TYPE_DICT || stored.GetSize() == 0) return false;
  // Weighted agreement: this device knows only its unique id, so a stored identity matches when
  // that id agrees and it holds at most three entries.
  u32 score = 0;
  for (u32 i = 0; i < stored.GetSize(); ++i) {
    const qot::HashStringNS key = stored.DictKey(i).AsId(qot::HashStringNS());
    if (key == uniqueKey && same(stored.DictVal(i).AsString(nullptr))) score += 3;
  }
  return score > 0 && score >= stored.GetSize();
}

}  // namespace qoz::gui

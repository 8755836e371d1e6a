// The device identity of the profile save: which device a save belongs to.
#include "gut/GuiServices.h"
#include "qot/hash/md5.h"
#include "sal/device.h"
#include "sal/crt.h"

namespace qoz::gui {
namespace {

// Builds of the game before this one stamped their saves with a digest of this prefix and the id
// rather than the id itself; such a save still belongs to the device whose id it digests.
const char kOlderScope[] = "quillbrawler.profile-save:";

void OlderDigest(const char* id, dtl::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  dtl::string scoped(kOlderScope);
  scoped += id;
  qot::THashValue<4> digest;
  qot::MD5::Digest(scoped.c_str(), scoped.size(), digest);
  char text[33];
  for (u32 i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[digest.Byte(i) >> 4];
    text[2 * i + 1] = kDigits[digest.Byte(i) & 15];
  }
  text[32] = 0;
  out = text;
}

}  // namespace

bool CGameDataManager::GetDeviceId(dtl::string& out) {
  // The device's stored unique id as it is; a device that has none yet has no identity (nothing is
  // made up here: an id that no later run could find again would tie the save to nobody).
  const char* id = sal::GetUniqueId();
  out = id ? id : "";
  return !out.empty();
}

bool CGameDataManager::IsThisDevice(const resLock& stored) {
  const qot::HashStringNS uniqueKey("uniqueid");
  const char* raw = sal::GetUniqueId();
  dtl::string older;
  if (raw && raw[0]) OlderDigest(raw, older);
  auto same = [&](const char* text) {
    return text && text[0] && raw && raw[0] && (sal::StrCmp(text, raw) == 0 || sal::StrCmp(text, older.c_str()) == 0);
  };
  if (stored.GetType() == res::TYPE_STRING) return same(stored.AsString(nullptr));
  if (stored.GetType() != res::TYPE_DICT || stored.GetSize() == 0) return false;
  // Weighted agreement: "uniqueid" weighs 3, "imei" 2, any other key 1; this device knows only its
  // unique id, so a stored identity matches when that id agrees and it holds at most three entries.
  u32 score = 0;
  for (u32 i = 0; i < stored.GetSize(); ++i) {
    const qot::HashStringNS key = stored.DictKey(i).AsId(qot::HashStringNS());
    if (key == uniqueKey && same(stored.DictVal(i).AsString(nullptr))) score += 3;
  }
  return score > 0 && score >= stored.GetSize();
}

}  // namespace qoz::gui

#include "Profile/CUserProfileProvider.h"

#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Data/GameTranslate.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

const qot::HashStringConst kLevel("lvl");
const qot::HashStringConst kCash("cash");
const qot::HashStringConst kGold("gold");
const qot::HashStringConst kExperience("xp");
const qot::HashStringConst kPlayerName("player_name");
const qot::HashStringConst kDate("date");

constexpr u32 kTextSize = 256;
constexpr const char* kDefaultDatePattern = "Y-M-D";
// Shared by every provider: a text answered lives until the next date asked.
char gDateText[kTextSize];

}  // namespace

CUserProfileProvider::CUserProfileProvider(const TKey& name) { Register(name, this); }

CUserProfileProvider::~CUserProfileProvider() { Unregister(this); }

void CUserProfileProvider::SetUserProfile(const CUserProfile* profile) {
  mProfile = profile;
  MarkChanged();
}

float CUserProfileProvider::GetValue(const TKey& key) {
  if (!mProfile) return 0.0f;
  const CPlayerProfile* active = mProfile->GetActivePlayerProfileConst();
  if (key == kLevel.Get()) {
    if (!active) return 1.0f;
    return float(CPlayerProgression::Get()->GetLevelForXP(ClampFloatToUInt(active->GetStat(STAT_EXPERIENCE_POINTS, 0.0f))));
  }
  if (key == kCash && active) {
    const CCoinWallets* wallets = active->GetGrindWallets();
    const u32 total = wallets ? wallets->GetTotal() : 0;
    return total != 0 ? float(total) : active->GetStat(STAT_GRIND_COINS, 0.0f);
  }
  // The conflict screen sets the two copies' experience side by side: the active player's, which no
  // user stat holds.
  if (key == kExperience.Get()) return active ? active->GetStat(STAT_EXPERIENCE_POINTS, 0.0f) : 0.0f;
  if (key == kGold.Get()) {
    const CCoinWallets* wallets = mProfile->GetCoinWallets();
    const u32 total = wallets ? wallets->GetTotal() : 0;
    return total != 0 ? float(total) : mProfile->GetUserStat(STAT_PREMIUM_COINS);
  }
  return mProfile->GetUserStat(GetStatId(key.c_str()));
}

float CUserProfileProvider::GetMaxValue(const TKey& key) {
  if (!mProfile) return 0.0f;
  if (key == kLevel.Get()) {
    const u32 level = u32(GetValue(key));
    const u32 count = CPlayerProgression::Get()->GetNumLevels();
    return float(level < count ? level + 1 : count);
  }
  char name[kTextSize];
  sal::SPrintf(name, s32(sizeof name), "%s_max", key.c_str());
  return GetValue(TKey(name));
}

const char* CUserProfileProvider::GetText(const TKey& key) {
  if (!mProfile) return key.c_str();
  if (key == kPlayerName.Get()) {
    const CPlayerProfile* active = mProfile->GetActivePlayerProfileConst();
    const char* alias = active ? active->GetAlias() : nullptr;
    return alias ? alias : "";
  }
  if (key != kDate.Get()) return key.c_str();
  const qot::TDateTime* date = mProfile->GetUploadDateTime();
  if (!date || (date->Year() == 0 && date->Month() == 0 && date->Day() == 0)) return "";
  const char* patternKey = "DATE_FORMAT_STRING";
  const char* pattern = TranslateGameText(patternKey);
  // Without a translation the key would be read as a pattern: its letters D and M become numbers.
  if (!pattern || sal::StrCmp(pattern, patternKey) == 0) pattern = kDefaultDatePattern;
  FormatDate(pattern, int(date->Year()), int(date->Month()), int(date->Day()), gDateText, kTextSize);
  return gDateText;
}

}  // namespace qoz::game

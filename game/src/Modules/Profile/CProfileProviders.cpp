#include "Modules/Profile/CProfileProviders.h"

#include <cmath>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "com/module/CCommunityModule.h"
#include "Profile/CSkill.h"
#include "gut/CGameDataQuery.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/CShopDesc.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TKey = gui::IInformationProvider::TKey;

const qot::HashStringConst kGrindCoins("grind_coins");
const qot::HashStringConst kPremiumCoins("premium_coins");
const qot::HashStringConst kNumNotifications("num_notifications");
const qot::HashStringConst kLevel("level");
const qot::HashStringConst kUsername("username");
const qot::HashStringConst kPlayerAlias("alias");
const qot::HashStringConst kMatchXP("Match_XP");
const qot::HashStringConst kMatchGrind("Match_Grind");
const qot::HashStringConst kMatchScore("Match_Score");
const qot::HashStringConst kIcon("icon");
const qot::HashStringConst kAmount("amount");

// The key that answers 1.0 for each row type; the gadget row has none.
const char* const kRowKeys[CPlayerEquipmentProvider::kRowTypes] = {
    nullptr, "grind_booster", "xp_booster", "powerup_health", "powerup_speed", "powerup_accuracy", "premium_booster"};

s32 QueryCoins(s32 type) {
  CChannel* application = ApplicationChannel();
  if (!application) return 0;
  TMsgQueryCoins query;
  query.mCoinType = type;
  application->SendMessage(query);
  return query.mBalance < 0 ? 0 : query.mBalance;
}

// A stat read as a whole number of a bounded size: whatever a damaged profile holds stays printable.
s32 WholeOf(float value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483647.0f) return -2147483647;
  return s32(value);
}

const CShopDesc* EquippedGadget(const CPlayerProfile* player) {
  const s32 id = player->GetEquippedItem(SLOT_TYPE_GADGET, 0, false);
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = id == -1 || !shop ? nullptr : shop->FindItemById(u32(id));
  const char* entity = item ? item->GetEntityTemplate() : nullptr;
  return entity && entity[0] ? item : nullptr;
}

// The signed-in local user of the first community; an empty handle without one.
comUser FirstCommunityUser() {
  const gut::CCommunityModule* community = script::FindPresent<gut::CCommunityModule>();
  return community && community->IsValidCommunity(0) ? community->GetLocalUser(0) : comUser();
}

}  // namespace

void FormatNumberLabel(const char* text, s32 number, char* out, u32 capacity) {
  const int numbers[1] = {number};
  FormatNumbersLabel(text, numbers, 1, out, capacity);
}

// ---- "PlayerProfile" ----

CPlayerProfileProvider::CPlayerProfileProvider() {
  Register(TKey("PlayerProfile"), this);
  if (CChannel* application = ApplicationChannel())
    mListening = application->RegisterCallback<TMsgStartMatch>(this, &CPlayerProfileProvider::OnStartMatch);
}

CPlayerProfileProvider::~CPlayerProfileProvider() {
  if (CChannel* application = mListening ? ApplicationChannel() : nullptr) application->RemoveAllCallbacks(this);
  Unregister(this);
}

void CPlayerProfileProvider::SetProfiles(CUserProfile* user, CPlayerProfile* player) {
  mUserProfile = user;
  mPlayerProfile = player;
  MarkChanged();
}

void CPlayerProfileProvider::OnStartMatch(const TMsgStartMatch* msg) {
  (void)msg;
  if (mPlayerProfile) mMatchStartXP = mPlayerProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f);
}

float CPlayerProfileProvider::GetValue(const TKey& key) {
  if (!mPlayerProfile) return 0.0f;
  if (key == kGrindCoins.Get()) return float(QueryCoins(COIN_TYPE_GRIND));
  if (key == kPremiumCoins.Get()) return float(QueryCoins(COIN_TYPE_PREMIUM));
  // The community module counts no notifications of its users: a signed-in user has none to show.
  if (key == kNumNotifications.Get()) return 0.0f;
  return mPlayerProfile->GetStat(GetStatId(key.c_str()), 0.0f);
}

float CPlayerProfileProvider::GetMaxValue(const TKey& key) {
  if (!mPlayerProfile) return 0.0f;
  if (key == kLevel.Get()) {
    const float next = mPlayerProfile->GetStat(STAT_LEVEL, 0.0f) + 1.0f;
    const float count = float(CPlayerProgression::Get()->GetNumLevels());
    return std::isfinite(next) && next < count ? next : count;
  }
  char name[256];
  sal::SPrintf(name, s32(sizeof name), "%s_max", key.c_str());
  return GetValue(TKey(name));
}

const char* CPlayerProfileProvider::GetText(const TKey& key) {
  if (!mPlayerProfile) return key.c_str();
  if (key == kMatchXP.Get()) {
    const float gained = mPlayerProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f) - mMatchStartXP;
    sal::SPrintf(mText, s32(sizeof mText), "+%d", WholeOf(gained));
    return mText;
  }
  if (key == kMatchGrind.Get() || key == kMatchScore.Get()) {
    const u32 stat = key == kMatchGrind.Get() ? STAT_MATCH_GRIND_COINS : STAT_MATCH_SCORE;
    sal::SPrintf(mText, s32(sizeof mText), "+%d", WholeOf(std::fabs(mPlayerProfile->GetStat(stat, 0.0f))));
    return mText;
  }
  if (key == kLevel.Get()) {
    const u32 xp = ClampFloatToUInt(mPlayerProfile->GetStat(STAT_EXPERIENCE_POINTS, 0.0f));
    sal::SPrintf(mText, s32(sizeof mText), "%s %u", TranslateGameText("level"),
                 CPlayerProgression::Get()->GetLevelForXP(xp));
    return mText;
  }
  if (key == kPlayerAlias.Get()) {
    const char* alias = mPlayerProfile->GetAlias();
    sal::SPrintf(mText, s32(sizeof mText), "%s", alias && alias[0] ? alias : TranslateGameText("PROFILE_NO_NAME"));
    return mText;
  }
  if (key == kUsername.Get()) {
    const comUser user = FirstCommunityUser();
    const qot::HashStringCS name = user.IsValid() ? user.GetName() : qot::HashStringCS();
    if (name.IsEmpty()) return key.c_str();
    sal::SPrintf(mText, s32(sizeof mText), "%s", name.c_str());
    return mText;
  }
  return key.c_str();
}

u32 CPlayerProfileProvider::GetChangeStamp() const {
  u64 stamp = mStamp;
  if (mUserProfile && mUserProfile->GetLastChangeTime() > stamp) stamp = mUserProfile->GetLastChangeTime();
  if (mPlayerProfile && mPlayerProfile->GetLastChangeTime() > stamp) stamp = mPlayerProfile->GetLastChangeTime();
  return u32(stamp);
}

// ---- "PlayerEquipmentProvider" ----

CPlayerEquipmentProvider::CPlayerEquipmentProvider() {
  for (s32& row : mRows) row = -1;
  Register(TKey("PlayerEquipmentProvider"), this);
}

CPlayerEquipmentProvider::~CPlayerEquipmentProvider() { Unregister(this); }

void CPlayerEquipmentProvider::SetProfiles(CUserProfile* user, CPlayerProfile* player) {
  mUserProfile = user;
  mPlayerProfile = player;
  MarkChanged();
}

void CPlayerEquipmentProvider::Rebuild() {
  for (s32& row : mRows) row = -1;
  mPowerupHealth = mPowerupAccuracy = mPowerupSpeed = 0.0f;
  if (!mUserProfile || !mPlayerProfile) return;
  mPlayerProfile->GetPowerupAmounts(&mPowerupHealth, &mPowerupAccuracy, &mPowerupSpeed);
  u32 n = 0;
  if (EquippedGadget(mPlayerProfile)) mRows[n++] = kRowGadget;
  if (mPlayerProfile->GetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f) > 0.0f) mRows[n++] = kRowGrindBooster;
  if (mPlayerProfile->GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f) > 0.0f) mRows[n++] = kRowXPBooster;
  if (mPowerupHealth > 0.0f) mRows[n++] = kRowPowerupHealth;
  if (mPowerupSpeed > 0.0f) mRows[n++] = kRowPowerupSpeed;
  if (mPowerupAccuracy > 0.0f) mRows[n++] = kRowPowerupAccuracy;
  if (mUserProfile->GetUserStat(STAT_PREMIUM_BOOSTER) != 0.0f) mRows[n++] = kRowPremiumBooster;
}

s32 CPlayerEquipmentProvider::GetCount() {
  Rebuild();
  s32 n = 0;
  while (n < s32(kRowTypes) && mRows[n] != -1) ++n;
  return n;
}

s32 CPlayerEquipmentProvider::GetRowType(s32 row) const { return row >= 0 && row < s32(kRowTypes) ? mRows[row] : -1; }

s32 CPlayerEquipmentProvider::SelectedType() const { return GetRowType(mSelected); }

float CPlayerEquipmentProvider::GetValue(const TKey& key) {
  const s32 type = SelectedType();
  const char* own = type < 0 ? nullptr : kRowKeys[type];
  return own && key == TKey(own) ? 1.0f : 0.0f;
}

const char* CPlayerEquipmentProvider::GetText(const TKey& key) {
  const s32 type = SelectedType();
  if (type < 0 || !mPlayerProfile || !mUserProfile) return key.c_str();
  if (key == kIcon.Get()) {
    const CShopDesc* gadget = type == kRowGadget ? EquippedGadget(mPlayerProfile) : nullptr;
    return gadget && gadget->GetIcon() ? gadget->GetIcon() : key.c_str();
  }
  if (key != kAmount.Get()) return key.c_str();
  float count = 0.0f;
  switch (type) {
    case kRowGadget: {
      const s32 id = mPlayerProfile->GetEquippedItem(SLOT_TYPE_GADGET, 0, false);
      count = id < 0 ? 0.0f : mPlayerProfile->GetItemCount(SLOT_TYPE_GADGET, u32(id));
      break;
    }
    case kRowGrindBooster: count = mPlayerProfile->GetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f); break;
    case kRowXPBooster: count = mPlayerProfile->GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f); break;
    case kRowPowerupHealth:
    case kRowPowerupSpeed:
    case kRowPowerupAccuracy: {
      const float amount = type == kRowPowerupHealth ? mPowerupHealth
                           : type == kRowPowerupSpeed ? mPowerupSpeed
                                                      : mPowerupAccuracy;
      sal::SPrintf(mText, s32(sizeof mText), "%d%%", WholeOf(amount));
      return mText;
    }
    default: return "";
  }
  if (count >= 100.0f) return "+99";
  sal::SPrintf(mText, s32(sizeof mText), "%d", WholeOf(count));
  return mText;
}

u32 CPlayerEquipmentProvider::GetChangeStamp() const {
  u64 stamp = mStamp;
  if (mPlayerProfile && mPlayerProfile->GetLastChangeTime() > stamp) stamp = mPlayerProfile->GetLastChangeTime();
  return u32(stamp);
}

// ---- "PlayerProfiles" ----

namespace {
const qot::HashStringConst kMerging("merging_online_profile");
const qot::HashStringConst kErrorCanContinue("error_can_continue");
const qot::HashStringConst kSkillsButton("SkillsButton");
const qot::HashStringConst kXPBooster("xp_booster");
const qot::HashStringConst kGrindBooster("grind_booster");
const qot::HashStringConst kLastXPBooster("last_match_xp_booster");
const qot::HashStringConst kLastGrindBooster("last_match_grind_booster");
const qot::HashStringConst kNewShopItems("New_Shop_Items");
const qot::HashStringConst kPremiumX2("premium_x2_booster");
const qot::HashStringConst kType("type");
const qot::HashStringConst kAlias("Alias");
const qot::HashStringConst kLockedLabel("SkillsButtonLockedLabel");
const qot::HashStringConst kOnlineStatus("online_status");
const qot::HashStringConst kPrimaryKeyToken("primary_key_token");
const qot::HashStringConst kUserId("user_id");
const qot::HashStringConst kProfileErrorText("profile_error_text");
const qot::HashStringConst kProfileFileNotice("profile_file_notice");

const char* ProfileErrorName(s32 error) {
  static const char* const kNames[] = {"none", "RegisterOnlineProfile", "GetOnlineProfile", "AddToken",
                                       "MergeProfiles", "InvalidMACAddress"};
  return error >= 0 && error < 6 ? kNames[error] : "UNKNOWN";
}
}  // namespace

CPlayerProfile* CPlayerProfilesProvider::Active() const { return mModule ? mModule->GetActivePlayerProfile() : nullptr; }

bool CPlayerProfilesProvider::GetBool(const gui::CGameDataQuery& query) {
  const TKey& key = query.mKey;
  const CUserProfile* user = mModule ? mModule->GetUserProfile() : nullptr;
  if (key == kPremiumX2.Get()) return user && user->GetUserStat(STAT_PREMIUM_BOOSTER) > 0.0f;
  if (key == kMerging.Get()) return mModule && mModule->GetOnlineData().mConflict == PROFILE_CONFLICT_MERGE;
  if (key == kErrorCanContinue.Get()) return !mModule || mModule->GetOnlineData().mError != PROFILE_ERROR_INVALID_MAC;
  const CPlayerProfile* player = Active();
  if (!player) return false;
  if (key == kSkillsButton.Get()) return player->HasSkillForLevel();
  if (key == kXPBooster.Get()) return player->GetStat(STAT_REMAINING_XP_BOOSTS, 0.0f) > 0.0f;
  if (key == kGrindBooster.Get()) return player->GetStat(STAT_REMAINING_GRIND_BOOSTS, 0.0f) > 0.0f;
  if (key == kLastXPBooster.Get()) return mModule->GetLastMatchXPBooster();
  if (key == kLastGrindBooster.Get()) return mModule->GetLastMatchGrindBooster();
  if (key == kNewShopItems.Get()) return player->HasNewItems();
  return false;
}

float CPlayerProfilesProvider::GetFloat(const gui::CGameDataQuery& query) {
  const CPlayerProfile* player = Active();
  return player ? player->GetStat(GetStatId(query.mKey.c_str()), 0.0f) : 0.0f;
}

void CPlayerProfilesProvider::SetFloat(const gui::CGameDataQuery& query, float value) {
  if (CPlayerProfile* player = Active()) player->SetStat(GetStatId(query.mKey.c_str()), value);
}

const char* CPlayerProfilesProvider::GetString(const gui::CGameDataQuery& query) {
  const TKey& key = query.mKey;
  if (mModule && key == kOnlineStatus.Get()) {
    const TOnlineProfileData& online = mModule->GetOnlineData();
    if (online.mStatus != ONLINE_PROFILE_STATUS_ERROR) return GetOnlineProfileStatusName(online.mStatus);
    sal::SPrintf(mText, s32(sizeof mText), "%s (%s)", GetOnlineProfileStatusName(online.mStatus),
                 ProfileErrorName(online.mError));
    return mText;
  }
  if (key == kPrimaryKeyToken.Get())
    return GetPrimaryTokenType() == TOKEN_TYPE_NONE ? key.c_str() : TokenTypeName(GetPrimaryTokenType());
  if (mModule && key == kUserId.Get()) return mModule->GetOnlineUserId().c_str();
  if (mModule && key == kProfileErrorText.Get() && mModule->GetOnlineData().mError == PROFILE_ERROR_INVALID_MAC)
    return "INVALID MAC ADDRESS";
  if (key == kProfileFileNotice.Get()) {
    switch (mModule ? mModule->GetFileNotice() : CProfilesGameModule::kFileNoticeNone) {
      case CProfilesGameModule::kFileNoticeBackupUsed:
        return TranslateGameText("PROFILE_FILE_BACKUP_USED");
      case CProfilesGameModule::kFileNoticeNotRead:
        return TranslateGameText("PROFILE_FILE_NOT_READ");
      case CProfilesGameModule::kFileNoticeNone:
        break;
    }
    return "";
  }
  const CPlayerProfile* player = Active();
  if (!player) return key.c_str();
  if (key == kType.Get()) return player->GetName() ? player->GetName() : "";
  if (key == kAlias.Get()) return player->GetAlias() ? player->GetAlias() : "";
  if (key == kIcon.Get()) return GetBodyTypeIcon(player->GetBodyType());
  if (key == kLockedLabel.Get()) {
    if (player->HasSkillForLevel()) return "";
    const CSkillRegistry* skills = CSkillRegistry::Get();
    const u32 level = skills ? skills->GetMinSkillLevel() : CSkillRegistry::kNoSkillLevel;
    char label[32];
    FormatNumberLabel(TranslateGameText("LVLDOTXX"), s32(level), label, sizeof label);
    sal::StrCopy(mText, s32(sizeof mText), label);
    return mText;
  }
  return key.c_str();
}

u32 CPlayerProfilesProvider::GetChangeStamp() {
  u64 stamp = mStamp;
  const u64 profile = mModule ? mModule->GetChangeStamp() : 0;
  if (profile > stamp) stamp = profile;
  return u32(stamp);
}

// ---- the program's report ----

namespace {

// Appends to the line, cut at its end.
void Append(dtl::string& line, const char* format, const char* key, const char* text) {
  char part[320];
  sal::SPrintf(part, s32(sizeof part), format, key, text);
  line.append(part);
}

void AppendNumber(dtl::string& line, const char* key, float value) {
  char number[48];
  sal::SPrintf(number, s32(sizeof number), "%g", double(value));
  Append(line, ", %s %s", key, number);
}

}  // namespace

void ReportProfileProviders(TProviderReportSink sink) {
  if (!sink) return;
  auto* player = static_cast<CPlayerProfileProvider*>(gui::IInformationProvider::Find(TKey("PlayerProfile")));
  if (player && player->GetPlayerProfile()) {
    dtl::string line("profile providers: PlayerProfile: level \"");
    line.append(player->GetText(TKey("level")));
    line.append("\"");
    for (const char* key : {"Match_XP", "Match_Grind", "Match_Score", "username"})
      Append(line, ", %s \"%s\"", key, player->GetText(TKey(key)));
    for (const char* key : {"grind_coins", "premium_coins", "experience_points", "num_notifications"})
      AppendNumber(line, key, player->GetValue(TKey(key)));
    AppendNumber(line, "level maximum", player->GetMaxValue(TKey("level")));
    sink(line.c_str(), false);
  } else {
    sink("profile providers: PlayerProfile: no active player", false);
  }
  gui::CGameDataManager* manager = GetGameDataManager();
  gui::IGameDataProvider* profiles = manager ? manager->FindProvider(qot::HashStringNS("PlayerProfiles")) : nullptr;
  if (profiles) {
    gui::CGameDataQuery query;
    query.mProvider = profiles;
    dtl::string line("profile providers: PlayerProfiles:");
    bool first = true;
    for (const char* key : {"type", "Alias", "SkillsButtonLockedLabel", "online_status"}) {
      query.mKey = qot::HashStringNS(key);
      Append(line, first ? " %s \"%s\"" : ", %s \"%s\"", key, query.GetString());
      first = false;
    }
    for (const char* key : {"xp_booster", "grind_booster", "premium_x2_booster", "SkillsButton"}) {
      query.mKey = qot::HashStringNS(key);
      Append(line, ", %s %s", key, query.GetBool() ? "true" : "false");
    }
    // The query was never bound through the manager: it is let go the same way.
    query.mProvider = nullptr;
    sink(line.c_str(), false);
  }
  auto* equipment =
      static_cast<CPlayerEquipmentProvider*>(gui::IInformationProvider::Find(TKey("PlayerEquipmentProvider")));
  if (equipment) {
    const s32 rows = equipment->GetCount();
    char head[64];
    sal::SPrintf(head, s32(sizeof head), "profile providers: PlayerEquipmentProvider: %d rows", int(rows));
    dtl::string line(head);
    const s32 selected = equipment->GetHighlightObject();
    for (s32 row = 0; row < rows; ++row) {
      equipment->SetHighlightObject(row);
      const s32 type = equipment->GetRowType(row);
      const char* name = type == CPlayerEquipmentProvider::kRowGadget ? "gadget"
                         : type > 0 && u32(type) < CPlayerEquipmentProvider::kRowTypes ? kRowKeys[type]
                                                                                       : "unknown";
      Append(line, "%s%s", row == 0 ? ": " : ", ", name);
      Append(line, "%s%s", " ", equipment->GetText(TKey("amount")));
    }
    equipment->SetHighlightObject(selected);
    sink(line.c_str(), false);
  }
}

}  // namespace qoz::game

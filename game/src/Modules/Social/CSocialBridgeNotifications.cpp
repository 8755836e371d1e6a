// The social bridge's local-notification scheduler: the templates of "LN.bin", the weighted pick of
// one eligible template when the application loses focus, its placeholders and its scheduling
// through the community manager.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "App/AppMessages.h"
#include "Modules/Engagement/CDailyRewardsModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Social/CSocialBridge.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Shop/CShopInventory.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CHelper.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::social {
namespace {

using game::CChannel;
using game::CChannelRegistry;
using game::COIN_TYPE_GRIND;
using game::COIN_TYPE_PREMIUM;

using TLocalNotifications = CSocialBridge::TLocalNotifications;
using TText = CSocialBridge::TText;

TLocalNotifications::TScheduleSink gSink = nullptr;
TLocalNotifications::TDraw gDraw = nullptr;

CGameModuleManager* Modules() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

game::CPlayerProfile* ActivePlayer() {
  game::CProfilesGameModule* profiles = game::CProfilesGameModule::GetInstance();
  return profiles ? profiles->GetActivePlayerProfile() : nullptr;
}

// The key's translation; a key written as a string is the same key, and without a translation its
// own text is shown as written (an id keeps only its interned spelling).
const char* Translate(const resLock& key) {
  if (key.GetType() != res::TYPE_STRING) return CHelper::GetInstance()->Translate(key.AsId(qot::HashStringNS()));
  const char* text = key.AsString("");
  const qot::HashStringNS id(text);
  const char* translated = CHelper::GetInstance()->Translate(id);
  return translated && id.c_str() && sal::StrCmp(translated, id.c_str()) != 0 ? translated : text;
}

bool ReadUnsigned(const resLock& cell, u32& out) {
  if (cell.GetType() != res::TYPE_UINT) return false;
  out = cell.GetUInt();
  return true;
}

// A float of the document, or a whole number read as one; false for anything else or a value that is
// not finite.
bool ReadFloat(const resLock& cell, float& out) {
  float value = 0.0f;
  switch (cell.GetType()) {
    case res::TYPE_FLOAT: value = cell.GetFloat(); break;
    case res::TYPE_UINT: value = float(cell.GetUInt()); break;
    case res::TYPE_INT: value = float(cell.GetInt()); break;
    default: return false;
  }
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

// Replaces the first occurrence of the format ("%s" or "%d") in the text with the value; nothing when
// the text has none or the result would not fit.
void ReplaceFirst(char* text, u32 size, const char* format, const char* value) {
  char* at = const_cast<char*>(sal::StrStr(text, format));
  if (!at) return;
  char scratch[TLocalNotifications::kBufferSize];
  *at = '\0';
  const s32 written = sal::SPrintf(scratch, s32(sizeof(scratch)), "%s%s%s", text, value, at + 2);
  *at = format[0];
  if (written < 0) return;
  sal::SPrintf(text, s32(size), "%s", scratch);
}

u32 ExperienceOf(const game::CPlayerProfile& profile) {
  const float xp = profile.GetStat(game::STAT_EXPERIENCE_POINTS, 0.0f);
  return xp > 0.0f ? (xp < 4294967040.0f ? u32(xp) : 4294967040u) : 0u;
}

// The weapon's name as the player reads it.
const char* WeaponName(s32 id) {
  const game::CShopInventory* shop = game::CShopInventory::Get();
  const game::CShopDesc* item = shop ? shop->FindItemById(u32(id)) : nullptr;
  if (!item) return nullptr;
  const char* display = item->GetDisplayName();
  if (display && *display) return CHelper::GetInstance()->Translate(qot::HashStringNS(display));
  return item->GetName();
}

void Schedule(const TLocalNotifications::TLN& alert, u32 days, u32 hours) {
  const TText text = alert.FilledText();
  TLocalNotifications::ScheduleNotification(alert.mTitle.c_str(), text.c_str(), alert.mButton.c_str(), days, hours);
}

void ScheduleMinutes(const TLocalNotifications::TLN& alert, u32 minutes, bool filled) {
  const TText text = filled ? alert.FilledText() : alert.mText;
  TLocalNotifications::ScheduleNotification(alert.mTitle.c_str(), text.c_str(), alert.mButton.c_str(), minutes);
}

CDailyRewardsModule* DailyRewards() {
  CGameModuleManager* modules = Modules();
  return modules ? modules->FindModule<CDailyRewardsModule>() : nullptr;
}

}  // namespace

void TLocalNotifications::SetScheduleSink(TScheduleSink sink) { gSink = sink; }
void TLocalNotifications::SetDraw(TDraw draw) { gDraw = draw; }

TLocalNotifications::~TLocalNotifications() {
  for (TLN* alert : mAlerts) cfg::DestroyObject(0, alert);
  mAlerts.clear();
}

// ---- reading "LN.bin" ----

void TLocalNotifications::Init() {
  res::CRes document;
  CGameApp* app = CGameApp::GetInstance();
  if (!CHelper::LoadResFile(resFileId("data/qzb/LN.bin"), document) || !app || !app->GetService<CTranslate>()) {
    std::fprintf(stderr, "local-notification scheduler: no \"data/qzb/LN.bin\" or no translations: no reminders\n");
    return;
  }
  Load(resLock(&document));
  std::fprintf(stderr, "local-notification scheduler: %u templates%s\n", mAlerts.size(),
               mDevelopMode ? " (develop mode)" : "");
}

bool TLocalNotifications::ParseParams(const resLock& cell, dtl::svector<TText>& out) {
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetElemSize() != 0) return false;
  const u32 count = cell.GetSize();
  for (u32 i = 0; i < count && out.size() < kMaxParams; ++i) {
    const resLock item = cell.Item(i);
    const char* text = item.GetType() == res::TYPE_STRING ? item.AsString("")
                       : item.GetType() == res::TYPE_ID ? item.AsId(qot::HashStringNS()).c_str()
                                                        : nullptr;
    if (text) out.push_back(TText(text, sal::StrLen(text) > kMaxText ? kMaxText : sal::StrLen(text)));
  }
  return true;
}

template <class K>
K* TLocalNotifications::QueueType(const char* title, const char* text, const char* button,
                                  const dtl::svector<TText>& params, float weight) {
  K* alert = cfg::CreateObject<K>(0);
  if (!alert) return nullptr;
  alert->mTitle = title ? title : "";
  const u32 length = text ? sal::StrLen(text) : 0;
  alert->mText = TText(text ? text : "", length > kMaxText ? kMaxText : length);
  alert->mButton = button ? button : "";
  alert->mParams = params;
  alert->mWeight = weight;
  mAlerts.push_back(alert);
  return alert;
}

void TLocalNotifications::Load(const resLock& root) {
  if (root.GetType() != res::TYPE_DICT) return;
  const resLock config = root.DictFind("Config");
  if (config.GetType() == res::TYPE_DICT) {
    u32 develop = 0, minutes = 0;
    if (ReadUnsigned(config.DictFind("DevelopMode"), develop) &&
        ReadUnsigned(config.DictFind("LaunchActionsAfterMinutes"), minutes)) {
      mDevelopMode = develop == 1;
      mLaunchAfterMinutes = minutes;
    }
  }
  const resLock alerts = root.DictFind("Alerts");
  if (alerts.GetType() != res::TYPE_ARRAY || alerts.GetElemSize() != 0) return;
  const u32 count = alerts.GetSize();
  for (u32 i = 0; i < count && mAlerts.size() < kMaxAlerts; ++i) {
    const resLock alert = alerts.Item(i);
    if (alert.GetType() != res::TYPE_DICT) continue;
    const resLock type = alert.DictFind("Type"), title = alert.DictFind("Title"), text = alert.DictFind("Text"),
                  button = alert.DictFind("Button"), weightCell = alert.DictFind("Weight");
    if (!type.IsValid() || !title.IsValid() || !text.IsValid() || !button.IsValid() || !weightCell.IsValid()) continue;
    dtl::svector<TText> params;
    ParseParams(alert.DictFind("Params"), params);
    float weight = 0.0f;
    if (!ReadFloat(weightCell, weight)) weight = 0.0f;
    const char* kind = type.GetType() == res::TYPE_STRING ? type.AsString("") : type.AsId(qot::HashStringNS()).c_str();
    if (!kind) continue;
    const resLock settings = alert.DictFind("Config");
    if (sal::StrICmp(kind, "GoldDailyReward") == 0 || sal::StrICmp(kind, "CashDailyReward") == 0) {
      const bool gold = sal::StrICmp(kind, "GoldDailyReward") == 0;
      TLN* made = gold ? static_cast<TLN*>(QueueType<TLN_GoldDailyReward>(Translate(title), Translate(text),
                                                                           Translate(button), params, weight))
                       : static_cast<TLN*>(QueueType<TLN_CashDailyReward>(Translate(title), Translate(text),
                                                                           Translate(button), params, weight));
      if (made) made->mKind = gold ? kGoldDailyReward : kCashDailyReward;
    } else if (sal::StrICmp(kind, "GoldWeapon") == 0 || sal::StrICmp(kind, "CashWeapon") == 0 ||
               sal::StrICmp(kind, "Level") == 0) {
      const bool gold = sal::StrICmp(kind, "GoldWeapon") == 0, cash = sal::StrICmp(kind, "CashWeapon") == 0;
      const char* percentKey = gold   ? "Percentage_GoldToBuyNextWeapon"
                               : cash ? "Percentage_MoneyToBuyNextWeapon"
                                      : "Percentage_XPToNextLevel";
      float percentage = 0.0f;
      u32 minimum = 0, maximum = 0;
      if (settings.GetType() != res::TYPE_DICT || settings.DictFind(percentKey).GetType() != res::TYPE_FLOAT ||
          !ReadFloat(settings.DictFind(percentKey), percentage) ||
          !ReadUnsigned(settings.DictFind("MinHoursToLaunch"), minimum) ||
          !ReadUnsigned(settings.DictFind("MaxHoursToLaunch"), maximum))
        continue;
      if (!(percentage >= 0.0f && percentage <= 100.0f) || !(minimum < maximum)) continue;
      TLN_Window* made = nullptr;
      if (gold) made = QueueType<TLN_GoldWeapon>(Translate(title), Translate(text), Translate(button), params, weight);
      else if (cash) made = QueueType<TLN_CashWeapon>(Translate(title), Translate(text), Translate(button), params, weight);
      else made = QueueType<TLN_Level>(Translate(title), Translate(text), Translate(button), params, weight);
      if (!made) continue;
      made->mKind = gold ? kGoldWeapon : cash ? kCashWeapon : kLevel;
      made->mPercentage = percentage;
      made->mMinHours = minimum;
      made->mMaxHours = maximum;
    } else if (sal::StrICmp(kind, "Time") == 0) {
      u32 hours = 0;
      if (settings.GetType() != res::TYPE_DICT || !ReadUnsigned(settings.DictFind("HoursWithoutPlaying"), hours)) continue;
      TLN_Time* made = QueueType<TLN_Time>(Translate(title), Translate(text), Translate(button), params, weight);
      if (!made) continue;
      made->mKind = kTime;
      made->mHoursWithoutPlaying = hours;
    }
  }
}

// ---- launching ----

bool TLocalNotifications::LaunchAlert() {
  if (mDevelopMode) {
    for (TLN* alert : mAlerts) alert->ScheduleAfterMinutes(mLaunchAfterMinutes);
    return true;
  }
  game::CWeightedProbability<TLN*> pick(nullptr);
  for (TLN* alert : mAlerts)
    if (alert->mWeight > 0.0f && alert->IsEligible()) pick.AddWeightedValue(alert, alert->mWeight);
  if (pick.IsEmpty()) return false;
  const float r = gDraw ? gDraw() : game::RandomUnit();
  TLN* chosen = pick.Pick(r * pick.GetTotalWeight());
  if (!chosen) return false;
  chosen->Schedule();
  return true;
}

u32 TLocalNotifications::WindowDelay(u32 minHours, u32 maxHours, u32 draw) {
  return maxHours > minHours ? minHours + draw % (maxHours - minHours) : minHours;
}

// ---- the kinds ----

bool TLocalNotifications::TLN_Window::IsEligible() const {
  if (mKind == kLevel) return IsPlayerCloseToNextLevel(mPercentage);
  return GetNextElegibleWeapon(mPercentage, mKind == kGoldWeapon ? COIN_TYPE_PREMIUM : COIN_TYPE_GRIND) != -1;
}

void TLocalNotifications::TLN_Window::Schedule() {
  const u32 delay = WindowDelay(mMinHours, mMaxHours, u32(std::rand()));
  ::qoz::social::Schedule(*this, delay / 24, delay % 24);
}

void TLocalNotifications::TLN_Window::ScheduleAfterMinutes(u32 minutes) { ScheduleMinutes(*this, minutes, true); }

void TLocalNotifications::TLN_Time::Schedule() {
  ScheduleNotification(mTitle.c_str(), mText.c_str(), mButton.c_str(), mHoursWithoutPlaying / 24,
                       mHoursWithoutPlaying % 24);
}

void TLocalNotifications::TLN_Time::ScheduleAfterMinutes(u32 minutes) { ScheduleMinutes(*this, minutes, false); }

bool TLocalNotifications::TLN_DailyReward::IsEligible() const {
  const CDailyRewardsModule* rewards = DailyRewards();
  if (!rewards || rewards->GetHoursToNextReward() == -1) return false;
  const s32 index = GetDailyRewardDay();
  if (index == -1) return false;
  return mKind == kGoldDailyReward ? index == 4 : index != 4;
}

void TLocalNotifications::TLN_DailyReward::Schedule() {
  const CDailyRewardsModule* rewards = DailyRewards();
  if (!rewards) return;
  const s32 hours = rewards->GetHoursToNextReward();
  if (hours < 0 || GetDailyRewardDay() == -1) return;
  ScheduleNotification(mTitle.c_str(), mText.c_str(), mButton.c_str(), u32(hours) / 24, u32(hours) % 24);
}

void TLocalNotifications::TLN_DailyReward::ScheduleAfterMinutes(u32 minutes) { ScheduleMinutes(*this, minutes, false); }

// ---- placeholders ----

void TLocalNotifications::TLN::ParseParams(char* buffer, u32 size) const {
  if (!buffer || size == 0) return;
  char text[kBufferSize];
  sal::SPrintf(text, s32(sizeof(text)), "%s", buffer);
  for (const TText& name : mParams) {
    char value[kBufferSize];
    const char* format = nullptr;
    if (mKind == kCashWeapon || mKind == kGoldWeapon) {
      const bool gold = mKind == kGoldWeapon;
      if (sal::StrICmp(name.c_str(), gold ? "NEXT_GOLD_WEAPON_NAME" : "NEXT_CASH_WEAPON_NAME") != 0) continue;
      const s32 weapon = GetNextElegibleWeapon(static_cast<const TLN_Window*>(this)->mPercentage,
                                               gold ? COIN_TYPE_PREMIUM : COIN_TYPE_GRIND);
      const char* weaponName = weapon != -1 ? WeaponName(weapon) : nullptr;
      if (!weaponName) continue;
      sal::SPrintf(value, s32(sizeof(value)), "%s", weaponName);
      format = "%s";
    } else {
      if (sal::StrICmp(name.c_str(), "NEXT_LEVEL") != 0) continue;
      const game::CPlayerProfile* player = ActivePlayer();
      const game::CPlayerProgression* progression = game::CPlayerProgression::Get();
      if (!player || !progression) continue;
      const u32 level = progression->GetLevelForXP(ExperienceOf(*player));
      sal::SPrintf(value, s32(sizeof(value)), "%u", level + 1);
      format = "%d";
    }
    ReplaceFirst(text, sizeof(text), format, value);
  }
  for (u32 i = 0; i < size; ++i) buffer[i] = '\0';
  sal::SPrintf(buffer, s32(size), "%s", text);
}

TText TLocalNotifications::TLN::FilledText() const {
  char buffer[kBufferSize];
  sal::SPrintf(buffer, s32(sizeof(buffer)), "%s", mText.c_str());
  ParseParams(buffer, sizeof(buffer));
  return TText(buffer);
}

// ---- the player's state ----

s32 TLocalNotifications::GetNextElegibleWeapon(float percentage, s32 coinType) {
  game::CPlayerProfile* player = ActivePlayer();
  const game::CShopInventory* shop = game::CShopInventory::Get();
  if (!player || !shop) return -1;
  game::CShopInventory::TIdList ids;
  shop->GetItemsOfSlot(-1, 0, &ids, true, -1, -1, false, false, nullptr);
  game::TMsgQueryCoins query;
  query.mCoinType = coinType;
  CChannel* application = CChannelRegistry::Get() ? CChannelRegistry::Get()->FindChannel("Application") : nullptr;
  float balance = 0.0f;
  if (application) {
    application->SendMessage(query);
    balance = query.mBalance > 0 ? float(query.mBalance) : 0.0f;
  }
  s32 result = -1;
  for (u32 id : ids) {
    const game::CShopDesc* item = shop->FindItemById(id);
    if (!item || s32(item->GetCoin()) != coinType) continue;
    if (!player->IsItemAvailable(0, id)) continue;
    const s32 price = item->GetPrice();
    const float cost = percentage * 0.01f * float(price > 0 ? u32(price) : 0u);
    if (!(balance >= cost)) continue;
    if (player->GetItemCount(0, id) != 0.0f) continue;
    result = s32(id);
  }
  return result;
}

bool TLocalNotifications::IsPlayerCloseToNextLevel(float percentage) {
  const game::CPlayerProfile* player = ActivePlayer();
  const game::CPlayerProgression* progression = game::CPlayerProgression::Get();
  return player && progression && IsCloseToNextLevel(*progression, ExperienceOf(*player), percentage);
}

bool TLocalNotifications::IsCloseToNextLevel(const game::CPlayerProgression& progression, u32 xp, float percentage) {
  if (progression.GetNumLevels() == 0) return false;
  const game::CPlayerProgression* levels = &progression;
  const u32 level = levels->GetLevelForXP(xp);
  // At the last level there is no next level to name: the reminder would promise one that does not
  // exist.
  if (level >= levels->GetNumLevels()) return false;
  const float start = float(levels->GetXPForLevel(level));
  const float next = float(levels->GetXPForLevel(level + 1));
  if (!(next > start)) return false;
  return (float(xp) - start) / (next - start) > 1.0f - percentage * 0.01f;
}

// ---- scheduling ----

void TLocalNotifications::ScheduleNotification(const char* title, const char* text, const char* button, u32 minutes) {
  if (gSink) {
    gSink(title, text, button, 0, 0, minutes);
    return;
  }
  CGameModuleManager* modules = Modules();
  CCommunityManagerModule* community = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  if (!community) return;
  const char* texts[5] = {title, text, button, "", ""};
  const s32 date[6] = {0, 0, 0, 0, s32(minutes), 0};
  std::printf("local-notification scheduler: \"%s\" \"%s\" in %u minutes\n", title, text, minutes);
  std::fflush(stdout);
  community->ScheduleLocalNotification(title, texts, 1, date, nullptr, nullptr);
}

void TLocalNotifications::ScheduleNotification(const char* title, const char* text, const char* button, u32 days,
                                               u32 hours) {
  if (gSink) {
    gSink(title, text, button, days, hours, 0);
    return;
  }
  CGameModuleManager* modules = Modules();
  CCommunityManagerModule* community = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  if (!community) return;
  const char* texts[5] = {title, text, button, "", ""};
  const s32 date[6] = {0, 0, s32(days), s32(hours), 0, 0};
  std::printf("local-notification scheduler: \"%s\" \"%s\" in %u days %u hours\n", title, text, days, hours);
  std::fflush(stdout);
  community->ScheduleLocalNotification(title, texts, 1, date, nullptr, nullptr);
}

}  // namespace qoz::social

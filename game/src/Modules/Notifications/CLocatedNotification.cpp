#include "Modules/Notifications/CLocatedNotification.h"

#include <cmath>

#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "App/CTarvockGameApp.h"
#include "Data/StatIds.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Game/OnlineMessages.h"
#include "GuiControls/CPopUpModule.h"
#include "GuiControls/GuiControlMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "gut/CSettings.h"
#include "res/CEditResRef.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

u32 GameReferenceTime() {
  TMsgQueryRefTime query;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(query);
  return query.mAnswered ? query.mTime : 0u;
}

u32 GameLaunches() {
  CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  CSettings* settings = app ? app->GetGlobalSettings() : nullptr;
  const s32 launches = settings ? settings->GetInt(NS("launch_count")) : 0;
  return launches > 0 ? u32(launches) : 0u;
}

CLocatedNotificationCondition::TSources gSources;

u32 ReferenceTime() { return gSources.mReferenceTime ? gSources.mReferenceTime() : GameReferenceTime(); }
u32 Launches() { return gSources.mLaunches ? gSources.mLaunches() : GameLaunches(); }

const char* Text(const resLock& lock) { return NotificationDocumentText(lock); }

bool IsNumber(const resLock& lock) {
  const u32 type = lock.GetType();
  return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT;
}

// A finite float of the document, else the default.
float Float(const resLock& lock, float def) {
  if (!IsNumber(lock)) return def;
  const float value = lock.AsFloat(def);
  return std::isfinite(value) ? value : def;
}

u32 Unsigned(const resLock& lock, u32 def) {
  if (!IsNumber(lock)) return def;
  if (lock.GetType() == res::TYPE_FLOAT) {
    const float value = lock.GetFloat();
    return std::isfinite(value) && value >= 0.0f ? (value >= 4294967295.0f ? 0xFFFFFFFFu : u32(value)) : def;
  }
  if (lock.GetType() == res::TYPE_INT) return lock.GetInt() < 0 ? def : u32(lock.GetInt());
  return lock.GetUInt();
}

void SetTextProperty(CPropTable& table, const NS& name, const char* text) {
  table.Add<qot::HashStringCS>(name, qot::HashStringCS(text));
}

}  // namespace

void CLocatedNotificationCondition::SetSources(const TSources& sources) { gSources = sources; }

// ---- the conditions ----

bool CLocatedNotificationConditionTime::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  mIntervalHours = Unsigned(definition.DictFind("time_interval"), 0);
  return true;
}

bool CLocatedNotificationConditionTime::IsMet() {
  const u32 now = ReferenceTime();
  // Computed in 64 bits: a large interval never wraps into an early showing.
  return now != 0 && u64(now) >= u64(mLastDisplayTime) + u64(mIntervalHours) * 3600u;
}

void CLocatedNotificationConditionTime::OnShown() {
  if (const u32 now = ReferenceTime()) mLastDisplayTime = now;
}

bool CLocatedNotificationConditionTime::LoadState(const resLock& state) {
  mLastDisplayTime = Unsigned(state.DictFind("last_display_time"), mLastDisplayTime);
  return true;
}

bool CLocatedNotificationConditionTime::SaveState(res::CEditResRef& state) {
  state.AddPair(NS("last_display_time"), mLastDisplayTime);
  return true;
}

bool CLocatedNotificationConditionCount::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  static const char* const kKeys[] = {"max_count", "delay_count", "launch_count"};
  for (s32 mode = 0; mode < 3; ++mode) {
    const resLock limit = definition.DictFind(kKeys[mode]);
    if (!IsNumber(limit)) continue;
    mMode = mode;
    mLimit = Unsigned(limit, 0);
    break;
  }
  if (mMode < 0) return false;
  mCount = Unsigned(definition.DictFind("initial_value"), 0);
  return true;
}

bool CLocatedNotificationConditionCount::IsMet() {
  switch (mMode) {
    case 0: return mCount < mLimit;
    case 1:
      if (mCount < mLimit) ++mCount;
      return mCount >= mLimit;
    case 2: {
      const u32 launches = Launches();
      return launches >= mCount && launches - mCount >= mLimit;
    }
    default: return false;
  }
}

void CLocatedNotificationConditionCount::OnShown() {
  switch (mMode) {
    case 0:
      if (mCount != 0xFFFFFFFFu) ++mCount;
      break;
    case 1: mCount = 0; break;
    case 2: mCount = Launches(); break;
    default: break;
  }
}

bool CLocatedNotificationConditionCount::LoadState(const resLock& state) {
  mCount = Unsigned(state.DictFind("count"), mCount);
  return true;
}

bool CLocatedNotificationConditionCount::SaveState(res::CEditResRef& state) {
  state.AddPair(NS("count"), mCount);
  return true;
}

bool CLocatedNotificationConditionGameVersion::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  const char* version = Text(definition.DictFind("version"));
  if (!version || !version[0] || sal::StrLen(version) > CLocatedNotification::kMaxTextBytes) return false;
  mVersion = version;
  return true;
}

bool CLocatedNotificationConditionGameVersion::IsMet() {
  const char* version = GetBundleShortVersion();
  return version && sal::StrICmp(version, mVersion.c_str(), -1) == 0;
}

bool CLocatedNotificationConditionInventory::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  const char* item = Text(definition.DictFind("item"));
  if (!item || !item[0]) return false;
  mItem = NS(item);
  const resLock hasIt = definition.DictFind("has_it");
  mExpected = IsNumber(hasIt) && hasIt.AsBool(false);
  return true;
}

bool CLocatedNotificationConditionInventory::IsMet() {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const CShopDesc* item = shop ? shop->FindItemByName(mItem.c_str()) : nullptr;
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  const CPlayerProfile* player = profiles ? profiles->GetActivePlayerProfile() : nullptr;
  if (!item || !player) return false;
  return player->IsItemOwned(item->GetSlot(), item->GetId()) == mExpected;
}

bool CLocatedNotificationConditionVariable::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  const char* variable = Text(definition.DictFind("name"));
  if (!variable || !variable[0]) return false;
  mVariable = NS(variable);
  mValue = Float(definition.DictFind("value"), 0.0f);
  return true;
}

bool CLocatedNotificationConditionVariable::IsMet() {
  CTarvockGameApp* app = CTarvockGameApp::GetInstance();
  CVariables* variables = app ? app->GetVariables() : nullptr;
  return variables && variables->GetFloat(mVariable) == mValue;
}

s32 CLocatedNotificationConditionStatValue::ComparisonFromName(const char* name) {
  static const char* const kNames[] = {"eq", "not", "gt", "gteq", "lt", "lteq"};
  for (s32 i = 0; i < 6; ++i)
    if (name && sal::StrICmp(name, kNames[i], -1) == 0) return i;
  return -1;
}

bool CLocatedNotificationConditionStatValue::Compare(s32 comparison, float stat, float value) {
  switch (comparison) {
    case kEq: return stat == value;
    case kNot: return stat != value;
    case kGt: return stat > value;
    case kGtEq: return stat >= value;
    case kLt: return stat < value;
    case kLtEq: return stat <= value;
    default: return false;
  }
}

bool CLocatedNotificationConditionStatValue::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  const char* stat = Text(definition.DictFind("user_stat"));
  mSource = stat ? 0 : -1;
  if (!stat) {
    stat = Text(definition.DictFind("player_stat"));
    mSource = stat ? 1 : -1;
  }
  if (!stat) return false;
  // Only a stat the game knows: a name from outside never grows the stat registry.
  const u32 id = FindStatId(stat);
  if (id == kInvalidStatId) return false;
  mStatId = s32(id);
  const resLock value = definition.DictFind("value");
  if (value.GetType() == res::TYPE_ARRAY && value.GetElemSize() == 0) {
    if (value.GetSize() != 2) return false;
    mComparison = ComparisonFromName(Text(value.Item(0u)));
    if (mComparison < 0 || !IsNumber(value.Item(1u))) return false;
    mValue = Float(value.Item(1u), 0.0f);
  } else {
    mComparison = kEq;
    mValue = Float(value, 0.0f);
  }
  return true;
}

bool CLocatedNotificationConditionStatValue::IsMet() {
  CProfilesGameModule* profiles = CProfilesGameModule::GetInstance();
  if (!profiles || mStatId < 0) return false;
  float stat = 0.0f;
  if (mSource == 0) {
    const CUserProfile* user = profiles->GetUserProfile();
    if (!user) return false;
    stat = user->GetUserStat(u32(mStatId));
  } else {
    const CPlayerProfile* player = profiles->GetActivePlayerProfile();
    if (!player) return false;
    stat = player->GetStat(u32(mStatId), 0.0f);
  }
  return Compare(mComparison, stat, mValue);
}

CLocatedNotificationConditionCoinGained::CLocatedNotificationConditionCoinGained() {
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgAddCoins>(this, &CLocatedNotificationConditionCoinGained::OnAddCoins);
}

CLocatedNotificationConditionCoinGained::~CLocatedNotificationConditionCoinGained() {
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
}

bool CLocatedNotificationConditionCoinGained::Init(const NS& name, const resLock& definition) {
  if (!CLocatedNotificationCondition::Init(name, definition)) return false;
  mCoinType = s32(CoinTypeFromName(Text(definition.DictFind("coin"))));
  const resLock sources = definition.DictFind("sources");
  if (sources.GetType() == res::TYPE_ARRAY && sources.GetElemSize() == 0) {
    const u32 count = sources.GetSize() < kCoinSourceCount * 4 ? sources.GetSize() : kCoinSourceCount * 4;
    for (u32 i = 0; i < count; ++i) {
      const s32 source = s32(CoinSourceFromName(Text(sources.Item(i))));
      if (source >= 0 && mSources.size() < kCoinSourceCount) mSources.push_back(source);
    }
  }
  return mCoinType >= 0 && !mSources.empty();
}

void CLocatedNotificationConditionCoinGained::OnAddCoins(const TMsgAddCoins* msg) {
  if (mGained || !msg || msg->mCoinType != mCoinType) return;
  for (s32 source : mSources)
    if (source == msg->mSource) mGained = true;
}

CLocatedNotificationCondition* CLocatedNotificationCondition::Create(const NS& name, const resLock& definition) {
  const char* type = Text(definition.DictFind("type"));
  if (!type) return nullptr;
  CLocatedNotificationCondition* condition = nullptr;
  if (sal::StrICmp(type, "time", -1) == 0) condition = new CLocatedNotificationConditionTime;
  else if (sal::StrICmp(type, "count", -1) == 0) condition = new CLocatedNotificationConditionCount;
  else if (sal::StrICmp(type, "game_version", -1) == 0) condition = new CLocatedNotificationConditionGameVersion;
  else if (sal::StrICmp(type, "inventory", -1) == 0) condition = new CLocatedNotificationConditionInventory;
  else if (sal::StrICmp(type, "variable", -1) == 0) condition = new CLocatedNotificationConditionVariable;
  else if (sal::StrICmp(type, "stat_value", -1) == 0) condition = new CLocatedNotificationConditionStatValue;
  else if (sal::StrICmp(type, "coin_gained", -1) == 0) condition = new CLocatedNotificationConditionCoinGained;
  if (condition && !condition->Init(name, definition)) {
    delete condition;
    condition = nullptr;
  }
  return condition;
}

// ---- outside names ----

const char* NotificationDocumentText(const resLock& lock) {
  if (!lock.IsValid()) return nullptr;
  if (lock.GetType() == res::TYPE_STRING) return lock.GetString();
  if (lock.GetType() == res::TYPE_ID) return lock.GetId().c_str();
  return nullptr;
}

bool IsSafeNotificationUrl(const char* url) {
  if (!url || sal::StrICmp(url, "https://", 8) != 0) return false;
  const u32 length = sal::StrLen(url);
  if (length <= 8 || length > CLocatedNotification::kMaxTextBytes) return false;
  for (u32 i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\' || c == '<' || c == '>') return false;
  }
  return true;
}

bool IsPlainActionName(const char* action) {
  if (!action || !action[0]) return false;
  u32 length = 0;
  for (const char* p = action; *p; ++p, ++length) {
    const char c = *p;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain || length >= 64) return false;
  }
  // The states' own reserved action.
  return sal::StrICmp(action, "resetclock", -1) != 0;
}

// ---- one definition ----

CLocatedNotification::CLocatedNotification() = default;

CLocatedNotification::~CLocatedNotification() {
  for (CLocatedNotificationCondition* condition : mConditions) delete condition;
}

bool CLocatedNotification::ReadPopupParams(const resLock& params) {
  if (params.GetType() != res::TYPE_DICT) return false;
  mPopupParams.CreateBody();
  const u32 count = params.GetSize() < kMaxPopupParams ? params.GetSize() : kMaxPopupParams;
  for (u32 i = 0; i < count; ++i) {
    const resLock key = params.DictKey(i);
    const resLock value = params.DictVal(i);
    if (key.GetType() != res::TYPE_ID) continue;
    const NS name = key.GetId();
    const bool isFile = name == NS("file");
    const bool isAction = name == NS("on_accept_action") || name == NS("on_cancel_action") || name == NS("on_keyboard_ESC");
    if (isFile) {
      const char* path = value.GetType() == res::TYPE_FILEID ? nullptr : Text(value);
      const resFileId file = value.GetType() == res::TYPE_FILEID ? value.GetFileId() : resFileId(path ? path : "");
      // Only one of the game's own pop-up layouts opens.
      if (!CPopUpModule::IsPopupLayout(file)) return false;
      mPopupParams.Add<resFileId>(name, file);
      continue;
    }
    const char* text = Text(value);
    if (isAction) {
      if (!IsPlainActionName(text)) return false;
      mPopupParams.Add<NS>(name, NS(text));
      continue;
    }
    if (text) {
      if (sal::StrLen(text) > kMaxTextBytes) continue;
      SetTextProperty(mPopupParams, name, text);
    } else if (value.GetType() == res::TYPE_UINT) {
      mPopupParams.Add<u32>(name, value.GetUInt());
    } else if (value.GetType() == res::TYPE_INT) {
      mPopupParams.Add<s32>(name, value.GetInt());
    } else if (value.GetType() == res::TYPE_FLOAT) {
      const float f = value.GetFloat();
      if (std::isfinite(f)) mPopupParams.Add<float>(name, f);
    }
  }
  return true;
}

bool CLocatedNotification::Load(const NS& name, const resLock& definition) {
  if (!definition.IsValid() || definition.GetType() != res::TYPE_DICT) return false;
  mName = name;
  const resLock locations = definition.DictFind("locations");
  if (locations.GetType() == res::TYPE_ARRAY && locations.GetElemSize() == 0) {
    for (u32 i = 0; i < locations.GetSize() && mLocations.size() < kMaxLocations; ++i) {
      const char* location = Text(locations.Item(i));
      if (!location || !location[0]) continue;
      const NS id(location);
      bool present = false;
      for (const NS& known : mLocations) present = present || known == id;
      if (!present) mLocations.push_back(id);
    }
  }
  if (mLocations.empty()) return false;
  if (const char* url = Text(definition.DictFind("url"))) {
    if (!IsSafeNotificationUrl(url)) return false;
    mUrl = url;
  }
  if (const char* text = Text(definition.DictFind("text"))) {
    if (sal::StrLen(text) > kMaxTextBytes) return false;
    mText = text;
    mHasText = true;
    if (const char* title = Text(definition.DictFind("title"))) {
      if (sal::StrLen(title) > kMaxTextBytes) return false;
      mTitle = title;
      mHasTitle = true;
    }
  }
  if (mUrl.empty() && !mHasText) return false;
  const resLock params = definition.DictFind("popup_params");
  if (params.IsValid() && !ReadPopupParams(params)) return false;
  const resLock close = definition.DictFind("close_on_state_change");
  mCloseOnStateChange = IsNumber(close) ? close.AsBool(true) : true;
  const resLock conditions = definition.DictFind("conditions");
  if (conditions.GetType() == res::TYPE_DICT) {
    const u32 count = conditions.GetSize() < kMaxConditions ? conditions.GetSize() : kMaxConditions;
    for (u32 i = 0; i < count; ++i) {
      const resLock key = conditions.DictKey(i);
      if (key.GetType() != res::TYPE_ID) continue;
      const resLock body = conditions.DictVal(i);
      if (body.GetType() != res::TYPE_DICT) continue;
      if (CLocatedNotificationCondition* condition = CLocatedNotificationCondition::Create(key.GetId(), body))
        mConditions.push_back(condition);
    }
  }
  return true;
}

bool CLocatedNotification::AreConditionsMet() {
  for (CLocatedNotificationCondition* condition : mConditions)
    if (!condition->IsMet()) return false;
  return true;
}

bool CLocatedNotification::LoadState(const resLock& state) {
  const resLock conditions = state.DictFind("conditions");
  if (conditions.GetType() != res::TYPE_DICT) return true;
  for (CLocatedNotificationCondition* condition : mConditions) {
    const resLock saved = conditions.DictFind(condition->GetName());
    if (saved.GetType() == res::TYPE_DICT) condition->LoadState(saved);
  }
  return true;
}

bool CLocatedNotification::SaveState(res::CEditResRef& state) {
  if (mConditions.empty()) return false;
  const auto conditions = state.AddPair(NS("conditions"), res::TYPE_DICT);
  if (!conditions.ok) return false;
  res::CEditResRef dictionary = conditions.value;
  for (CLocatedNotificationCondition* condition : mConditions) {
    const auto entry = dictionary.AddPair(condition->GetName(), res::TYPE_DICT);
    if (!entry.ok) continue;
    res::CEditResRef written = entry.value;
    if (!condition->SaveState(written) || written.GetSize() == 0) dictionary.ErasePair(condition->GetName());
  }
  if (dictionary.GetSize() == 0) state.ErasePair(NS("conditions"));
  return state.GetSize() != 0;
}

void CLocatedNotification::Show() {
  for (CLocatedNotificationCondition* condition : mConditions) condition->OnShown();
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgShowPopup{mPopupParams});
}

void CLocatedNotification::Hide() {
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgHidePopup{mPopupParams});
}

// ---- one location ----

void CLocationNotifications::Add(CLocatedNotification* notification) {
  for (CLocatedNotification* known : mNotifications)
    if (known == notification) return;
  mNotifications.push_back(notification);
}

bool CLocationNotifications::SelectNext() {
  const s32 count = s32(mNotifications.size());
  while (mSelected < count) {
    ++mSelected;
    if (mSelected < count && mNotifications[u32(mSelected)]->AreConditionsMet()) return true;
  }
  return false;
}

const char* CLocationNotifications::GetText(const char* def) const {
  const CLocatedNotification* n = GetSelected();
  return n && n->GetText() ? n->GetText() : def;
}

const char* CLocationNotifications::GetTitle(const char* def) const {
  const CLocatedNotification* n = GetSelected();
  return n && n->GetTitle() ? n->GetTitle() : def;
}

const char* CLocationNotifications::GetUrl(const char* def) const {
  const CLocatedNotification* n = GetSelected();
  return n && n->GetUrl() ? n->GetUrl() : def;
}

bool CLocationNotifications::ClosesOnStateChange(bool def) const {
  const CLocatedNotification* n = GetSelected();
  return n ? n->ClosesOnStateChange() : def;
}

void CLocationNotifications::Show() {
  if (CLocatedNotification* n = GetSelected()) n->Show();
}

void CLocationNotifications::Hide() {
  if (CLocatedNotification* n = GetSelected()) n->Hide();
}

}  // namespace qoz::game

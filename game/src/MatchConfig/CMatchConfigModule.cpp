#include "MatchConfig/CMatchConfigModule.h"

#include <math.h>
#include <stdio.h>

#include "Data/CGameParams.h"
#include "Data/CLoadingScreenManager.h"
#include "Data/CLocationsRegistry.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "Events/CEvent.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CNetAdapter.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Data/StatIds.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* const kAimAssistOptions[] = {"NO", "YES"};
const char* const kBotCountOptions[] = {"0", "1", "2", "3", "4", "5", "6", "7"};

const char* Translate(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  return translate ? translate->Translate(key) : key;
}

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(TName(action));
}

// The registry is not brought into being by a menu asking: without one there are no locations.
const CLocationsRegistry* Locations() { return CSingleton<CLocationsRegistry>::Get(); }
s32 AvailableLocationCount() {
  const CLocationsRegistry* locations = Locations();
  return locations ? s32(locations->GetNumAvailableLocations()) : 0;
}
const CLocationDesc* AvailableLocation(s32 index) {
  const CLocationsRegistry* locations = Locations();
  return locations && index >= 0 ? locations->GetAvailableLocation(u32(index)) : nullptr;
}

// The player's level comes from the active profile's experience through the progression table (no
// active profile: no experience); the locations a level unlocks, their weights and the level's
// default bots come from that table, which answers a level outside it as every location locked, no
// default bots and the first location drawn.
u32 PlayerLevel() {
  const CPlayerProfile* player = CUserProfile::GetActiveDevicePlayerProfile();
  const float xp = player ? player->GetStat(STAT_EXPERIENCE_POINTS, 0.0f) : 0.0f;
  const u32 points = xp >= 4294967040.0f ? 0xFFFFFFFFu : xp > 0.0f ? u32(xp) : 0u;
  return CPlayerProgression::Get()->GetLevelForXP(points);
}
bool IsLocationLocked(const CLocationDesc* location, u32 level) {
  return !location || CPlayerProgression::Get()->IsLocationLocked(location->GetName(), level);
}
s32 LocationUnlockLevel(const CLocationDesc* location) {
  return s32(CPlayerProgression::Get()->GetFirstLevelWithLocation(location->GetName()));
}
s32 DefaultBotCount(u32 level) { return s32(CPlayerProgression::Get()->GetBotCount(level)); }
s32 PickLocationForLevel(u32 level) { return CPlayerProgression::Get()->PickLocation(level); }

// The loading-screen manager's fallback: the location selected in the module the game runs, when it
// runs one that is not removed.
s32 SelectedLocation() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return -1;
  const u32 index = modules->FindModuleByType(dtl::TypeId<CMatchConfigModule>::Id());
  if (index == CGameModuleManager::kNoModule || modules->GetDesc(index).mState == CGameModuleManager::kRemoved)
    return -1;
  return static_cast<CMatchConfigModule*>(modules->GetModule(index))->GetLocation();
}

}  // namespace

// ---- "MapSlideIdxProvider" ----

CMatchConfigModule::CSlideIndexProvider::CSlideIndexProvider() {
  gui::IInformationProvider::Register(TName("MapSlideIdxProvider"), this);
}

s32 CMatchConfigModule::CSlideIndexProvider::GetCount() { return AvailableLocationCount(); }

float CMatchConfigModule::CSlideIndexProvider::GetValue(const qot::HashStringNS& field) {
  if (field == TName("active")) return mCurrent == mSelectedSlide ? 1.0f : 0.0f;
  return 0.0f;
}

// ---- "LocationProvider" ----

CMatchConfigModule::CLocationProvider::CLocationProvider(TData* owner) : mOwner(owner) {
  mSlides = cfg::CreateObject<CSlideIndexProvider>(0);
  gui::IInformationProvider::Register(TName("LocationProvider"), this);
}

CMatchConfigModule::CLocationProvider::~CLocationProvider() { cfg::DestroyObject(0, mSlides); }

s32 CMatchConfigModule::CLocationProvider::GetCount() { return AvailableLocationCount(); }

void CMatchConfigModule::CLocationProvider::SetCurrentItem(s32 index) {
  mCurrent = index;
  if (mSlides) mSlides->SetCurrentItem(index);
}

void CMatchConfigModule::CLocationProvider::SetHighlightObject(s32 index) {
  mHighlighted = index;
  mOwner->mConfig.mLocation = index;
  mOwner->mCurrentLocation.MarkChanged();
  if (!mSlides) return;
  mSlides->SetSelectedSlide(index);
  mSlides->MarkChanged();
}

const CLocationDesc* CMatchConfigModule::CLocationProvider::Current() const { return AvailableLocation(mCurrent); }

float CMatchConfigModule::CLocationProvider::GetValue(const qot::HashStringNS& field) {
  const CLocationDesc* location = Current();
  if (field == TName("selected")) return mHighlighted == mCurrent ? 1.0f : 0.0f;
  if (field == TName("locked")) return !location || IsLocationLocked(location, PlayerLevel()) ? 1.0f : 0.0f;
  if (field == TName("download")) return location && !location->GetLevelDesc() ? 1.0f : 0.0f;
  if (field == TName("level")) return location ? float(LocationUnlockLevel(location)) : 0.0f;
  return 0.0f;
}

const char* CMatchConfigModule::CLocationProvider::GetText(const qot::HashStringNS& field) {
  const CLocationDesc* location = Current();
  const bool name = field == TName("name"), desc = field == TName("desc"), image = field == TName("image"),
             selection = field == TName("selection_image");
  if (!name && !desc && !image && !selection) return field.c_str();
  // A menu item past the locations names none: its texts are empty.
  mText[0] = 0;
  if (!location) return mText;
  if (name) return location->GetName().c_str();
  if (desc) {
    snprintf(mText, kDescSize, "%s_Desc", location->GetName().c_str());
    return mText;
  }
  const resFileId file = image ? location->GetImage() : location->GetSelectionImage();
  if (!file.IsEmpty() && !file.CopyFullPath(mText, sizeof mText)) mText[0] = 0;
  return mText;
}

// ---- the option lists ----

CMatchConfigModule::TOptionListProvider::TOptionListProvider(const char* name, EField field, const char* const* options,
                                                             u32 count, TMatchConfig* config)
    : mName(name), mField(field), mOptions(options), mCount(count), mConfig(config) {
  Touch();
}

void CMatchConfigModule::TOptionListProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  IGameDataProvider::BindQuery(query, description);
  const resLock option = description.GetSize() > 2 ? description.Item(2u) : resLock();
  const s32 index = ResReadInt(option, 0);
  query->mData = uintptr_t(u32(index));
}

float CMatchConfigModule::TOptionListProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (query.mKey == TName("selected_option")) return mValue;
  if (query.mKey == TName("count")) return float(mCount);
  return 0.0f;
}

const char* CMatchConfigModule::TOptionListProvider::GetString(const gui::CGameDataQuery& query) {
  const u32 index = u32(query.mData);
  return index < mCount ? Translate(mOptions[index]) : "";
}

s32 CMatchConfigModule::TOptionListProvider::IndexOf(float value) const {
  if (mCount == 0 || !isfinite(value)) return 0;
  const double wrapped = fmod(floor(double(value)), double(mCount));
  return s32(wrapped < 0.0 ? wrapped + double(mCount) : wrapped);
}

void CMatchConfigModule::TOptionListProvider::SetFloat(const gui::CGameDataQuery& query, float value) {
  // A slider that lost its value keeps the option it had.
  if (query.mKey != TName("selected_option") || !isfinite(value)) return;
  mValue = value;
  const s32 index = IndexOf(value);
  switch (mField) {
    case kTimeLimit:
      mConfig->mTimeLimit = index;
      break;
    case kScoreLimit:
      mConfig->mScoreLimit = index;
      break;
    case kAimAssist:
      mConfig->mAutoAssist = index != 0;
      break;
    case kBotCount:
      mConfig->mBotCount = index;
      break;
  }
}

// ---- "GameModeProvider" and "CurrentLocationProvider" for the GUI ----

float CMatchConfigModule::TGameModeDataProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (query.mKey != TName("GameMode")) return 0.0f;
  return mConfig ? float(mConfig->mGameMode) : -1.0f;
}

const char* CMatchConfigModule::TCurrentLocationProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey == TName("LoadingScreen")) {
    const resFileId screen = CLoadingScreenManager::Get()->GetLoadingScreen();
    sal::StrCopy(mLoadingScreen, s32(sizeof mLoadingScreen), screen.IsEmpty() ? "" : screen.GetFullPath());
    return mLoadingScreen;
  }
  if (query.mKey == TName("selected_location_descr")) {
    const CLocationDesc* location = mConfig ? AvailableLocation(mConfig->mLocation) : nullptr;
    return location ? location->GetDesc().c_str() : "";
  }
  return "";
}

// ---- the data and "GameModeProvider" ----

CMatchConfigModule::TData::TData()
    : mTimeLimits("time_limit_options", TOptionListProvider::kTimeLimit, GetTimeLimitNames(), kTimeLimitCount, &mConfig),
      mScoreLimits("score_limit_options", TOptionListProvider::kScoreLimit, GetScoreLimitNames(), kScoreLimitCount,
                   &mConfig),
      mAimAssist("aim_assist_options", TOptionListProvider::kAimAssist, kAimAssistOptions, 2, &mConfig),
      mBotCounts("bot_count_options", TOptionListProvider::kBotCount, kBotCountOptions, 8, &mConfig) {
  gui::IInformationProvider::Register(TName("GameModeProvider"), this);
  mLocations = cfg::CreateObject<CLocationProvider>(0, {}, this);
  gui::IGameDataProvider* providers[kDataProviderCount];
  GetDataProviders(providers);
  if (gui::CGameDataManager* manager = GetGameDataManager())
    for (gui::IGameDataProvider* provider : providers) manager->RegisterProvider(provider);
}

CMatchConfigModule::TData::~TData() {
  gui::IGameDataProvider* providers[kDataProviderCount];
  GetDataProviders(providers);
  if (gui::CGameDataManager* manager = GetGameDataManager())
    for (gui::IGameDataProvider* provider : providers)
      if (manager->IsRegistered(provider)) manager->UnregisterProvider(provider);
  cfg::DestroyObject(0, mLocations);
}

void CMatchConfigModule::TData::SetHighlightObject(s32 index) {
  mHighlighted = index;
  if (u32(index) < mModes.size()) mConfig.mMatchMode = mModes[u32(index)];
}

float CMatchConfigModule::TData::GetValue(const qot::HashStringNS& field) {
  const s32 mode = CurrentMode();
  if (field == TName("enabled")) {
    // Alone, anyone picks; in a party only the leader, and only a mode the whole party may enter.
    CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
    if (!adapter || !adapter->GetParty().IsValid()) return 1.0f;
    const s32 members = s32(adapter->GetParty().GetMembers().size());
    return adapter->IsPartyLeader() && members <= MatchModeMaxPartySize(mode) ? 1.0f : 0.0f;
  }
  if (field == TName("event_active")) {
    TMsgQueryActiveEvent query;
    if (CChannel* application = ApplicationChannel()) application->SendMessage(query);
    // The current configuration with this item's match mode.
    return query.mEvent && query.mEvent->IsAvailableForMatch(mConfig.mGameMode, mode) ? 1.0f : 0.0f;
  }
  return 0.0f;
}

const char* CMatchConfigModule::TData::GetText(const qot::HashStringNS& field) {
  if (field == TName("name")) return MatchModeName(CurrentMode());
  if (field == TName("icon")) return MatchModeIcon(CurrentMode());
  return field.c_str();
}

// ---- the module ----

CMatchConfigModule::CMatchConfigModule() {
  mData = cfg::CreateObject<TData>(0);
  CLoadingScreenManager::SetSelectedLocationSource(&SelectedLocation);
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &CMatchConfigModule::OnQueryMatchConfig);
    application->RegisterCallback<TMsgSetMatchConfig>(this, &CMatchConfigModule::OnSetMatchConfig);
    application->RegisterCallback<TMsgSetGameMode>(this, &CMatchConfigModule::OnSetGameMode);
    application->RegisterCallback<TMsgSetMatchPrivacy>(this, &CMatchConfigModule::OnSetMatchPrivacy);
  }
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(TName("TARVOCK_CheckCurrentGameMode"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CMatchConfigModule::CheckCurrentGameMode)));
    states->RegisterTrigger(TName("TARVOCK_CheckCurrentMatchMode"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CMatchConfigModule::CheckCurrentMatchMode)));
  }
  if (!mData) return;
  TMatchConfig& c = mData->mConfig;
  c.mGameMode = GAME_MODE_SINGLEPLAYER;
  c.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  c.mPrivacy = 0;
  c.mLocation = 0;
  c.mTimeLimit = 0;
  c.mScoreLimit = 0;
  c.mAutoAssist = true;
  c.mBotCount = 0;
}

CMatchConfigModule::~CMatchConfigModule() {
  CLoadingScreenManager::SetSelectedLocationSource(nullptr);
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(TName("TARVOCK_CheckCurrentGameMode"));
    states->UnregisterTrigger(TName("TARVOCK_CheckCurrentMatchMode"));
  }
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (CNetAdapter* adapter = mPartyAdapter.Get()) adapter->GetInputChannel().RemoveAllCallbacks(this);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CMatchConfigModule::Init() {
  if (!mData) return 0;
  TMatchConfig& c = mData->mConfig;
  if (c.mGameMode != GAME_MODE_SINGLEPLAYER) {
    c.mBotCount = 0;
  } else {
    if (c.mBotCount == 0) {
      const CGameParams* params = CSingleton<CGameParams>::Get();
      const TMatchConfig* preset = params ? params->GetMatchConfig(GAME_MODE_SINGLEPLAYER, c.mMatchMode) : nullptr;
      if (preset) c = *preset;
      else c.mBotCount = 1;
    }
    if (c.mBotCount == -1 || c.mLocation == -1) {
      const u32 level = PlayerLevel();
      if (c.mBotCount == -1) c.mBotCount = DefaultBotCount(level);
      if (c.mLocation == -1) c.mLocation = PickLocationForLevel(level);
    }
  }
  if (CNetAdapter* adapter = CSingleton<CNetAdapter>::Get()) {
    if (mPartyAdapter.Get() != adapter) {
      if (CNetAdapter* previous = mPartyAdapter.Get()) previous->GetInputChannel().RemoveAllCallbacks(this);
      adapter->GetInputChannel().RegisterCallback<TMsgPartyStatusChanged>(this, &CMatchConfigModule::OnPartyStatusChanged);
      mPartyAdapter = adapter;
    }
  }
  Refresh();
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(TName("CheckLevelIsUnlocked"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CMatchConfigModule::CheckLevelIsUnlocked)));
    states->RegisterTrigger(TName("CheckLevelDataIsReady"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CMatchConfigModule::CheckLevelDataIsReady)));
  }
  return 1;
}

void CMatchConfigModule::End() {
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(TName("CheckLevelIsUnlocked"));
    states->UnregisterTrigger(TName("CheckLevelDataIsReady"));
  }
  if (CNetAdapter* adapter = mPartyAdapter.Get()) adapter->GetInputChannel().RemoveAllCallbacks(this);
  mPartyAdapter = nullptr;
}

void CMatchConfigModule::Refresh() {
  if (!mData) return;
  TData& d = *mData;
  TMatchConfig& c = d.mConfig;
  d.mModes.clear();
  for (s32 mode : {s32(MATCH_MODE_TEAM_DEATHMATCH), s32(MATCH_MODE_DEATHMATCH)})
    if (IsMatchModeAvailable(c.mGameMode, mode)) d.mModes.push_back(mode);
  s32 item = 0;
  for (u32 i = 0; i < d.mModes.size(); ++i)
    if (d.mModes[i] == c.mMatchMode) item = s32(i);
  d.SetHighlightObject(item);
  if (d.mLocations) {
    d.mLocations->SetHighlight(c.mLocation);
    if (CSlideIndexProvider* slides = d.mLocations->GetSlides()) {
      slides->SetSelectedSlide(c.mLocation);
      slides->MarkChanged();
    }
  }
  d.mCurrentLocation.MarkChanged();
  // The sliders stand in the middle of their option; an unset limit stands far past every option.
  d.mTimeLimits.SetSliderValue(float(u32(c.mTimeLimit)) + 0.5f);
  d.mScoreLimits.SetSliderValue(float(u32(c.mScoreLimit)) + 0.5f);
  d.mAimAssist.SetSliderValue(c.mAutoAssist ? 1.5f : 0.5f);
  d.mBotCounts.SetSliderValue(float(u32(c.mBotCount)) + 0.5f);
  d.MarkChanged();
}

// ---- messages ----

void CMatchConfigModule::OnQueryMatchConfig(const TMsgQueryMatchConfig* msg) {
  if (msg->mConfig && mData) *msg->mConfig = mData->mConfig;
}

void CMatchConfigModule::OnSetMatchConfig(const TMsgSetMatchConfig* msg) {
  if (!mData) return;
  TMatchConfig& c = mData->mConfig;
  c.mMatchMode = msg->mMatchMode;
  c.mLocation = msg->mLocation;
  c.mTimeLimit = msg->mTimeLimit;
  c.mScoreLimit = msg->mScoreLimit;
  c.mAutoAssist = msg->mAutoAssist;
  c.mBotCount = msg->mBotCount;
  if (msg->mApply) Refresh();
}

void CMatchConfigModule::OnSetGameMode(const TMsgSetGameMode* msg) {
  if (mData) mData->mConfig.mGameMode = msg->mGameMode;
}

void CMatchConfigModule::OnSetMatchPrivacy(const TMsgSetMatchPrivacy* msg) {
  if (mData) mData->mConfig.mPrivacy = msg->mPrivacy;
}

void CMatchConfigModule::OnPartyStatusChanged(const TMsgPartyStatusChanged*) { Refresh(); }

// ---- the game states' checks ----

void CMatchConfigModule::RaiseModeCheck(const char* prefix, const char* name) {
  char event[kEventNameSize];
  const TMatchConfig* c = mData ? &mData->mConfig : nullptr;
  const bool unset = !c || c->mMatchMode == -1 || c->mTimeLimit == -1 || c->mScoreLimit == -1 || c->mGameMode == -1 ||
                     c->mPrivacy == -1;
  snprintf(event, sizeof event, "%s_%s", prefix, unset ? "ERR" : name);
  Raise(event);
}

void CMatchConfigModule::CheckCurrentGameMode() {
  RaiseModeCheck("TARVOCK_CheckCurrentGameMode", GameModeName(mData ? mData->mConfig.mGameMode : -1));
}

void CMatchConfigModule::CheckCurrentMatchMode() {
  RaiseModeCheck("TARVOCK_CheckCurrentMatchMode", MatchModeName(mData ? mData->mConfig.mMatchMode : -1));
}

void CMatchConfigModule::CheckLevelIsUnlocked() {
  // A highlight past the locations names nothing to play: locked.
  const CLocationDesc* location = mData && mData->mLocations ? AvailableLocation(mData->mLocations->GetHighlightObject()) : nullptr;
  Raise(IsLocationLocked(location, PlayerLevel()) ? "LevelUnlocked_Fail" : "LevelUnlocked_Ok");
}

void CMatchConfigModule::CheckLevelDataIsReady() {
  const CLocationDesc* location = mData && mData->mLocations ? AvailableLocation(mData->mLocations->GetHighlightObject()) : nullptr;
  Raise(location && location->GetLevelDesc() ? "LevelDataIsReady" : "LevelDataNotReady");
}

}  // namespace qoz::game

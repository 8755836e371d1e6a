#include "Modules/Ads/CChartboostModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "App/AppMessages.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Social/ads/ChartboostGlue.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
namespace ads = social::ads;

constexpr const char* kCacheTrigger = "TARVOCK_ChartboostCacheInterstitial";
constexpr const char* kShowTrigger = "TARVOCK_ChartboostShowInterstitial";
constexpr const char* kCampaignKey = "current_campaign";

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

u32 LaunchCount() {
  CGameApp* app = CGameApp::GetInstance();
  const CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  return settings ? u32(settings->GetInt(NS("launch_count"))) : 0u;
}

// The text into the buffer with "%s", cut to the buffer's size less its NUL.
void CopyText(char (&out)[CChartboostModule::kTextSize], const char* text, u32 length) {
  const u32 n = length < CChartboostModule::kTextSize - 1 ? length : CChartboostModule::kTextSize - 1;
  for (u32 i = 0; i < n; ++i) out[i] = text[i];
  out[n] = '\0';
}

}  // namespace

// ---- the saved data ----

CChartboostModule::TData::TData() { std::snprintf(mCampaign, sizeof mCampaign, "%s", kDefaultCampaign); }

bool CChartboostModule::TData::Load(const resLock& dictionary) {
  const resLock campaign = dictionary.DictFind(kCampaignKey);
  if (campaign.GetType() != res::TYPE_STRING) return true;
  const char* text = campaign.AsString("");
  std::snprintf(mCampaign, sizeof mCampaign, "%s", text ? text : "");
  return true;
}

void CChartboostModule::TData::Save(res::CEditResRef& dictionary) {
  dictionary.AddPair(NS(kCampaignKey), res::StrData(mCampaign));
}

// ---- the module ----

CChartboostModule::CChartboostModule() {
  mData = cfg::CreateObject<TData>(0);
  if (gui::CGameDataManager* manager = GetGameDataManager())
    if (mData) manager->RegisterProvider(mData);
  ads::ChartboostCreateDelegate();
  ads::ChartboostStart();
  if (CChannel* application = CChannelRegistry::Get()->FindChannel("Application")) {
    application->RegisterCallback<TMsgSetChartboostCampaign>(this, &CChartboostModule::OnSetCampaign);
    application->RegisterCallback<TMsgOnAppToForeground>(this, &CChartboostModule::OnAppToForeground);
  }
}

CChartboostModule::~CChartboostModule() {
  if (mData) {
    if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(mData);
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  // The handlers hold the module weakly: once its anchor goes with it they find nobody.
  ads::ChartboostEnd();
}

int CChartboostModule::Init() {
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kCacheTrigger),
                            TCallback(TCallback::TWithTable(this, &CChartboostModule::OnCacheInterstitial)));
    states->RegisterTrigger(NS(kShowTrigger),
                            TCallback(TCallback::TWithTable(this, &CChartboostModule::OnShowInterstitial)));
  }
  if (mData) mData->mWaited = 0;
  return 1;
}

void CChartboostModule::End() {
  if (CGameStates* states = GetGameStatesService()) {
    states->UnregisterTrigger(NS(kCacheTrigger));
    states->UnregisterTrigger(NS(kShowTrigger));
  }
}

void CChartboostModule::BuildLocationKey(const CPropTable& arguments) {
  const qot::HashStringCS* location = arguments.FindValue<qot::HashStringCS>(NS("location"));
  // "<location>_<campaign>", cut at the buffer's end: the ad network knows no longer location.
  const std::string_view parts[] = {location ? location->c_str() : "", "_", mData->mCampaign};
  char* const key = mData->mLocationKey;
  size_t used = 0;
  for (const std::string_view part : parts) {
    const size_t n = std::min(part.size(), sizeof mData->mLocationKey - 1 - used);
    std::memcpy(key + used, part.data(), n);
    used += n;
  }
  key[used] = 0;
}

void CChartboostModule::OnCacheInterstitial(const CPropTable& arguments) {
  if (!mData) return;
  BuildLocationKey(arguments);
  if (!ads::ChartboostIsCached(mData->mLocationKey)) ads::ChartboostCache(mData->mLocationKey);
}

void CChartboostModule::OnShowInterstitial(const CPropTable& arguments) {
  if (!mData) return;
  if (LaunchCount() < kMinLaunchCount) {
    mData->mState = kIdle;
    Raise("Chartboost_Skip");
    return;
  }
  BuildLocationKey(arguments);
  if (ads::ChartboostIsCached(mData->mLocationKey)) {
    ads::ChartboostShow(mData->mLocationKey);
    mData->mState = kShown;
    return;
  }
  // The wait relies on an earlier cache request for the key: a key never asked for reads as failed.
  mData->mState = kWaiting;
  mData->mWaited = 0;
}

void CChartboostModule::Update(u32 ms) {
  if (!mData) return;
  const char* key = mData->mLocationKey;
  switch (mData->mState) {
    case kShown:
      if (ads::ChartboostIsDismissed(key)) {
        ads::ChartboostCache(key);
        Raise("Chartboost_Dismiss");
        mData->mState = kIdle;
      }
      return;
    case kWaiting:
      if (ads::ChartboostHasFailed(key)) {
        ads::ChartboostCache(key);
        Raise("Chartboost_CacheFail");
        mData->mState = kIdle;
      } else if (ads::ChartboostIsCached(key)) {
        ads::ChartboostShow(key);
        mData->mState = kShown;
      } else {
        // Saturates: a wait left for weeks still reads as over the limit.
        mData->mWaited = ms > 0xFFFFFFFFu - mData->mWaited ? 0xFFFFFFFFu : mData->mWaited + ms;
        if (mData->mWaited >= kWaitLimitMs) Raise("Chartboost_TimeOut");
      }
      return;
    default:
      return;
  }
}

void CChartboostModule::OnSetCampaign(const TMsgSetChartboostCampaign* msg) {
  if (!mData) return;
  if (msg && msg->mCampaign.mStr && msg->mCampaign.mLength != 0)
    CopyText(mData->mCampaign, msg->mCampaign.mStr, msg->mCampaign.mLength);
  else
    std::snprintf(mData->mCampaign, sizeof mData->mCampaign, "%s", kDefaultCampaign);
}

void CChartboostModule::OnAppToForeground(const TMsgOnAppToForeground* msg) {
  (void)msg;
  ads::ChartboostStart();
}

}  // namespace qoz::game

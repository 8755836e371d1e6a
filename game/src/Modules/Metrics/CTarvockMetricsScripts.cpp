// The collector's script functions: squad tracking, the buy location, and the load, mode and general
// action events.
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Data/CLanguagesList.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Game/BundleInfo.h"
#include "Level/CNetAdapter.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/dtl/algorithm.h"
#include "qot/ptable/CPropTable.h"
#include "sal/crt.h"
#include "sal/device.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

struct TTrigger {
  const char* mName;
  void (CTarvockMetrics::*mPlain)();
  void (CTarvockMetrics::*mWithTable)(const CPropTable&);
};

CSettings* AppSettings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// The table of the five, in the order they are registered; a static member keeps the private
// handlers reachable.
struct TMetricsTriggers {
  static constexpr TTrigger kTriggers[] = {
      {"TARVOCK_MetricsAction", nullptr, &CTarvockMetrics::OnMetricsAction},
      {"TARVOCK_SetCurrentBuyLocation", nullptr, &CTarvockMetrics::OnSetCurrentBuyLocation},
      {"TARVOCK_SendLoadEvent", &CTarvockMetrics::OnSendLoadEvent, nullptr},
      {"TARVOCK_SendModeEntered", nullptr, &CTarvockMetrics::OnSendModeEntered},
      {"TARVOCK_SendGeneralAction", nullptr, &CTarvockMetrics::OnSendGeneralAction},
  };
};

void CTarvockMetrics::RegisterTriggers() {
  CGameStates* states = GetGameStatesService();
  if (!states) return;
  for (const TTrigger& t : TMetricsTriggers::kTriggers) {
    const gut::TTriggerCallback body = t.mWithTable ? gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(this, t.mWithTable))
                                                    : gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, t.mPlain));
    states->RegisterTrigger(NS(t.mName), body);
  }
}

void CTarvockMetrics::UnregisterTriggers() {
  CGameStates* states = GetGameStatesService();
  if (!states) return;
  for (const TTrigger& t : TMetricsTriggers::kTriggers) states->UnregisterTrigger(NS(t.mName));
}

void CTarvockMetrics::OnMetricsAction(const CPropTable& arguments) {
  if (!mData) return;
  Data& d = *mData;
  const NS action = GetPropHashString(NS("action"), arguments, NS());
  if (action.IsEmpty()) return;
  if (action == NS("multiplayer_joined_party_success")) {
    SendInvitationAccepted("ok");
  } else if (action == NS("multiplayer_start_squad")) {
    d.mSquadTracking = true;
    d.mInvitations.clear();
  } else if (action == NS("multiplayer_finish_squad")) {
    d.mSquadTracking = false;
    if (d.mInvitations.empty()) return;
    const u32 now = NowMs();
    const float first = float((now - d.mInvitations.front().mTime) / 1000u);
    const float last = float((now - d.mInvitations.back().mTime) / 1000u);
    // Distinct ids by sorting a copy: the list may be long and a pairwise count would be quadratic.
    dtl::vector<const char*> ids;
    ids.reserve(d.mInvitations.size());
    for (const Data::TInvitation& invitation : d.mInvitations) ids.push_back(invitation.mUserId.c_str());
    dtl::heap_sort(ids.begin(), ids.end(), [](const char* a, const char* b) { return sal::StrCmp(a, b, -1) < 0; });
    u32 unique = 0;
    for (u32 i = 0; i < ids.size(); ++i)
      if (i == 0 || sal::StrCmp(ids[i - 1], ids[i], -1) != 0) ++unique;
    d.mInvitations.clear();
    const NS choice = GetPropHashString(NS("choice"), arguments, NS());
    float size = 0.0f;
    if (choice == NS("continue") || choice == NS("invited_continue")) {
      CSingleton<CNetAdapter>::Create();
      if (CNetAdapter* adapter = CSingleton<CNetAdapter>::Get()) size = float(adapter->GetParty().GetMembers().size());
    }
    BeginEvent();
    AddFloatParam("First invited time", first);
    AddFloatParam("Last invited time", last);
    AddFloatParam("Unique invitations sent", float(unique));
    AddFloatParam("Final squad size", size);
    SendEvent("Invitations finished", kText);
  }
}

void CTarvockMetrics::OnSetCurrentBuyLocation(const CPropTable& arguments) {
  if (!mData) return;
  const NS location = GetPropHashString(NS("location"), arguments, NS());
  if (location.IsEmpty()) return;
  const NS mode = GetPropHashString(NS("game_mode"), arguments, NS());
  if (mode.IsEmpty()) {
    mData->mBuyLocation = location;
    return;
  }
  s32 gameMode = -1;
  metrics::QueryMatchMode(mData->mAppChannel.Get(), &gameMode);
  const char* name = gameMode == GAME_MODE_SINGLEPLAYER ? "SINGLEPLAYER" : gameMode == GAME_MODE_MULTIPLAYER ? "MULTIPLAYER" : "UNKNOWN";
  if (mode == NS(name)) mData->mBuyLocation = location;
}

void CTarvockMetrics::OnSendLoadEvent() {
  if (!mData || !mData->mAppChannel.Get()) return;
  Data& d = *mData;
  const bool profile = metrics::ActiveProfile() != nullptr;
  CSettings* settings = AppSettings();
  const CLanguagesList* languages = CSingleton<CLanguagesList>::Get();
  const char* osLanguage = languages ? OrEmpty(languages->GetSystemLanguageIso()) : "";
  const char* gameLanguage = languages ? OrEmpty(languages->GetIsoCode(languages->GetCurrentLanguage())) : "";
  BeginEvent();
  AddIntParam("DateOfFirstPlay", d.mSettings ? u32(d.mSettings->GetInt(NS("first_launch_epoch_time"))) : 0u);
  AddIntParam("XP", metrics::ToUnsigned(metrics::ActiveXP()));
  AddIntParam("Cash", profile ? metrics::QueryCoins(d.mAppChannel.Get(), 0) : 0u);
  AddIntParam("Gold", profile ? metrics::QueryCoins(d.mAppChannel.Get(), 1) : 0u);
  AddParam("GameVersion", OrEmpty(GetBundleShortVersion()));
  AddParam("Platform", OrEmpty(GetPlatformName()));
  AddParam("Device", OrEmpty(sal::GetDeviceInfoString(4)));
  AddParam("Country", settings ? settings->GetString(NS("Region")) : "");
  AddParam("OSLanguage", osLanguage);
  AddParam("GameLanguage", gameLanguage);
  AddBoolParam("LanguagesMatch", sal::StrICmp(osLanguage, gameLanguage) == 0 ? 1u : 0u);
  AddParam("client_ip", settings ? settings->GetString(NS("client_ip")) : "0.0.0.0");
  AddParam("OSVersion", OrEmpty(sal::GetDeviceInfoString(13)));
  SendEvent("om_load", kRecord);
}

void CTarvockMetrics::OnSendModeEntered(const CPropTable& arguments) {
  const NS mode = GetPropHashString(NS("Mode"), arguments, NS());
  if (mode.IsEmpty()) return;
  BeginEvent();
  AddParam("Mode", mode.c_str());
  AddParam("Submode", GetPropHashString(NS("Submode"), arguments, NS()).c_str());
  SendEvent("MODE_ENTERED", kRecord);
}

void CTarvockMetrics::OnSendGeneralAction(const CPropTable& arguments) {
  const NS action = GetPropHashString(NS("Action"), arguments, NS());
  if (action.IsEmpty()) return;
  BeginEvent();
  AddParam("Action", action.c_str());
  AddParam("Details", GetPropHashString(NS("Details"), arguments, NS()).c_str());
  AddIntParam("Amount", GetPropUInt(NS("Amount"), arguments, 0));
  SendEvent("GENERAL_ACTION", kRecord);
}

}  // namespace qoz::game

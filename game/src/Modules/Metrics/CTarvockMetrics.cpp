#include "Modules/Metrics/CTarvockMetrics.h"

#include "Modules/Metrics/CTarvockMetricsData.h"

#include "App/AppMessages.h"
#include "App/CTarvockGameApp.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/ProfileReports.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/GuiServices.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr u32 kMetricsConfigEntry = 22;

CTarvockMetrics::TMsClock gMsClock = nullptr;
CTarvockMetrics::TUnixClock gUnixClock = nullptr;

// The store of the persistent counters: saved with the game's settings, without a console command of
// its own (the global settings serve "DumpSettings").
class CMetricsSettings final : public CSettings {
 public:
  explicit CMetricsSettings(gui::CGameDataManager* manager) : CSettings(manager, NS("MetricsSettings"), true, false) {}
  TTypeKey GetTypeId() override { return dtl::TypeId<CMetricsSettings>::Id(); }
};

// What the active player profile reports, passed on while a collector runs.
void ReportItemBought(const CShopDesc* item, bool free, const CCoinWallets::TWithdrawList* paid, bool unlock) {
  CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get();
  if (!metrics) return;
  CTarvockMetrics::TWithdrawals withdrawals;
  if (paid)
    for (const CCoinWallets::TWalletWithdraw& w : *paid) withdrawals.push_back({s32(w.mSource), s32(w.mAmount)});
  metrics->OnItemBought(item, free, paid ? &withdrawals : nullptr, unlock ? 1u : 0u);
}

void ReportLevelGained() {
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) metrics->IncrementCounter(NS("levels_gained"));
}

// The session's value under the gadget's name is its owned count.
void ReportGadgetCount(const char* name, float count) {
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get(); metrics && name && *name)
    metrics->SetCounter(NS(name), count);
}

}  // namespace

// ---- the data provider --------------------------------------------------------------------------

void CTarvockMetrics::Data::Save(res::CEditResRef& dictionary) {
  (void)dictionary;
  const s64 now = NowUnix();
  if (mSaveHookStarted == 0) {
    mSaveHookStarted = now;
    mLastSaveHookTime = now;
    return;
  }
  // 32-bit seconds, as the setting holds them; a clock set back adds nothing.
  const s64 elapsed = now > mLastSaveHookTime ? now - mLastSaveHookTime : 0;
  mLastSaveHookTime = now;
  if (!mSettings) return;
  const NS key("game_run_total_time");
  const s64 total = s64(mSettings->GetInt(key)) + elapsed;
  mSettings->SetInt(key, total > 0x7FFFFFFF ? 0x7FFFFFFF : s32(total));
}

// ---- clocks ----------------------------------------------------------------------------------

void CTarvockMetrics::SetClocks(TMsClock ms, TUnixClock unix) {
  gMsClock = ms;
  gUnixClock = unix;
}

u32 CTarvockMetrics::NowMs() { return u32(gMsClock ? gMsClock() : sal::GetTimeMs()); }
s64 CTarvockMetrics::NowUnix() { return gUnixClock ? gUnixClock() : sal::GetUnixTime(); }

// ---- life --------------------------------------------------------------------------------------

CTarvockMetrics::CTarvockMetrics() { Init(); }

CTarvockMetrics::~CTarvockMetrics() { Shutdown(); }

void CTarvockMetrics::Init() {
  if (mData) return;
  // 1-2.
  mData = cfg::CreateObject<Data>(0);
  if (!mData) return;
  Data& d = *mData;
  d.mOwner = this;
  gui::CGameDataManager* manager = GetGameDataManager();
  if (manager) manager->RegisterProvider(mData);
  // 3-4.
  d.mAppChannel = CChannelRegistry::Get()->FindChannel("Application");
  d.mSettings = cfg::CreateObject<CMetricsSettings>(0, cfg::TMemoryMonitorInfo(), manager);
  // 5.
  if (CGameStates* states = GetGameStatesService())
    states->AddEventListener(gut::CStateGraph::TListener(this, &CTarvockMetrics::OnStatesEvent));
  // 6.
  if (CChannel* app = d.mAppChannel.Get()) {
    app->RegisterCallback<TMsgOnAppFocusChanged>(this, &CTarvockMetrics::OnAppFocusChanged);
    app->RegisterCallback<TMsgOnAppToForeground>(this, &CTarvockMetrics::OnAppToForeground);
  }
  RegisterEventSubscriptions();
  ListenToGui(true);
  // 7.
  resFileId file;
  const CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  if (files && files->GetFile(kMetricsConfigEntry, &file)) OpenResLock(d.mConfig, file);
  ReadTraceConfig(d.mConfig, d.mTrace);
  // 8.
  RegisterTriggers();
  SetProfileReports(TProfileReports{&ReportItemBought, &ReportLevelGained, &ReportGadgetCount});
}

void CTarvockMetrics::Shutdown() {
  if (!mData) return;
  Data* d = mData;
  SetProfileReports(TProfileReports{});
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(d);
  // The channel may have gone before the collector (the application's end): look it up again.
  if (CChannel* app = CChannelRegistry::Get()->FindChannel("Application")) app->RemoveAllCallbacks(this);
  d->mChannel.RemoveAllCallbacks(this);
  ListenToGui(false);
  UnregisterTriggers();
  if (CGameStates* states = GetGameStatesService())
    states->RemoveEventListener(gut::CStateGraph::TListener(this, &CTarvockMetrics::OnStatesEvent));
  cfg::DestroyObject(0, static_cast<CMetricsSettings*>(d->mSettings));
  d->mSettings = nullptr;
  mData = nullptr;
  cfg::DestroyObject(0, d);
}


CSettings* CTarvockMetrics::GetSettings() const { return mData ? mData->mSettings : nullptr; }
NS CTarvockMetrics::GetCurrentState() const { return mData ? mData->mCurrentState : NS(); }
NS CTarvockMetrics::GetPreviousState() const { return mData ? mData->mPreviousState : NS(); }
NS CTarvockMetrics::GetBuyLocation() const { return mData ? mData->mBuyLocation : NS(); }
bool CTarvockMetrics::IsSessionActive() const { return mData && mData->mSessionActive; }

// ---- the metrics configuration -------------------------------------------------------------------

void CTarvockMetrics::ReadTraceConfig(const resLock& root, TTraceConfig& out) {
  out.mStates.clear();
  out.mButtons.clear();
  if (root.GetType() != res::TYPE_DICT) return;
  const resLock states = root.DictFind("trace_states");
  if (states.GetType() == res::TYPE_ARRAY)
    for (u32 i = 0; i < states.GetSize() && out.mStates.size() < kMaxTraceEntries; ++i) {
      const resLock item = states.Item(i);
      if (item.GetType() != res::TYPE_ID && item.GetType() != res::TYPE_STRING) continue;
      const NS name = item.AsId(NS());
      if (!name.IsEmpty()) out.mStates.push_back(name);
    }
  const resLock widgets = root.DictFind("trace_gui_widgets");
  if (widgets.GetType() == res::TYPE_ARRAY)
    for (u32 i = 0; i < widgets.GetSize() && out.mButtons.size() < kMaxTraceEntries; ++i) {
      const resLock entry = widgets.Item(i);
      if (entry.GetType() != res::TYPE_DICT) continue;
      const resLock state = entry.DictFind("state");
      const resLock button = entry.DictFind("button");
      auto isName = [](const resLock& cell) { return cell.GetType() == res::TYPE_ID || cell.GetType() == res::TYPE_STRING; };
      if (!isName(state) || !isName(button)) continue;
      out.mButtons.push_back(dtl::pair<NS, NS>(state.AsId(NS()), button.AsId(NS())));
    }
}

bool CTarvockMetrics::IsTracedState(const NS& state) const {
  if (!mData || state.IsEmpty()) return false;
  for (const NS& s : mData->mTrace.mStates)
    if (s == state) return true;
  return false;
}

bool CTarvockMetrics::IsTracedButton(const NS& state, const NS& button) const {
  if (!mData || button.IsEmpty()) return false;
  for (const auto& entry : mData->mTrace.mButtons)
    if (entry.first == state && entry.second == button) return true;
  return false;
}

// ---- building blocks ---------------------------------------------------------------------------

namespace {

// "%d" of the value, as the events print their int parameters, without the formatter: every int
// parameter of every event goes through here.
void PrintSigned(char (&text)[16], s32 value) {
  char digits[12];
  u32 n = 0;
  u32 v = value < 0 ? 0u - u32(value) : u32(value);
  do {
    digits[n++] = char('0' + v % 10u);
    v /= 10u;
  } while (v);
  u32 at = 0;
  if (value < 0) text[at++] = '-';
  while (n) text[at++] = digits[--n];
  text[at] = '\0';
}

u32 KeepText(dtl::vector<char>& chars, const char* text, u32* length = nullptr) {
  const u32 at = chars.size();
  const u32 n = sal::StrLen(text);
  chars.insert(chars.end(), text, text + n);
  chars.push_back('\0');
  if (length) *length = n;
  return at;
}

}  // namespace

void CTarvockMetrics::BeginEvent() {
  if (!mData) return;
  // Storage is kept: an event is built for every metric.
  mData->mPending.clear();
  mData->mChars.clear();
}

namespace {

void Keep(CTarvockMetrics::Data& d, const char* name, const char* text, CTarvockMetrics::Data::TParam param) {
  param.mName = KeepText(d.mChars, name, &param.mNameLength);
  param.mText = KeepText(d.mChars, text);
  d.mPending.push_back(param);
}

}  // namespace

void CTarvockMetrics::AddParam(const char* name, const char* text) {
  if (mData && name) Keep(*mData, name, text ? text : "", Data::TParam());
}

void CTarvockMetrics::AddIntParam(const char* name, u32 value) {
  if (!mData || !name) return;
  char text[16];
  PrintSigned(text, s32(value));
  Data::TParam param;
  param.mKind = Data::kParamUInt;
  param.mUInt = value;
  Keep(*mData, name, text, param);
}

void CTarvockMetrics::AddBoolParam(const char* name, u32 value) { AddParam(name, value == 1 ? "true" : "false"); }

void CTarvockMetrics::AddFloatParam(const char* name, float value) {
  if (!mData || !name) return;
  char text[48];
  sal::SPrintf(text, s32(sizeof text), "%g", double(value));
  Data::TParam param;
  param.mKind = Data::kParamFloat;
  param.mFloat = value;
  Keep(*mData, name, text, param);
}

void CTarvockMetrics::SendEvent(const char* name, EKind kind) {
  // Without the channel there is nobody to hear it: the event is dropped.
  CChannel* app = mData ? mData->mAppChannel.Get() : nullptr;
  if (!app || !name) return;
  Data& d = *mData;
  const char* chars = d.mChars.data();
  TMsgSendMetric message;
  message.mName = name;
  if (kind == kText) {
    // Every pair is listed, a repeated name too.
    d.mParams.clear();
    for (const Data::TParam& p : d.mPending) {
      d.mParams.push_back(dtl::string(chars + p.mName));
      d.mParams.push_back(dtl::string(chars + p.mText));
    }
    message.mParams = &d.mParams;
  } else {
    d.mDict.Clear(0);
    d.mDict.NewCell(res::TYPE_DICT);
    res::CEditResRef root = d.mDict.GetRoot();
    // A key already there keeps its first value. The set of names finds it: the dictionary's own
    // search would go through every pair before it, for every pair.
    d.mDictKeys.Reset(d.mPending.size());
    for (const Data::TParam& p : d.mPending) {
      const res::StrData key(chars + p.mName, p.mNameLength);
      const CTextKeySet::EInsert seen = d.mDictKeys.Insert(key.mStr, key.mLength);
      if (p.mKind == Data::kParamUInt) AddPairAsSeen(root, key, p.mUInt, seen);
      else if (p.mKind == Data::kParamFloat) AddPairAsSeen(root, key, p.mFloat, seen);
      else AddPairAsSeen(root, key, res::StrData(chars + p.mText), seen);
    }
    message.mDict = &d.mDict;
  }
  app->SendMessage(message);
}

u32 CTarvockMetrics::RoundDuration(u32 now, u32 start) { return ((now - start) / 5000u) * 5u; }

dtl::string CTarvockMetrics::RangeText(float value) {
  // Negative and non-finite amounts read as the first range, huge ones as the last that fits.
  const double v = double(value) / 500.0;
  const u32 steps = !(v > 0.0) ? 0u : v >= double(0xFFFFFFFFu / 500u) ? 0xFFFFFFFFu / 500u - 1u : u32(v);
  const u32 a = steps * 500u;
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "%u-%u", a, a + 499u);
  return dtl::string(text);
}

dtl::string CTarvockMetrics::HudRangeText(float value) {
  const u32 v = !(value > 0.0f) ? 0u : value >= 4294967040.0f ? 0xFFFFFF00u : u32(value);
  const u32 p = (v / 100u) * 100u;
  char text[32];
  sal::SPrintf(text, s32(sizeof text), "%u-%u", p, p + 99u);
  return dtl::string(text);
}

// ---- counters and first-time events -----------------------------------------------------------

void CTarvockMetrics::IncrementCounter(const NS& key) {
  if (!mData) return;
  float* value = mData->mCounters.get(key);
  if (!value) mData->mCounters.insert(key, 1.0f);
  else *value += 1.0f;
}

float CTarvockMetrics::GetCounter(const NS& key) const {
  if (!mData) return 0.0f;
  const float* value = mData->mCounters.get(key);
  return value ? *value : 0.0f;
}

void CTarvockMetrics::SetCounter(const NS& key, float value) {
  if (mData) mData->mCounters[key] = value;
}

void CTarvockMetrics::SendFirstTimeEvent(const char* name, const char* marker) {
  SendFirstTimeEventWithParam(name, marker, nullptr, nullptr);
}

void CTarvockMetrics::SendFirstTimeEventWithParam(const char* name, const char* marker, const char* paramName,
                                                  const char* text) {
  if (!mData || !mData->mSettings || !marker) return;
  const NS key(marker);
  if (mData->mSettings->GetInt(key) != 0) return;
  mData->mSettings->SetInt(key, 1);
  BeginEvent();
  if (paramName) AddParam(paramName, text);
  const u32 total = u32(mData->mSettings->GetInt(NS("game_run_total_time")));
  AddFloatParam("Time in minutes", float((total / 300u) * 5u));
  AddFloatParam("Session", float(mData->mSessionNumber));
  SendEvent(name, kText);
}

void CTarvockMetrics::SendInvitationAccepted(const char* result) {
  BeginEvent();
  AddParam("Result", result);
  SendEvent("Join game invitation accepted", kText);
}

// ---- handlers ----------------------------------------------------------------------------------

void CTarvockMetrics::OnAppFocusChanged(const TMsgOnAppFocusChanged* message) {
  if (!message->mHasFocus) EndSession(true);
}

void CTarvockMetrics::OnAppToForeground(const TMsgOnAppToForeground*) { StartSession(); }

void CTarvockMetrics::OnStatesEvent(GameStates::EEventType event, const NS& name) {
  if (event != GameStates::kStateEntered || !mData) return;
  mData->mPreviousState = mData->mCurrentState;
  mData->mCurrentState = name;
  if (!mData->mPreviousState.IsEmpty()) OnStateLeft(mData->mPreviousState);
  if (mData) OnStateEntered(name);
}

}  // namespace qoz::game

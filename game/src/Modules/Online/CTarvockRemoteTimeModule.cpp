#include "Modules/Online/CTarvockRemoteTimeModule.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Online/OnlineSupport.h"
#include "Social/CPriorityQueues.h"
#include "Social/PriorityQueueRecords.h"
#include "Social/ntp/CNTP.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

// Elapsed milliseconds are folded into the reference time before they near the i32 limit (about
// 24 days without a synchronisation), where they would wrap and send the time backwards.
constexpr s32 kFoldElapsedMs = 1 << 30;

CTarvockRemoteTimeModule::TMsClock gMsClock = nullptr;
CTarvockRemoteTimeModule::TUnixClock gUnixClock = nullptr;

u64 NowMs() { return gMsClock ? gMsClock() : sal::GetTimeMs(); }
s64 DeviceUnixTime() { return gUnixClock ? gUnixClock() : sal::GetUnixTime(); }

void Raise(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}

// Whole seconds of the elapsed milliseconds, to the nearest with halves up.
s64 RoundedSeconds(s32 elapsed) { return elapsed >= 0 ? (s64(elapsed) + 500) / 1000 : -((500 - s64(elapsed)) / 1000); }

u32 ClampTime(s64 seconds) { return seconds <= 0 ? 0u : seconds >= 0xFFFFFFFFll ? 0xFFFFFFFFu : u32(seconds); }

}  // namespace

void CTarvockRemoteTimeModule::SetClocks(TMsClock ms, TUnixClock unix) {
  gMsClock = ms;
  gUnixClock = unix;
}

// ---- the reference time ----

const char* CTarvockRemoteTimeModule::TData::TReferenceTimeProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey != NS("reference_time")) return "";
  const sal::TDateTime& t = mDateTime;
  sal::SPrintf(mText, s32(sizeof mText), "%02d:%02d:%02d %02d/%02d/%d", s32(t.Hour()), s32(t.Minute()), s32(t.Second()),
               s32(t.Day()), s32(t.Month()), s32(t.Year()));
  return mText;
}

GColor<float> CTarvockRemoteTimeModule::TData::TReferenceTimeProvider::GetColor(const gui::CGameDataQuery&) {
  return mFromServer ? GColor<float>(0.0f, 1.0f, 0.0f, 1.0f) : GColor<float>(1.0f, 0.0f, 0.0f, 1.0f);
}

void CTarvockRemoteTimeModule::TData::TReferenceTimeProvider::Show(bool fromServer, u32 time) {
  mFromServer = fromServer;
  mDateTime.FromSeconds(time);
  Touch();
}

CTarvockRemoteTimeModule::TData::TData() { mLastTick = NowMs(); }

u32 CTarvockRemoteTimeModule::TData::Current() const {
  return mReferenceTime == 0 ? 0u : ClampTime(s64(mReferenceTime) + RoundedSeconds(mElapsed));
}

void CTarvockRemoteTimeModule::TData::SynchronizeReferenceTime() {
  u32 reference = 0;
  if (mServerTime != 0) {
    reference = mServerTime;
  } else {
    if (mReferenceTime == 0) return;
    // Compared with the time as it runs now, not with the last base: a device clock set back
    // never moves the game's time backwards, not even by the seconds run since the base.
    const u32 current = Current();
    const s64 device = DeviceUnixTime();
    reference = device < s64(current) ? current : ClampTime(device);
  }
  mReferenceTime = reference;
  mElapsed = 0;
  mLastTick = NowMs();
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgRefTimeUpdated{mServerTime != 0, reference});
  mDisplay.Show(mServerTime != 0, reference);
}

bool CTarvockRemoteTimeModule::TData::SynchronizeServerTime(res::CEditResRef& response, bool error) {
  u32 time = 0;
  if (error || !online::ReadUnsigned(response.Find("serverTime"), time) || time == 0) return false;
  mServerTime = time;
  SynchronizeReferenceTime();
  Touch();
  return true;
}

void CTarvockRemoteTimeModule::TData::Update(u64 now) {
  if (mReferenceTime != 0) {
    const u32 before = Current();
    const u64 step = now > mLastTick ? now - mLastTick : 0;
    // One long frame (a stopped debugger, a suspended process) counts as much as fits.
    mElapsed += s32(step > u64(kFoldElapsedMs) ? u64(kFoldElapsedMs) : step);
    if (mElapsed >= kFoldElapsedMs) {
      // The same current time, from a later base: the rounding of the remainder is unchanged.
      mReferenceTime = ClampTime(s64(mReferenceTime) + mElapsed / 1000);
      mElapsed %= 1000;
    }
    const u32 after = Current();
    if (after != before) {
      if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgRefTimeUpdated{mServerTime != 0, after});
      mDisplay.Show(mServerTime != 0, after);
    }
  }
  if (now > mDisplay.mLastSaveMark && now - mDisplay.mLastSaveMark > kSaveMarkMs) {
    Touch();
    mDisplay.mLastSaveMark = now;
  }
  mLastTick = now;
}

bool CTarvockRemoteTimeModule::TData::Load(const resLock& dictionary) {
  u32 reference = 0, elapsed = 0;
  online::ReadUnsigned(dictionary.DictFind("reference_time"), reference);
  online::ReadUnsigned(dictionary.DictFind("elapsed_msecs"), elapsed);
  // The saved time is the base plus what ran after it: starting again from the bare base would set
  // the game's time back by those seconds.
  mReferenceTime = reference == 0 ? 0u : ClampTime(s64(reference) + (s64(elapsed) + 500) / 1000);
  mElapsed = 0;
  SynchronizeReferenceTime();
  return true;
}

void CTarvockRemoteTimeModule::TData::Save(res::CEditResRef& dictionary) {
  dictionary.AddPair(NS("reference_time"), mReferenceTime);
  dictionary.AddPair(NS("elapsed_msecs"), mElapsed);
  mDisplay.mLastSaveMark = NowMs();
}

// ---- the module ----

CTarvockRemoteTimeModule::CTarvockRemoteTimeModule() {
  if (gui::CGameDataManager* manager = GetGameDataManager()) {
    manager->RegisterProvider(&mData);
    manager->RegisterProvider(&mData.mDisplay);
  }
}

CTarvockRemoteTimeModule::~CTarvockRemoteTimeModule() {
  if (mRegistered || mTrigger) End();
  if (gui::CGameDataManager* manager = GetGameDataManager()) {
    manager->UnregisterProvider(&mData.mDisplay);
    manager->UnregisterProvider(&mData);
  }
}

void CTarvockRemoteTimeModule::ConfigureServer(const char* url, u16 port, const char* serverVersion) {
  mConfigured = online::CheckServerUrl(url, "time server");
  Configure(mConfigured ? url : "", port, serverVersion);
  mUrl = url ? url : "";
}

int CTarvockRemoteTimeModule::Init() {
  resLock settings;
  CTarvockGameApp::GetOnlineSettings(settings, CTarvockGameApp::GetInstance(),
                                     CTarvockGameApp::kRemoteTimeServerSettings);
  if (settings.IsValid())
    ConfigureServer(settings.DictFind("Url").AsString(""), u16(settings.DictFind("Port").AsUInt(0)),
                    settings.DictFind("ServerVersion").AsString(""));
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgQueryRefTime>(this, &CTarvockRemoteTimeModule::OnQueryRefTime);
    application->RegisterCallback<TMsgOnAppToForeground>(this, &CTarvockRemoteTimeModule::OnAppToForeground);
    application->RegisterCallback<TMsgGetOnlineServerTimeRequest>(this, &CTarvockRemoteTimeModule::OnServerTimeRequest);
    mRegistered = true;
  }
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(NS(kTrigger), gut::TTriggerCallback(gut::TTriggerCallback::TPlain(
                                              this, &CTarvockRemoteTimeModule::OnGetOnlineServerTime)));
    mTrigger = true;
  }
  return 0;
}

void CTarvockRemoteTimeModule::End() {
  DropRequests();
  mPending = -1;
  if (mRegistered)
    if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  mRegistered = false;
  if (mTrigger)
    if (CGameStates* states = GetGameStatesService()) states->UnregisterTrigger(NS(kTrigger));
  mTrigger = false;
}

void CTarvockRemoteTimeModule::Update(u32 ms) {
  CRestTimeModule::Update(ms);
  TakeNetworkTime();
  WaitNetworkTime(ms);
  mData.Update(NowMs());
}

bool CTarvockRemoteTimeModule::AskNetworkTime() {
  if (!social::CPriorityQueues::Exists()) return false;
  social::CPriorityQueues* queue = social::CPriorityQueues::GetInstance();
  if (!queue->IsServiceSetUp(social::CPriorityQueues::kNTP)) return false;
  if (!mNetworkTimeAsked) queue->AppendRecord(social::CPriorityQueues::kNTP, cfg::CreateObject<social::queue::TNTP>(0));
  mNetworkTimeAsked = true;
  return true;
}

void CTarvockRemoteTimeModule::TakeNetworkTime() {
  if (!mNetworkTimeAsked || !social::ntp::CNTP::Exists()) return;
  const social::ntp::CNTP* client = social::ntp::CNTP::GetInstance();
  if (client->IsRequested() || client->GetTime() <= 0) return;
  mNetworkTimeAsked = false;
  mNetworkTime = true;
  mData.mServerTime = u32(client->GetTime());
  mData.SynchronizeReferenceTime();
  mData.MarkChanged();
  std::printf("quillbrawler: network time %u from the time client\n", mData.mServerTime);
  if (mPending >= 0) {
    // What waits for the time server is answered now; the time server's later word changes nothing.
    mAnsweredByNetwork = mPending;
    mPending = -1;
    Answer(mAnsweredByNetwork, false, mData.Current());
  }
}

void CTarvockRemoteTimeModule::WaitNetworkTime(u32 ms) {
  // Only the network time client was asked: it gets a bounded while, then the fetch has failed.
  if (mPending < 0 || mConfigured || !mNetworkTimeAsked) return;
  mNetworkWaitMs += ms;
  if (mNetworkWaitMs < kNetworkWaitMs) return;
  const s32 id = mPending;
  mPending = -1;
  std::printf("quillbrawler: the network time client did not answer\n");
  Answer(id, true, 0);
}

bool CTarvockRemoteTimeModule::Fetch(s32 id) {
  if (!mConfigured) return false;
  RestGetTime(id);
  return true;
}

void CTarvockRemoteTimeModule::Answer(s32 id, bool failed, u32 time) {
  if (CChannel* application = ApplicationChannel())
    application->SendMessage(TMsgGetOnlineServerTimeResponse{id, failed, time});
  Raise(failed ? "TARVOCK_OnlineServerTimeRetrieved_ERR" : "TARVOCK_OnlineServerTimeRetrieved_OK");
}

void CTarvockRemoteTimeModule::OnGetOnlineServerTime() {
  if (mData.mServerTime != 0) {
    Raise("TARVOCK_OnlineServerTimeRetrieved_OK");
    return;
  }
  // The answer to the request on its way answers this call too.
  if (mPending >= 0) return;
  const s32 id = s32(NextRequestId());
  // The network time client is asked first; the time server answers meanwhile, or alone.
  const bool network = AskNetworkTime();
  if (Fetch(id)) {
    mPending = id;
    return;
  }
  if (network) {
    mPending = id;
    mNetworkWaitMs = 0;
    return;
  }
  std::printf("quillbrawler: no time server is configured\n");
  Answer(id, true, 0);
}

void CTarvockRemoteTimeModule::OnServerTimeRequest(const TMsgGetOnlineServerTimeRequest* msg) {
  if (mData.mServerTime != 0) {
    Answer(msg->mRequestId, false, mData.Current());
    return;
  }
  if (!Fetch(msg->mRequestId)) Answer(msg->mRequestId, true, 0);
}

void CTarvockRemoteTimeModule::OnQueryRefTime(const TMsgQueryRefTime* msg) {
  TMsgQueryRefTime* query = const_cast<TMsgQueryRefTime*>(msg);
  query->mAnswered = true;
  query->mTime = mData.Current();
  query->mFromServer = mData.mServerTime != 0;
}

void CTarvockRemoteTimeModule::OnAppToForeground(const TMsgOnAppToForeground*) {
  mData.mServerTime = 0;
  mNetworkTime = false;
  mData.SynchronizeReferenceTime();
  const s32 id = s32(NextRequestId());
  const bool network = AskNetworkTime();
  mNetworkWaitMs = 0;
  if (Fetch(id) || network) mPending = id;
}

void CTarvockRemoteTimeModule::OnRestTime(res::CEditResRef& response, bool error, s32 tag) {
  // A fetch the network time client answered is over.
  if (tag == mAnsweredByNetwork) {
    mAnsweredByNetwork = -1;
    return;
  }
  // The network time client's time stands; the time server's answer is only passed on.
  const bool read = mNetworkTime ? !error : mData.SynchronizeServerTime(response, error);
  const u32 time = mData.mServerTime != 0 ? mData.Current() : 0;
  const bool failed = error || time == 0;
  if (tag == mPending) {
    mPending = -1;
    if (read) std::printf("quillbrawler: server time %u from %s\n", time, mUrl.c_str());
    else std::printf("quillbrawler: the time server did not answer (%s)\n", mUrl.c_str());
  }
  Answer(tag, failed, time);
}

}  // namespace qoz::game

#include "Modules/Metrics/CTarvockTelemetryModule.h"

#include <chrono>

#include "App/AppMessages.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "gut/CGameStates.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

CTarvockTelemetryModule::TSaveAllowed gSaveAllowed = nullptr;
CTarvockTelemetryModule::TDateClock gDateClock = nullptr;

// A whole number in [1, limit] from an unsigned or non-negative signed cell; 0 for anything else.
u32 ReadBounded(const resLock& cell, u32 limit) {
  u32 value = 0;
  if (cell.GetType() == res::TYPE_UINT) value = cell.GetUInt();
  else if (cell.GetType() == res::TYPE_INT && cell.GetInt() > 0) value = u32(cell.GetInt());
  return value <= limit ? value : 0;
}

u32 UtcSeconds() {
  if (gDateClock) return gDateClock();
  const u64 seconds = sal::GetUtcDateTime().ToSeconds();
  return seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(seconds);
}

// Which of the keys the module adds the parameters already hold, as ids or as texts; one pass.
enum : u32 { kHasEvent = 1, kHasDate = 2, kHasUid = 4 };
u32 KeysHeld(const res::CEditResRef& dict) {
  u32 held = 0;
  for (u32 i = 0; i < dict.GetSize(); ++i) {
    const res::CEditResRef k = dict.DictKey(i);
    const u32 type = k.GetType();
    const char* text = type == res::TYPE_STRING ? k.AsString("") : type == res::TYPE_ID ? k.GetId().c_str() : nullptr;
    if (!text) continue;
    if (sal::StrCmp(text, "event", -1) == 0) held |= kHasEvent;
    else if (sal::StrCmp(text, "event_date", -1) == 0) held |= kHasDate;
    else if (sal::StrCmp(text, "uid", -1) == 0) held |= kHasUid;
  }
  return held;
}

}  // namespace

void CTarvockTelemetryModule::SetSaveAllowedCheck(TSaveAllowed check) { gSaveAllowed = check; }
void CTarvockTelemetryModule::SetDateClock(TDateClock clock) { gDateClock = clock; }

void CTarvockTelemetryModule::ReadSettings(const resLock& section, TSettings& out) {
  out = TSettings();
  if (section.GetType() != res::TYPE_DICT) return;
  const resLock url = section.DictFind("Url");
  if (url.GetType() == res::TYPE_STRING) {
    const char* text = url.AsString("");
    const u32 length = sal::StrLen(text);
    // Only a web address of bounded length; anything else keeps the local default.
    if (length > 0 && length <= kMaxUrl &&
        (sal::StrICmp(text, "http://", 7) == 0 || sal::StrICmp(text, "https://", 8) == 0))
      out.mUrl = text;
  }
  if (const u32 port = ReadBounded(section.DictFind("Port"), 0xFFFF)) out.mPort = u16(port);
  if (const u32 timeOut = ReadBounded(section.DictFind("timeout"), kMaxTimeOut)) out.mTimeOut = timeOut;
  if (const u32 items = ReadBounded(section.DictFind("max_items_to_send"), kMaxItems)) out.mMaxItems = items;
  if (const u32 wait = ReadBounded(section.DictFind("min_time_to_upload"), kMaxMinTime)) out.mMinTime = wait;
  if (const u32 queued = ReadBounded(section.DictFind("max_queued_items"), kMaxQueued)) out.mMaxQueued = queued;
  const resLock enabled = section.DictFind("module_enabled");
  const u32 type = enabled.GetType();
  if (type == res::TYPE_UINT || type == res::TYPE_INT) out.mEnabled = enabled.AsInt(0) != 0;
  else if (type == res::TYPE_ID || type == res::TYPE_STRING) out.mEnabled = enabled.AsId(NS()) == NS("true");
  const resLock rules = section.DictFind("error_handling");
  if (rules.GetType() == res::TYPE_DICT) out.mErrorHandling = rules;
}

CTarvockTelemetryModule::CTarvockTelemetryModule() {
  resLock settings;
  if (CTarvockGameApp* app = CTarvockGameApp::GetInstance())
    CTarvockGameApp::GetOnlineSettings(settings, app, CTarvockGameApp::kTelemetrySettings);
  Start(settings);
}

CTarvockTelemetryModule::CTarvockTelemetryModule(const resLock& settings) { Start(settings); }

void CTarvockTelemetryModule::Start(const resLock& settings) {
  ReadSettings(settings, mSettings);
  res::EditRes rules(mSettings.mErrorHandling);
  Configure(mSettings.mUrl.c_str(), mSettings.mPort, s32(mSettings.mTimeOut), mSettings.mMaxItems, mSettings.mMinTime,
            mSettings.mEnabled, rules.FindRoot(), mSettings.mMaxQueued);
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgSendMetric>(this, &CTarvockTelemetryModule::OnSendMetric);
    application->RegisterCallback<TMsgTokenSet>(this, &CTarvockTelemetryModule::OnTokenSet);
    application->RegisterCallback<TMsgOnAppFocusChanged>(this, &CTarvockTelemetryModule::OnAppFocusChanged);
  }
  if (CGameStates* states = GetGameStatesService()) {
    states->RegisterTrigger(NS("TARVOCK_ForceEventsUpload"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CTarvockTelemetryModule::OnForceUpload)));
    states->RegisterTrigger(NS("TARVOCK_CancelForceEventsUpload"),
                            gut::TTriggerCallback(gut::TTriggerCallback::TPlain(this, &CTarvockTelemetryModule::OnCancelForceUpload)));
    mTriggersRegistered = true;
  }
}

CTarvockTelemetryModule::~CTarvockTelemetryModule() {
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (mTriggersRegistered)
    if (CGameStates* states = GetGameStatesService()) {
      states->UnregisterTrigger(NS("TARVOCK_ForceEventsUpload"));
      states->UnregisterTrigger(NS("TARVOCK_CancelForceEventsUpload"));
    }
}

void CTarvockTelemetryModule::Update(u32 ms) {
  CTelemetryRestModule::Update(ms);
  ApplySaveSwitch();
}

bool CTarvockTelemetryModule::FlushBeforeExit(u32 maxMs) {
  CTelemetryProvider& events = GetProvider();
  const auto waiting = [&] { return IsUploading() || events.GetQueuedCount() > 0 || !events.GetPendingFiles().empty(); };
  // The states switch the module off outside a match; the end uploads whatever the settings allow.
  if (events.GetUid().IsEmpty()) return true;
  // One batch after the other, as long as each is taken: an upload that took nothing (refused,
  // failed, or every event kept for a retry) ends the wait at once, so a service that is down costs
  // the end one attempt.
  bool started = false;
  u32 held = 0;
  // Real time: the engine's clock may be one that only the frames move.
  using TClock = std::chrono::steady_clock;
  const TClock::time_point begin = TClock::now();
  TClock::time_point last = begin;
  while (waiting()) {
    const TClock::time_point now = TClock::now();
    if (now - begin >= std::chrono::milliseconds(maxMs)) break;
    if (!IsUploading()) {
      if (started && events.GetEventCount() >= held) break;
      Upload();
      if (!IsUploading()) break;
      started = true;
      held = events.GetEventCount();
    }
    qot::NetUpdate();
    qot::CQueueManager::Update(qot::GetQueueManager());
    CRestModule::Update(u32(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
    last = now;
    sal::SleepMs(1);
  }
  const bool sent = !started || !waiting();
  // The unanswered upload's events become unsent again, for SaveNow to keep.
  if (IsUploading()) End();
  return sent;
}

void CTarvockTelemetryModule::ApplySaveSwitch() {
  bool allowed;
  if (gSaveAllowed) {
    allowed = gSaveAllowed();
  } else {
    const CTarvockGameApp* app = CTarvockGameApp::GetInstance();
    allowed = app && app->CanSave();
  }
  SetParkOnAdd(allowed);
}

void CTarvockTelemetryModule::OnSendMetric(const TMsgSendMetric* message) {
  if (!message->mDict || !message->mName) return;
  const res::CEditResRef source = message->mDict->FindRoot();
  if (source.GetType() != res::TYPE_DICT) return;
  mScratch.Clear(0);
  mScratch.NewCell(res::TYPE_DICT);
  res::CEditResRef root = mScratch.GetRoot();
  // The parameters' values are the collector's (texts and numbers); anything else is copied whole.
  // Text keys are known new from the set, which spares the dictionary's search of every pair before.
  mScratchKeys.Reset(source.GetSize());
  for (u32 i = 0; i < source.GetSize(); ++i) {
    const res::CEditResRef key = source.DictKey(i);
    const res::CEditResRef value = source.Item(i);
    if (key.GetType() != res::TYPE_STRING) {
      root.AddPair(key, value);
      continue;
    }
    const res::StrData name = key.GetString();
    const CTextKeySet::EInsert seen = mScratchKeys.Insert(name.mStr, name.mLength);
    switch (value.GetType()) {
      case res::TYPE_STRING: AddPairAsSeen(root, name, value.GetString(), seen); break;
      case res::TYPE_UINT: AddPairAsSeen(root, name, value.GetUInt(), seen); break;
      case res::TYPE_INT: AddPairAsSeen(root, name, value.GetInt(), seen); break;
      case res::TYPE_FLOAT: AddPairAsSeen(root, name, value.GetFloat(), seen); break;
      default:
        if (seen != CTextKeySet::kTaken) root.AddPair(key, value);
        break;
    }
  }
  // The parameters come first: a key they already hold keeps its value. Those KeysHeld did not find
  // are new to the dictionary.
  const u32 held = KeysHeld(root);
  if (!(held & kHasEvent)) AddNewPair(root, res::StrData("event"), res::StrData(message->mName));
  if (!(held & kHasDate)) AddNewPair(root, res::StrData("event_date"), UtcSeconds());
  ApplySaveSwitch();
  // The uploader keeps the user id apart from the parameters: the module's own goes to it directly;
  // a "uid" the parameters hold is taken out of the tree by the uploader.
  if (held & kHasUid) AddEvent(mScratch);
  else AddEvent(mScratch, GetProvider().GetUid());
}

void CTarvockTelemetryModule::OnTokenSet(const TMsgTokenSet* message) {
  if (message->mType != TOKEN_TYPE_USER_ID) return;
  SetUID(message->mToken.c_str());
}

void CTarvockTelemetryModule::OnAppFocusChanged(const TMsgOnAppFocusChanged* message) {
  if (!message->mHasFocus) SaveNow();
}

void CTarvockTelemetryModule::OnForceUpload() { RequestFlush(); }
void CTarvockTelemetryModule::OnCancelForceUpload() { CancelFlush(); }

}  // namespace qoz::game

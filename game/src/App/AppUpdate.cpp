// The application after start-up: the per-tick update (automatic saving, frame pacing, a requested
// restart), saving the settings, the low-rate mode while a level loads, the application's own script
// functions and its focus and foreground handlers.
#include "App/AppInternal.h"
#include "App/AppMessages.h"
#include "App/AppStandIns.h"
#include "Modules/Social/CSocialBridge.h"
#include "Modules/FrontEnd/CSystemInfoProvider.h"
#include "App/CTarvockGameApp.h"
#include "App/SecondStageStandIns.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "GuiControls/CGUIAssetsCache.h"
#include "gut/CEngine.h"
#include "gut/CGameStates.h"
#include "gut/CTelephonyService.h"
#include "qot/io/CFileSystem.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/paths.h"
#include "shell/GLView.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;
using app::Create;

// Set by "TARVOCK_RestartGame", consumed by the next Update.
bool gRestartRequested = false;
s32 gLastTrimTime = 0;

void SystemSleep(u32 ms) { sal::SleepMs(ms); }
CTarvockGameApp::TSleeper gSleeper = &SystemSleep;

s32 Now() { return s32(sal::GetTimeMs()); }

CGameStates* States(CTarvockGameApp* app) { return app ? app->GetGameStates() : nullptr; }

void Raise(CTarvockGameApp* app, const NS& action) {
  if (CGameStates* states = States(app)) states->RaiseAction(action);
}

}  // namespace

void CTarvockGameApp::SetSleeper(TSleeper sleeper) { gSleeper = sleeper ? sleeper : &SystemSleep; }

s32 CTarvockGameApp::GetPacingSleep(s32 lastFrameTime, u32 fpsLimit, s32 now) {
  if (fpsLimit == 0) return 0;
  const s64 wait = s64(lastFrameTime) + s64(s32(1000.0 / double(fpsLimit))) - s64(now);
  return wait >= 1 ? s32(wait) : 0;
}

bool CTarvockGameApp::Update() {
  const s32 lastFrame = mData ? mData->mLastFrameTime : Now();
  // 2. Once the saved data has been left unchanged for a second. A change stamped in the very
  // millisecond of the last save may have come after it: it is saved once more.
  if (mData) {
    if (gui::CGameDataManager* data = GetGameDataManager()) {
      const s32 changed = s32(data->GetLatestChangeTime());
      if (mData->mLastSaveTime <= changed && changed < Now() - kSaveDelay && CanSave()) SaveSettings();
    }
  }
  // 3. The GUI assets cache is trimmed at most once a second.
  const s32 now = Now();
  if (gLastTrimTime == 0 || gLastTrimTime < now - 1000) {
    gLastTrimTime = now;
    if (CGUIAssetsCache* cache = CSingleton<CGUIAssetsCache>::Get()) cache->Trim();
  }
  // 4. Performs a requested sleep; a quit request is answered below.
  CGameApp::Update();
  // The developers' overlays, drawn with the next frame.
  DrawDebugDrawer(GetEngine());
  // 5-6.
  if (mData) {
    // A seeded run's clock moves only between frames: sleeping would only stretch the run.
    const s32 sleep = IsSeeded() ? 0 : GetPacingSleep(lastFrame, mData->mFpsLimit, Now());
    if (sleep > 0) gSleeper(u32(sleep));
    mData->mLastFrameTime = Now();
  }
  // 7.
  if (gRestartRequested) {
    gRestartRequested = false;
    EndGame();
    InitGame();
  }
  // The program ends only on a quit request; the game itself always keeps running.
  return !IsQuitRequested();
}

bool CTarvockGameApp::CanSave() const {
  qot::io::IFileSystem* save = GetSaveFileSystem();
  if (!save || save->IsReadOnly()) return false;
  return mData && mData->mSecondStageDone && (!mData->mInMatch || mData->mPaused);
}

void CTarvockGameApp::SaveSettings() {
  if (!CanSave()) return;
  qot::io::CFileId file;
  gui::CGameDataManager* data = GetGameDataManager();
  if (data && GetSettingsFile(file)) data->Save(file);
  // Also when nothing could be written: the automatic save waits for the next change.
  if (mData) mData->mLastSaveTime = Now();
}

void CTarvockGameApp::SetLoadingUpdatePeriod() {
  if (CGameModuleManager* modules = GetModuleManager()) modules->SetUpdatePeriod(kLoadingUpdatePeriod);
  CChannelRegistry::Get()->SetUpdatePeriod(kLoadingUpdatePeriod);
}

void CTarvockGameApp::SetPlayUpdatePeriod() {
  if (CGameModuleManager* modules = GetModuleManager()) modules->SetUpdatePeriod(kUpdatePeriod);
  CChannelRegistry::Get()->SetUpdatePeriod(kUpdatePeriod);
}

gut::CCommunityModule* CTarvockGameApp::GetCommunityModule() const { return mData ? mData->mCommunity : nullptr; }

CSystemInfoProvider* CTarvockGameApp::GetSystemInfoProvider() const { return mData ? mData->mSystemInfo : nullptr; }

// --- Script functions ----------------------------------------------------------------------------

void CTarvockGameApp::TData::OnSetTimeout(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("Name"), arguments, NS());
  TTimeout& timeout = mTimeouts[name];
  timeout.mStart = Now();
  timeout.mDuration = float(GetPropUInt(NS("Value"), arguments, 0));
}

void CTarvockGameApp::TData::OnCheckTimeout(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("Name"), arguments, NS());
  const NS onTimeout = GetPropHashString(NS("OnTimeout"), arguments, NS());
  const NS onNoTimeout = GetPropHashString(NS("OnNoTimeout"), arguments, NS());
  const auto found = mTimeouts.find(name);
  const bool running = found != mTimeouts.end() && float(found->second.mStart) + found->second.mDuration >= float(Now());
  Raise(mApp, running ? onNoTimeout : onTimeout);
}

void CTarvockGameApp::TData::OnResetTimeout(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("Name"), arguments, NS());
  const auto found = mTimeouts.find(name);
  // The time-out runs its whole duration again from now.
  if (found != mTimeouts.end()) found->second.mStart = Now();
}

void CTarvockGameApp::TData::SetFpsMode(s32 mode) {
  CGameModuleManager* modules = mApp ? mApp->GetModuleManager() : nullptr;
  mFpsMode = mode;
  if (!modules) return;
  CFrameRateMeterModule* meter = modules->FindModule<CFrameRateMeterModule>();
  if (mode == 0) {
    if (meter) mApp->RemoveModule<CFrameRateMeterModule>();
    return;
  }
  if (!meter) {
    meter = Create<CFrameRateMeterModule>();
    mApp->AddGameModule(meter, false);
    meter = modules->FindModule<CFrameRateMeterModule>();
    if (!meter) return;
  }
  modules->EnableModule(modules->FindModule(meter));
  meter->SetDisplayMode(mode);
}

void CTarvockGameApp::TData::OnSwitchFPSMode() { SetFpsMode((mFpsMode + 1) % 4); }

void CTarvockGameApp::TData::OnSetRenderScale(const CPropTable& arguments) {
  CEngine* engine = mApp ? mApp->GetEngine() : nullptr;
  if (!engine) return;
  const u32 mode = GetPropUInt(NS("mode"), arguments, 0);
  const CGameParams* params = CGameParams::Get();
  if (mode == 1) {
    float scale = params->GetParamByName("render_scale_factor");
    if (scale == 0.0f) scale = 1.0f;
    if (mRenderScale != scale) engine->SetRenderQuality(scale, params->GetParamByName("antialiasing_enabled") != 0.0f);
    mRenderScale = scale;
  } else if (mode == 0) {
    if (mRenderScale != 1.0f)
      engine->SetRenderQuality(1.0f, params->GetParamByName("menu_antialiasing_enabled") != 0.0f);
    mRenderScale = 1.0f;
  }
}

void CTarvockGameApp::TData::OnTriggerReloadGameStates(const CPropTable& arguments) {
  CChannel* channel = mApp ? mApp->GetApplicationChannel() : nullptr;
  if (!channel) return;
  const resFileId file = GetPropFileId(NS("filename"), arguments, resFileId());
  const qot::io::CFileId id = file.GetFileId();
  TMsgReloadGameStates message;
  message.mState = GetPropHashString(NS("StateName"), arguments, NS());
  message.mFileName = qot::HashStringCS(id.GetFileName().GetFullName().c_str());
  // Outside the state graph's own call: at the next flush of the channels.
  channel->DelayMessage(message, 0);
}

void CTarvockGameApp::TData::OnRestartGame() { gRestartRequested = true; }

void CTarvockGameApp::TData::OnSetSPEntryPoint(const CPropTable& arguments) {
  mEntryPoint = GetPropHashString(NS("action"), arguments, NS());
}

void CTarvockGameApp::TData::OnCheckSPEntryPoint(const CPropTable& arguments) {
  if (mEntryPoint.IsEmpty()) {
    Raise(mApp, GetPropHashString(NS("NoEntryPoint"), arguments, NS()));
    return;
  }
  // Cleared first: the action may call the check again.
  const NS entry = mEntryPoint;
  mEntryPoint = NS();
  Raise(mApp, entry);
}

void CTarvockGameApp::TData::OnSetDataTokenList(const CPropTable& arguments) {
  if (!mSystemInfo) return;
  resFileId file = GetPropFileId(NS("file"), arguments, resFileId());
  if (file.IsEmpty()) return;
  qot::io::CFileId id = file.GetFileId();
  // The list is read from the caches folder whatever folder the states name.
  id.SetPath(sal::GetCachePath(), true);
  if (sal::StrCmp(id.GetFileName().GetName().c_str(), "..") == 0) return;
  resLock document;
  if (!OpenResLock(document, resFileId(id))) return;
  const resLock tokens = document.DictFind("TokenList");
  if (tokens.IsValid()) mSystemInfo->SetDataVersions(tokens);
}

// --- Platform events -----------------------------------------------------------------------------

void CTarvockGameApp::TData::OnForeground() {
  sal::EnableGameControllers(true, false);
  CGameModuleManager* modules = mApp->GetModuleManager();
  if (modules) {
    const u32 index = modules->FindModuleByName(NS("CommunityManagerModule"));
    if (index != CGameModuleManager::kNoModule)
      if (auto* community = dynamic_cast<social::CCommunityManagerModule*>(modules->GetModule(index)))
        community->OnAppToForeground();
  }
  if (CChannel* channel = mApp->GetApplicationChannel()) channel->SendMessage(TMsgOnAppToForeground{});
  Raise(mApp, NS("TARVOCK_OnAppToForeground"));
}

void CTarvockGameApp::TData::OnFocusChanged() {
  CTelephonyService* telephony = static_cast<CTelephonyService*>(mApp->GetServiceByName(NS("TelephonyService")));
  const bool focus = telephony && telephony->HasFocus();
  // The application may be torn down by what a raised action runs: keep what is needed.
  CTarvockGameApp* app = mApp;
  if (focus) {
    Raise(app, NS("TARVOCK_OnAppFocusChanged_Gained"));
  } else {
    if (CGameModuleManager* modules = app->GetModuleManager()) {
      const u32 index = modules->FindModuleByName(NS("CommunityManagerModule"));
      if (index != CGameModuleManager::kNoModule)
        if (auto* community = dynamic_cast<social::CCommunityManagerModule*>(modules->GetModule(index)))
          community->SaveBackup();
      if (modules->FindModuleByName(NS("CSocialBridge")) != CGameModuleManager::kNoModule)
        if (auto* bridge = dynamic_cast<social::CSocialBridge*>(modules->GetModule(modules->FindModuleByName(NS("CSocialBridge")))))
          bridge->LaunchAlert();
    }
    app->SaveSettings();
    Raise(app, NS("TARVOCK_OnAppFocusChanged_Lost"));
  }
  if (CChannel* channel = app->GetApplicationChannel()) channel->SendMessage(TMsgOnAppFocusChanged{focus});
}

}  // namespace qoz::game

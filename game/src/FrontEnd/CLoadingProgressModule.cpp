#include "FrontEnd/CLoadingProgressModule.h"

#include "Data/DataReaders.h"
#include "FrontEnd/FrontEndSupport.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/IOWriter.h"
#include "res/ResFile.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::game {
namespace {

using NS = qot::HashStringNS;

const char* const kSetLoadingProgressState = "TARVOCK_SetLoadingProgressState";
const char* const kSetLoadingProfileProgress = "TARVOCK_SetLoadingProfileProgress";
const char* const kSaveSplashScreen = "TARVOCK_SaveSplashScreen";
const char* const kRequestDownloadContent = "TARVOCK_RequestDownloadContent";
const char* const kDownloadContentReceived = "TARVOCK_RequestDownloadContent_Received";

// The GUI's text escape that switches the text colour: 0xAC, "C" and the colour's digit.
constexpr char kColourEscape = char(0xAC);

char gProgressText[CLoadingProgressProvider::kTextCapacity];

CTranslate* Translation() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CTranslate>() : nullptr;
}

// The translation, the key itself when the service has none for it.
const char* Translated(CTranslate* translate, const char* key) {
  const char* text = translate->Translate(key);
  return text ? text : key;
}

gut::app::CDownloadNewContentModule* ActiveDownload() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return nullptr;
  const u32 index = modules->FindModuleByName(NS(gut::app::CDownloadNewContentModule::kName));
  if (index == CGameModuleManager::kNoModule || modules->GetDesc(index).mState != CGameModuleManager::kActive)
    return nullptr;
  IGameModule* module = modules->GetModule(index);
  if (!module || module->GetTypeId() != dtl::TypeId<gut::app::CDownloadNewContentModule>::Id()) return nullptr;
  auto* download = static_cast<gut::app::CDownloadNewContentModule*>(module);
  return download->IsActive() ? download : nullptr;
}

// Measures what a save would write without keeping it.
class CCountingStream final : public qot::IOutputStream {
 public:
  u32 Write(const void*, u32 n) override {
    mCount += n;
    return n;
  }
  u64 mCount = 0;
};

resFileId CacheFile(const char* name) {
  qot::io::CFileId id;
  id.SetPath(sal::GetCachePath(), true);
  id.SetFileName(name);
  return resFileId(id);
}

// Copies the picture to the caches folder under a temporary name, renamed into place once every byte
// of its size was read and written; a read that ends early or a failed write leaves nothing behind.
bool CopySplash(const resFileId& source, const char* target) {
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files) return false;
  const qot::io::CFileId id = source.GetFileId();
  u32 size = 0;
  if (!files->GetFileSize(id, &size) || size > CLoadingProgressModule::kMaxSplashBytes) return false;
  qot::IInputStream* in = files->OpenRead(id);
  if (!in) return false;
  char temporary[1024];
  sal::SPrintf(temporary, s32(sizeof temporary), "%s.part", target);
  salHandle out;
  bool ok = sal::FileOpen(out, temporary, sal::FILE_MODE_WRITE);
  static char chunk[CLoadingProgressModule::kCopyChunk];
  for (u32 copied = 0; ok && copied < size;) {
    const u32 wanted = size - copied < u32(sizeof chunk) ? size - copied : u32(sizeof chunk);
    const u32 read = in->Read(chunk, wanted);
    // A file shorter than its size said: stop rather than wait for bytes that never come.
    if (read == 0 || read > wanted) ok = false;
    else if (sal::FileWrite(out, chunk, s32(read)) != s32(read)) ok = false;
    else copied += read;
  }
  files->CloseRead(in);
  if (!out.IsEmpty() && sal::FileClose(out) != 0) ok = false;
  if (ok) ok = sal::FileRename(temporary, target);
  if (!ok) sal::FileDelete(temporary);
  return ok;
}

}  // namespace

// ---- the provider ----

CLoadingProgressProvider::CLoadingProgressProvider() {
  if (gui::CGameDataManager* manager = GetGameDataManager()) {
    manager->RegisterProvider(this);
    mRegistered = true;
  }
}

CLoadingProgressProvider::~CLoadingProgressProvider() {
  if (!mRegistered) return;
  if (gui::CGameDataManager* manager = GetGameDataManager(); manager && manager->IsRegistered(this))
    manager->UnregisterProvider(this);
}

void CLoadingProgressProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = description.Item(1u).AsId(NS());
  query->mKind = 0;
  // Every binding with a picture names the default splash; the last one read counts.
  if (description.GetSize() > 2) mDefaultSplash = description.Item(2u).AsFileId(resFileId());
}

float CLoadingProgressProvider::GetSpeedThreshold() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? ResReadFloat(app->GetConfigRoot().DictFind("download_speed_treshold"), 50.0f) : 50.0f;
}

bool CLoadingProgressProvider::IsLowSpeed() const { return mSpeed <= GetSpeedThreshold(); }

bool CLoadingProgressProvider::GetBool(const gui::CGameDataQuery& query) {
  if (query.mKey == NS("is_downloading")) return mPhase == 0;
  if (query.mKey == NS("is_low_speed")) return IsLowSpeed();
  return false;
}

float CLoadingProgressProvider::GetFloat(const gui::CGameDataQuery& query) {
  return query.mKey == NS("download_speed") ? mSpeed : 0.0f;
}

const char* CLoadingProgressProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey == NS("loading_progress_text")) return GetProgressText();
  if (query.mKey == NS("splash_screen")) {
    char cached[1024];
    CLoadingProgressModule::CacheFilePath(CLoadingProgressModule::kSplashFile, cached, sizeof cached);
    if (sal::PathExists(cached)) {
      sal::StrCopy(gProgressText, s32(sizeof gProgressText), cached);
      // A caches path too long for the answer would name another file once cut.
      if (sal::StrLen(cached) < sizeof gProgressText) return gProgressText;
    }
    return mDefaultSplash.IsEmpty() ? "" : mDefaultSplash.GetFullPath();
  }
  return "";
}

const char* CLoadingProgressProvider::GetProgressText() {
  gProgressText[0] = '\0';
  CTranslate* translate = Translation();
  if (!translate) return gProgressText;
  if (mPhase == 1) {
    sal::SPrintf(gProgressText, s32(sizeof gProgressText), "%s", Translated(translate, "LOADING"));
  } else if (mPhase == 0) {
    const char* text = Translated(translate, "DOWNLOADING");
    // No speed before one is measured: a 0.00 in the low-speed colour says what nobody knows yet.
    if (!(mSpeed > 0.0f))
      sal::SPrintf(gProgressText, s32(sizeof gProgressText), "%s", text);
    else if (IsLowSpeed())
      sal::SPrintf(gProgressText, s32(sizeof gProgressText), "%s (%cC1%.2f Kb/s%cC0)", text, kColourEscape,
                   double(mSpeed), kColourEscape);
    else
      sal::SPrintf(gProgressText, s32(sizeof gProgressText), "%s (%.2f Kb/s)", text, double(mSpeed));
  }
  return gProgressText;
}

// ---- the module ----

void CLoadingProgressModule::CacheFilePath(const char* name, char* out, u32 capacity) {
  const char* folder = sal::GetCachePath();
  const u32 length = sal::StrLen(folder);
  const bool slash = length > 0 && folder[length - 1] == '/';
  sal::SPrintf(out, s32(capacity), "%s%s%s", folder, slash ? "" : "/", name);
}

CLoadingProgressModule::CLoadingProgressModule()
    : mBar(cfg::CreateObject<CProgressBarProvider>(0, {}, NS(kBarName))),
      mProvider(cfg::CreateObject<CLoadingProgressProvider>(0)) {
  // The maximum first: a bar read before Init has a finite fraction.
  if (mBar) {
    mBar->SetMaximum(100);
    mBar->SetValue(0);
  }
}

CLoadingProgressModule::~CLoadingProgressModule() {
  if (mTriggers) End();
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  cfg::DestroyObject(0, mProvider);
  cfg::DestroyObject(0, mBar);
}

int CLoadingProgressModule::Init() {
  mState = kIdle;
  mShownPercent = 0;
  if (mBar) mBar->SetMaximum(100);
  if (CGameStates* states = GetGameStatesService()) {
    using TCallback = gut::TTriggerCallback;
    states->RegisterTrigger(NS(kSetLoadingProgressState),
                            TCallback(TCallback::TWithTable(this, &CLoadingProgressModule::OnSetLoadingProgressState)));
    states->RegisterTrigger(NS(kSetLoadingProfileProgress),
                            TCallback(TCallback::TWithTable(this, &CLoadingProgressModule::OnSetLoadingProfileProgress)));
    states->RegisterTrigger(NS(kSaveSplashScreen), TCallback(TCallback::TPlain(this, &CLoadingProgressModule::OnSaveSplashScreen)));
    states->RegisterTrigger(NS(kRequestDownloadContent),
                            TCallback(TCallback::TPlain(this, &CLoadingProgressModule::OnRequestDownloadContent)));
    mTriggers = true;
  }
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgGetOnlineExtraContentResponse>(this,
                                                                     &CLoadingProgressModule::OnMsgGetOnlineExtraContentResponse);
  return 1;
}

void CLoadingProgressModule::End() {
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  if (mTriggers)
    if (CGameStates* states = GetGameStatesService())
      for (const char* trigger : {kSetLoadingProgressState, kSetLoadingProfileProgress, kSaveSplashScreen,
                                  kRequestDownloadContent})
        states->UnregisterTrigger(NS(trigger));
  mTriggers = false;
}

void CLoadingProgressModule::EnterOnlineProfile() {
  mState = kOnlineProfile;
  if (mProvider) {
    mProvider->mPhase = 1;
    mProvider->Stamp();
  }
}

float CLoadingProgressModule::DownloadFraction(u64 done, u32 total) {
  if (total == 0) return 0.0f;
  return done < total ? float(double(done) / double(total)) : 1.0f;
}

void CLoadingProgressModule::Update(u32 ms) {
  (void)ms;
  u32 percent = 0;
  if (mState == kOnlineProfile) {
    percent = ProfilePercent(mProfileProgress);
  } else if (mState == kDownloading) {
    float fraction = mDownloadFraction;
    if (gut::app::CDownloadNewContentModule* download = ActiveDownload()) {
      const float speed = float(download->GetDownloadSpeed()) * (1.0f / 1024.0f);
      if (mProvider && speed != mProvider->mSpeed) {
        mProvider->mSpeed = speed;
        mProvider->Stamp();
      }
      fraction = DownloadFraction(download->GetDownloadedBytes(), download->GetTotalBytes());
      // An empty total answers 0 without being kept, as the stored fraction is the last real one.
      if (download->GetTotalBytes() != 0) mDownloadFraction = fraction;
    }
    if (fraction >= 1.0f) EnterOnlineProfile();
    percent = DownloadPercent(fraction);
  } else {
    return;
  }
  if (percent != mShownPercent) {
    if (mBar) mBar->SetValue(percent);
    mShownPercent = percent;
  }
}

void CLoadingProgressModule::OnSetLoadingProgressState(const CPropTable& arguments) {
  const NS state = GetPropHashString(NS("state"), arguments, NS());
  if (state == NS("downloading")) {
    mState = kDownloading;
    if (mProvider) {
      mProvider->mPhase = 0;
      mProvider->Stamp();
    }
  } else if (state == NS("online_profile")) {
    EnterOnlineProfile();
  } else if (state == NS("idle")) {
    mState = kIdle;
  }
}

void CLoadingProgressModule::OnSetLoadingProfileProgress(const CPropTable& arguments) {
  const float progress = GetPropFloat(NS("progress"), arguments, mProfileProgress);
  // A value that is no number would make the bar's percent meaningless: it counts as none.
  mProfileProgress = !(progress >= 0.0f) ? 0.0f : progress < 1.0f ? progress : 1.0f;
}

void CLoadingProgressModule::OnSaveSplashScreen() {
  if (!mProvider || mProvider->mDefaultSplash.IsEmpty()) return;
  char target[1024];
  CacheFilePath(kSplashFile, target, sizeof target);
  if (sal::PathExists(target)) sal::FileDelete(target);
  qot::io::CFileSystem* files = qot::io::CFileSystem::Instance();
  if (!files || !files->Exists(mProvider->mDefaultSplash.GetFileId())) return;
  if (!CopySplash(mProvider->mDefaultSplash, target))
    QOZ_ASSERT_MSG(false, "%s: the splash picture could not be copied to the caches folder", kName);
  mProvider->Stamp();
}

void CLoadingProgressModule::OnRequestDownloadContent() {
  CChannel* application = ApplicationChannel();
  if (!application) return;
  TMsgGetOnlineExtraContentRequest request;
  request.mRequestId = s32(NextRequestId());
  application->SendMessage(request);
}

void CLoadingProgressModule::OnMsgGetOnlineExtraContentResponse(const TMsgGetOnlineExtraContentResponse* msg) {
  if (msg && msg->mResult == 0 && msg->mContent && msg->mContent->GetRoot()) {
    CCountingStream measure;
    res::IOWriter writer;
    if (!writer.Save(&measure, *msg->mContent, res::ECompressionType::NONE) || measure.mCount > kMaxExtraContentBytes)
      QOZ_ASSERT_MSG(false, "%s: the extra-content answer is larger than 1 MiB: it is not kept", kName);
    else if (!res::SaveResFile(CacheFile(kExtraContentFile), *msg->mContent, res::ECompressionType::ZLIB))
      QOZ_ASSERT_MSG(false, "%s: the extra-content answer could not be written to the caches folder", kName);
  }
  frontend::RaiseStateAction(NS(kDownloadContentReceived));
}

}  // namespace qoz::game

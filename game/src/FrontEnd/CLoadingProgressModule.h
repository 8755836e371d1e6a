#pragma once
// The start-up loading screen's source. The game states say which phase the start-up is in
// ("downloading" new content, loading the "online_profile", or "idle"); while downloading the module
// follows "DownloadNewContent" and maps the bytes received to 0..95 % of the bar, while the profile
// loads it maps the progress the states report to 95..100 %. The bar is the level-bar provider
// "DownloadProgressBar"; the texts and flags are the GUI data provider "LoadingProgress". It also asks
// the online game services for the extra-content configuration (kept as "extra_content.cfg" in the
// caches folder) and can keep a copy of the current splash picture there ("remote_splash_screen")
// for the next start. Both files are written under a temporary name and renamed into place, so a
// failed write never leaves a partial file where a reader looks.
#include "FrontEnd/CProgressBarProvider.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "res/resFileId.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

struct TMsgGetOnlineExtraContentResponse;

class CLoadingProgressProvider final : public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "LoadingProgress";
  // The answer of "loading_progress_text" lives here until the next one.
  static constexpr u32 kTextCapacity = 128;

  // Registered with the GUI's game-data manager (when there is one) until destroyed.
  CLoadingProgressProvider();
  ~CLoadingProgressProvider() override;

  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }
  void BindQuery(gui::CGameDataQuery* query, const resLock& description) override;
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;

  // The text of the phase: "LOADING", or "DOWNLOADING" with the speed once one is measured (in the
  // second text colour at or below the threshold); empty without a translation service or in
  // another phase.
  const char* GetProgressText();
  bool IsLowSpeed() const;
  // The application configuration's "download_speed_treshold" (kilobytes a second), 50 without it.
  static float GetSpeedThreshold();
  void Stamp() { Touch(); }

  float mSpeed = 0.0f;  // kilobytes a second
  s32 mPhase = 2;       // 0 downloading, 1 loading the online profile
  resFileId mDefaultSplash;
  bool mRegistered = false;
};

class CLoadingProgressModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "LoadingProgress";
  static constexpr const char* kBarName = "DownloadProgressBar";
  static constexpr const char* kExtraContentFile = "extra_content.cfg";
  static constexpr const char* kSplashFile = "remote_splash_screen";
  // The largest extra-content answer kept (its binary form before compression) and splash copied.
  static constexpr u32 kMaxExtraContentBytes = 1u << 20;
  static constexpr u32 kMaxSplashBytes = 16u << 20;
  static constexpr u32 kCopyChunk = 20480;

  enum EState : s32 { kConstructed = -1, kIdle = 0, kDownloading = 1, kOnlineProfile = 2 };

  CLoadingProgressModule();
  ~CLoadingProgressModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CLoadingProgressModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  void OnSetLoadingProgressState(const CPropTable& arguments);
  void OnSetLoadingProfileProgress(const CPropTable& arguments);
  void OnSaveSplashScreen();
  void OnRequestDownloadContent();
  void OnMsgGetOnlineExtraContentResponse(const TMsgGetOnlineExtraContentResponse* msg);

  s32 GetState() const { return mState; }
  u32 GetShownPercent() const { return mShownPercent; }
  float GetDownloadFraction() const { return mDownloadFraction; }
  float GetProfileProgress() const { return mProfileProgress; }
  CProgressBarProvider* GetBar() const { return mBar; }
  CLoadingProgressProvider* GetProvider() const { return mProvider; }

  // The fraction of a download of `total` bytes with `done` received: 0 for an empty total, 1 once
  // all came.
  static float DownloadFraction(u64 done, u32 total);
  // The bar's percent: the download's 0..95 or the profile's 95..100, truncated.
  static u32 DownloadPercent(float fraction) { return u32(fraction * 95.0f); }
  static u32 ProfilePercent(float progress) { return u32(progress * 100.0f + (1.0f - progress) * 95.0f); }

  // The caches folder's file of that name, as a native path.
  static void CacheFilePath(const char* name, char* out, u32 capacity);

 private:
  void EnterOnlineProfile();

  s32 mState = kConstructed;
  CProgressBarProvider* mBar = nullptr;
  u32 mShownPercent = 0;
  CLoadingProgressProvider* mProvider = nullptr;
  float mDownloadFraction = 1.0f;
  float mProfileProgress = 0.0f;
  bool mTriggers = false;
};

}  // namespace qoz::game

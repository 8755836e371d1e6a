#include "Social/IGameCenter.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CAchievements.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/CFriends.h"
#include "Social/CLeaderboards.h"
#include "Social/PlayerPhotos.h"
#include "com/gcenter/CGameKit.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/hash/base64.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kIdReceived("GameCenterIDReceived");
const qot::HashStringConst kErrorDomain("GKErrorDomain");
const qot::HashStringConst kAllTime("AllTime");
const qot::HashStringConst kLastWeek("LastWeek");
const qot::HashStringConst kToday("Today");
// A photo's base64 text holds at most the bytes a photo may have.
constexpr u32 kMaxPhotoText = (photos::kMaxBytes + 2) / 3 * 4;

IGameCenter* gInstance = nullptr;
TGameCenterClock gClock = nullptr;

com::CGameKit* Kit() { return com::GetGameKit(); }

void Raise(const NS& action) {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

bool CommunityManagerPresent() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules && modules->FindModule<CCommunityManagerModule>();
}

// ---- the views ----

// What a presented view lists: the achievements or the leaderboards catalogue.
class CViewProvider final : public gui::IInformationProvider {
 public:
  explicit CViewProvider(bool leaderboards) : mLeaderboards(leaderboards) {}
  s32 GetCount() override {
    if (mLeaderboards) return CLeaderboards::Exists() ? s32(CLeaderboards::GetInstance()->GetCount()) : 0;
    return CAchievements::Exists() ? s32(CAchievements::GetInstance()->GetCount()) : 0;
  }
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  float GetValue(const TKey& key) override {
    if (mLeaderboards) {
      const CLeaderboards::TLeaderboard* board = Board();
      if (!board) return 0.0f;
      if (key == NS("score")) return float(board->mPlayerScore);
      if (key == NS("rank")) return float(board->mPlayerRank);
      return 0.0f;
    }
    if (key == NS("progress") && CAchievements::Exists()) {
      CAchievements* catalogue = CAchievements::GetInstance();
      if (mCurrent < 0 || u32(mCurrent) >= catalogue->GetCount()) return 0.0f;
      const float progress = catalogue->GetProgress(catalogue->GetName(u32(mCurrent)));
      return progress == progress ? progress : 0.0f;
    }
    return 0.0f;
  }
  const char* GetText(const TKey& key) override {
    if (key == NS("timescope")) {
      const IGameCenter* bridge = GameCenter_GetInstance();
      const NS filter = bridge ? bridge->mFilter : NS();
      return filter == kAllTime.Get() ? "All time" : filter == kLastWeek.Get() ? "This week" : filter == kToday.Get() ? "Today" : "";
    }
    if (key != NS("title")) return key.c_str();
    if (mLeaderboards) {
      const CLeaderboards::TLeaderboard* board = Board();
      return board ? (board->mTitle.IsEmpty() ? board->mName.c_str() : board->mTitle.c_str()) : "";
    }
    if (!CAchievements::Exists()) return "";
    CAchievements* catalogue = CAchievements::GetInstance();
    if (mCurrent < 0 || u32(mCurrent) >= catalogue->GetCount()) return "";
    return catalogue->GetTitle(catalogue->GetName(u32(mCurrent)));
  }

 private:
  const CLeaderboards::TLeaderboard* Board() const {
    if (!CLeaderboards::Exists()) return nullptr;
    CLeaderboards* catalogue = CLeaderboards::GetInstance();
    return mCurrent >= 0 && u32(mCurrent) < catalogue->GetCount() ? &catalogue->GetLeaderboard(u32(mCurrent)) : nullptr;
  }
  bool mLeaderboards;
  s32 mCurrent = 0;
};

struct TView {
  const char* mLayout;
  const char* mProviderName;
  bool mLeaderboards;
  // The presented view's delegate, held while it is presented; null when none is presented.
  IGameCenter* mDelegate = nullptr;
  CViewProvider* mProvider = nullptr;
};

TView gLeaderboardView{"data/gui/ui/gamecenter_leaderboards.ui.bin", "GameCenterLeaderboards", true};
TView gAchievementView{"data/gui/ui/gamecenter_achievements.ui.bin", "GameCenterAchievements", false};

bool Present(TView& view, IGameCenter* delegate) {
  if (view.mDelegate) return false;
  view.mProvider = cfg::CreateObject<CViewProvider>(0, cfg::TMemoryMonitorInfo(), view.mLeaderboards);
  if (!view.mProvider) return false;
  gui::IInformationProvider::Register(NS(view.mProviderName), view.mProvider);
  gut::popups::OpenPopup(qot::io::CFileId(view.mLayout));
  view.mDelegate = delegate;
  delegate->Retain();
  return true;
}

// The view closed: its pop-up, its provider and its hold on the delegate go. Answers the delegate
// (still held by the caller's own reference) or null when the view was not presented.
IGameCenter* Dismiss(TView& view) {
  IGameCenter* delegate = view.mDelegate;
  if (!delegate) return nullptr;
  view.mDelegate = nullptr;
  gut::popups::ClosePopup(qot::io::CFileId(view.mLayout));
  gui::IInformationProvider::Unregister(view.mProvider);
  cfg::DestroyObject(0, view.mProvider);
  view.mProvider = nullptr;
  return delegate;
}

// ---- photos ----

// The answer's photo bytes, bounded before they are decoded.
bool PhotoBytes(const resLock& answer, qot::CDynamicMemOutputStream& out) {
  const char* text = answer.DictFind("Photo").AsString(nullptr);
  if (!text) return false;
  const u32 length = sal::StrLen(text);
  return length > 0 && length <= kMaxPhotoText && qot::Base64Decode(text, length, out) && out.mSize > 0 &&
         out.mSize <= photos::kMaxBytes;
}

bool SavePhoto(const resLock& answer, qot::HashStringCS& player) {
  player = qot::HashStringCS(answer.DictFind("PlayerId").AsString(""));
  qot::CDynamicMemOutputStream bytes;
  if (player.IsEmpty() || !PhotoBytes(answer, bytes)) return false;
  const CFriends* friends = CFriends::Exists() ? CFriends::GetInstance() : nullptr;
  const bool saved = photos::Save(player.c_str(), bytes.mData, bytes.mSize, friends ? friends->GetResizeWidth() : 0,
                                  friends ? friends->GetResizeHeight() : 0);
  if (!saved) std::fprintf(stderr, "Game Center: the photo of %s is refused\n", player.c_str());
  return saved;
}

void OnFriendPhoto(const com::TGKError& error, const resLock& answer) {
  qot::HashStringCS player;
  if (error.IsError() || !SavePhoto(answer, player)) return;
  if (CFriends::Exists()) CFriends::GetInstance()->OnPhotoCached(player.c_str());
}

void OnLocalPhoto(const com::TGKError& error, const resLock& answer) {
  if (error.IsError() || !CommunityManagerPresent()) return;
  qot::HashStringCS player;
  if (!SavePhoto(answer, player)) return;
  // The record keeps its texture; the handle is not needed here.
  if (CFriends::Exists()) CFriends::GetInstance()->GetLocalPlayerImage(player.c_str());
}

bool RequestPhoto(const char* player, const com::CGameKit::THandler& handler) {
  com::CGameKit* kit = Kit();
  res::EditRes edit;
  res::CRes params;
  return kit && edit.GetRoot().AddPair(NS("PlayerId"), res::StrData(player)).ok && res::EditRes::ToRes(edit, params) &&
         kit->Request("LoadPhoto", &params, handler);
}

void OnPhotoPlayers(const com::TGKError& error, const resLock& answer) {
  if (error.IsError()) return;
  const u32 count = com::GameKitArraySize(answer, "Players");
  for (u32 i = 0; i < count; ++i) {
    const char* player = com::GameKitArrayItem(answer, "Players", i).DictFind("PlayerId").AsString(nullptr);
    if (player && *player) RequestPhoto(player, com::CGameKit::THandler(&OnFriendPhoto));
  }
}

s64 Now() { return gClock ? gClock() : sal::GetUnixTime(); }

// The instance, made when there is none.
IGameCenter* Instance() {
  if (!gInstance) gInstance = cfg::CreateObject<IGameCenter>(0);
  return gInstance;
}

void ForgetInstance() {
  IGameCenter* instance = gInstance;
  gInstance = nullptr;
  if (instance) instance->Release();
}

}  // namespace

// ---- the bridge ----

IGameCenter::~IGameCenter() {
  if (mObserved && com::GetGameKit() == mObserved)
    mObserved->RemoveAuthObserver(com::CGameKit::TAuthObserver(this, &IGameCenter::AuthenticationChanged));
}

void IGameCenter::Release() {
  if (mReferences > 1) {
    --mReferences;
    return;
  }
  mReferences = 0;
  IGameCenter* self = this;
  cfg::DestroyObject(0, self);
}

bool IGameCenter::IsGameCenterAvailable() {
  const com::CGameKit* kit = Kit();
  return kit && kit->IsConfigured() && com::IsGameCenterVersionAtLeast(kit->GetVersion(), "4.1");
}

void IGameCenter::Authenticate(const TCallback& callback) {
  mIsAuthenticated = kNotAuthenticated;
  mGameCenterAvailable = IsGameCenterAvailable();
  mCallback = callback;
  if (!mGameCenterAvailable) return;
  Retain();
  if (!Kit()->Authenticate(com::CGameKit::THandler(this, &IGameCenter::OnAuthenticated))) Release();
}

void IGameCenter::AuthenticateLocalPlayer(const TCallback& callback) { Authenticate(callback); }

void IGameCenter::AuthenticateLocalPlayerWithFilter(const TCallback& callback, const NS& filter) {
  mFilter = filter;
  Authenticate(callback);
}

void IGameCenter::OnAuthenticated(const com::TGKError& error, const resLock&) {
  if (!error.IsError()) {
    mIsAuthenticated = kAuthenticated;
    RegisterForAuthenticationNotification();
  }
  Release();
}

void IGameCenter::RegisterForAuthenticationNotification() {
  com::CGameKit* kit = Kit();
  if (!kit) return;
  if (mObserved && mObserved != kit && com::GetGameKit() == mObserved)
    mObserved->RemoveAuthObserver(com::CGameKit::TAuthObserver(this, &IGameCenter::AuthenticationChanged));
  kit->AddAuthObserver(com::CGameKit::TAuthObserver(this, &IGameCenter::AuthenticationChanged));
  mObserved = kit;
}

void IGameCenter::AuthenticationChanged(com::CGameKit&) {
  mIsAuthenticated = kNotAuthenticated;
  mGameCenterAvailable = IsGameCenterAvailable();
  if (mGameCenterAvailable && Kit()->IsAuthenticated()) mIsAuthenticated = kAuthenticated;
}

void IGameCenter::TakeLocalPlayer() {
  const com::CGameKit* kit = Kit();
  mPlayerID = kit ? kit->GetPlayerId() : qot::HashStringCS();
  mPlayerName = kit ? kit->GetAlias() : qot::HashStringCS();
}

void IGameCenter::AskPlayerIDAndName(bool authenticateIfNeeded) {
  mGameCenterAvailable = IsGameCenterAvailable();
  if (!mGameCenterAvailable) return;
  com::CGameKit* kit = Kit();
  if (authenticateIfNeeded) {
    if (!kit->IsAuthenticated()) {
      // One authentication at a time: a second ask while one runs does nothing.
      if (mIsAuthenticated != kNotAuthenticated) return;
      mIsAuthenticated = kAuthenticating;
      Retain();
      if (!kit->Authenticate(com::CGameKit::THandler(this, &IGameCenter::OnPlayerAuthenticated))) {
        // Refused at once (too many requests waiting): answered as a lost link would be.
        com::TGKError refused;
        refused.mCode = com::CGameKit::kErrorLinkLost;
        refused.mDomain = NS(com::CGameKit::kURLDomain);
        OnPlayerAuthenticated(refused, resLock());
      }
      return;
    }
    TakeLocalPlayer();
    mIsAuthenticated = kAuthenticated;
    Raise(kIdReceived.Get());
    return;
  }
  mIsAuthenticated = kAuthenticated;
  TakeLocalPlayer();
  Raise(kIdReceived.Get());
}

void IGameCenter::OnPlayerAuthenticated(const com::TGKError& error, const resLock&) {
  if (!error.IsError()) {
    if (gInstance) gInstance->setAuthenticated(kAuthenticated);
    TakeLocalPlayer();
    std::fprintf(stderr, "Game Center: the local player %s is authenticated\n", mPlayerID.c_str());
    Raise(kIdReceived.Get());
  } else {
    if (gInstance) gInstance->setAuthenticated(kNotAuthenticated);
    if (!(error.mCode == com::CGameKit::kErrorInProgress && error.mDomain == kErrorDomain.Get())) Raise(kIdReceived.Get());
  }
  Release();
}

void IGameCenter::ShowLeaderboard() { Present(gLeaderboardView, this); }

void IGameCenter::ShowAchievements() { Present(gAchievementView, this); }

void IGameCenter::DidFinish() {
  if (mCallback) {
    mCallback();
    return;
  }
  if (gInstance == this) ForgetInstance();
}

void IGameCenter::leaderboardViewControllerDidFinish() {
  IGameCenter* delegate = Dismiss(gLeaderboardView);
  if (!delegate) return;
  DidFinish();
  delegate->Release();
}

void IGameCenter::achievementViewControllerDidFinish() {
  IGameCenter* delegate = Dismiss(gAchievementView);
  if (!delegate) return;
  DidFinish();
  delegate->Release();
}

void IGameCenter::ResetAchievements() {
  mIsAuthenticated = kNotAuthenticated;
  mGameCenterAvailable = IsGameCenterAvailable();
  if (!mGameCenterAvailable) return;
  Retain();
  if (!Kit()->Request("ResetAchievements", nullptr, com::CGameKit::THandler(this, &IGameCenter::OnReset))) Release();
}

void IGameCenter::OnReset(const com::TGKError& error, const resLock&) {
  if (!error.IsError()) {
    mIsAuthenticated = kAuthenticated;
    RegisterForAuthenticationNotification();
  }
  Release();
}

// ---- entry points ----

void GameCenter_ShowLeaderboards() {
  if (IGameCenter* bridge = Instance()) bridge->ShowLeaderboard();
}

void GameCenter_ShowAchievements() {
  if (IGameCenter* bridge = Instance()) bridge->ShowAchievements();
}

void GameCenter_ResetAchievements() {
  IGameCenter* bridge = Instance();
  if (!bridge) return;
  bridge->ResetAchievements();
  ForgetInstance();
}

void GameCenter_DismissView() {
  IGameCenter* delegate = Dismiss(gAchievementView);
  if (!delegate) delegate = Dismiss(gLeaderboardView);
  if (delegate) delegate->Release();
}

bool GameCenter_ViewDone() {
  // The view on top is the one closed: the achievements', opened over the leaderboards' if both are.
  IGameCenter* delegate = gAchievementView.mDelegate;
  if (delegate) {
    delegate->achievementViewControllerDidFinish();
    return true;
  }
  delegate = gLeaderboardView.mDelegate;
  if (delegate) {
    delegate->leaderboardViewControllerDidFinish();
    return true;
  }
  return false;
}

void GameCenter_RequestPlayer(bool authenticateIfNeeded) {
  IGameCenter* bridge = Instance();
  if (!bridge) return;
  // The ask starts from "not authenticated", except while an authentication runs: a second ask then
  // waits for that one's answer instead of starting another.
  if (bridge->mIsAuthenticated != IGameCenter::kAuthenticating) bridge->mIsAuthenticated = IGameCenter::kNotAuthenticated;
  bridge->AskPlayerIDAndName(authenticateIfNeeded);
}

namespace {

void CopyPlayerText(char* buffer, s32 capacity, bool id) {
  const char* text = "";
  if (gInstance) {
    text = id ? gInstance->GetPlayerID() : gInstance->GetPlayerName();
  } else if (const com::CGameKit* kit = Kit(); kit && kit->IsAuthenticated()) {
    text = id ? kit->GetPlayerId().c_str() : kit->GetAlias().c_str();
  }
  if (buffer && capacity > 0) sal::StrCopy(buffer, capacity, text ? text : "");
}

}  // namespace

void GameCenter_GetPlayerID(char* buffer, s32 capacity) { CopyPlayerText(buffer, capacity, true); }

void GameCenter_GetPlayerName(char* buffer, s32 capacity) { CopyPlayerText(buffer, capacity, false); }

bool GameCenter_IsAuthenticated() { return gInstance && gInstance->IsAuthenticated(); }

bool GameCenter_IsPlatformPlayerAuthenticated() {
  const com::CGameKit* kit = Kit();
  return kit && kit->IsAuthenticated();
}

qot::HashStringNS GameCenter_GetKnownPlayerID() {
  char id[256] = "";
  GameCenter_GetPlayerID(id, s32(sizeof id));
  if (id[0]) return qot::HashStringNS(id);
  const com::CGameKit* kit = Kit();
  return kit && kit->IsConfigured() ? qot::HashStringNS(kit->GetConfiguredPlayerId().c_str()) : qot::HashStringNS();
}

bool GameCenter_IsConnected() { return GameCenter_IsAuthenticated(); }

bool GameCenter_IsAuthenticating() { return gInstance && gInstance->IsAuthenticating(); }

bool GameCenter_IsNotConnected() {
  return gInstance && !gInstance->IsAuthenticated() && !gInstance->IsAuthenticating();
}

void GameCenter_OpenApp() {
  std::fprintf(stderr, "Game Center: opening the Game Center application (gamecenter:): not available on this platform\n");
}

bool GameCenter_IsPhotoApiAvailable() {
  const com::CGameKit* kit = Kit();
  return kit && com::IsGameCenterVersionAtLeast(kit->GetVersion(), "5");
}

void GameCenter_LoadPlayerPhoto(const char* playerId) {
  com::CGameKit* kit = Kit();
  if (!playerId || !*playerId || !GameCenter_IsPhotoApiAvailable() || !CommunityManagerPresent() ||
      !GameCenter_IsAuthenticated() || !kit)
    return;
  dtl::vector<qot::HashStringCS> ids;
  ids.push_back(qot::HashStringCS(playerId));
  kit->LoadPlayers(ids, com::CGameKit::THandler(&OnPhotoPlayers));
}

void GameCenter_LoadLocalPlayerPhoto() {
  const com::CGameKit* kit = Kit();
  if (kit && kit->IsAuthenticated()) RequestPhoto(kit->GetPlayerId().c_str(), com::CGameKit::THandler(&OnLocalPhoto));
}

bool GameCenter_LoadCachedPhoto(const char* fileName, u32& width, u32& height, u32& bytesPerPixel, char*& pixels) {
  photos::TImage image;
  if (!photos::Load(fileName, image)) return false;
  char* buffer = cfg::CreateObjects<char>(0, image.mPixels.size());
  if (!buffer) return false;
  for (u32 i = 0; i < image.mPixels.size(); ++i) buffer[i] = char(image.mPixels[i]);
  width = image.mWidth;
  height = image.mHeight;
  bytesPerPixel = 4;
  pixels = buffer;
  return true;
}

bool GameCenter_IsCachedPhotoFresh(const char* fileName) { return photos::IsFresh(fileName, Now()); }

IGameCenter* GameCenter_GetInstance() { return gInstance; }

void GameCenter_Shutdown() {
  GameCenter_DismissView();
  GameCenter_DismissView();
  ForgetInstance();
}

void GameCenter_SetClock(TGameCenterClock clock) { gClock = clock; }

}  // namespace qoz::social

#pragma once
// The social layer's direct line to Game Center, beside the community back end: the local player's
// authentication, id and alias, the leaderboard and achievement views, resetting the player's
// achievements, and the players' photos in the photo cache. On Linux the platform under it is the
// platform game service's layer the application installed (com::GetGameKit): one connection, shared
// with the Game Center back end. "Game Center is available" is that layer installed and configured
// with a platform version of 4.1 or later.
//
// The layer answers on the main thread, from the engine's network update, so the bridge's fields
// need no lock. A request in flight holds the bridge that made it (Retain), so a bridge released by
// its entry point lives until its answers came; the layer answers every request once, also when its
// link goes (error -1005), so nothing is held for ever.
//
// The views are the game's pop-up layouts "data/gui/ui/gamecenter_leaderboards.ui" and
// "gamecenter_achievements.ui" listing the leaderboards and achievements catalogues through the
// information providers "GameCenterLeaderboards" and "GameCenterAchievements"; a view's button
// raises "GameCenterViewDone", which the community manager hands to GameCenter_ViewDone.
#include "qot/dtl/delegate.h"
#include "qot/strings/HashString.h"
#include "sal/types.h"

namespace qoz {
class resLock;
namespace com {
class CGameKit;
struct TGKError;
}  // namespace com
}  // namespace qoz

namespace qoz::social {

class IGameCenter {
 public:
  using TCallback = dtl::delegate<void()>;
  enum EState : s32 { kNotAuthenticated = 0, kAuthenticating = 1, kAuthenticated = 2 };

  IGameCenter() = default;
  // Only through Release, by the holder of the last reference.
  ~IGameCenter();
  IGameCenter(const IGameCenter&) = delete;
  IGameCenter& operator=(const IGameCenter&) = delete;

  // Counted: created with one reference, destroyed by the Release of the last.
  void Retain() { ++mReferences; }
  void Release();

  void AuthenticateLocalPlayer(const TCallback& callback);
  void AuthenticateLocalPlayerWithFilter(const TCallback& callback, const qot::HashStringNS& filter);
  void RegisterForAuthenticationNotification();
  void AuthenticationChanged(com::CGameKit& kit);
  bool IsAuthenticated() const { return mGameCenterAvailable && mIsAuthenticated == kAuthenticated; }
  bool IsAuthenticating() const { return mGameCenterAvailable && mIsAuthenticated == kAuthenticating; }
  void setAuthenticated(s32 state) { mIsAuthenticated = state; }
  void AskPlayerIDAndName(bool authenticateIfNeeded);
  const char* GetPlayerID() const { return mPlayerID.c_str(); }
  const char* GetPlayerName() const { return mPlayerName.c_str(); }
  void ShowLeaderboard();
  void leaderboardViewControllerDidFinish();
  void ShowAchievements();
  void achievementViewControllerDidFinish();
  void ResetAchievements();
  // Portrait (1) only.
  bool shouldAutorotateToInterfaceOrientation(s32 orientation) const { return orientation == 1; }

  // Whether the layer is installed, configured and of a platform version not below 4.1.
  static bool IsGameCenterAvailable();

  s32 mIsAuthenticated = kNotAuthenticated;
  bool mGameCenterAvailable = false;
  TCallback mCallback;
  // "AllTime", "LastWeek" or "Today": the leaderboard view's time scope.
  qot::HashStringNS mFilter;
  qot::HashStringCS mPlayerID;
  qot::HashStringCS mPlayerName;

 private:
  void Authenticate(const TCallback& callback);
  void OnAuthenticated(const com::TGKError& error, const resLock& answer);
  void OnPlayerAuthenticated(const com::TGKError& error, const resLock& answer);
  void OnReset(const com::TGKError& error, const resLock& answer);
  void TakeLocalPlayer();
  // The view closed: the callback when set, else the process-wide instance goes.
  void DidFinish();

  u32 mReferences = 1;
  com::CGameKit* mObserved = nullptr;
};

// ---- entry points ----
void GameCenter_ShowLeaderboards();
void GameCenter_ShowAchievements();
void GameCenter_ResetAchievements();
void GameCenter_DismissView();
void GameCenter_RequestPlayer(bool authenticateIfNeeded);
// Copied only whole (with its terminator) into the buffer; nothing copied when it does not fit.
void GameCenter_GetPlayerID(char* buffer, s32 capacity);
void GameCenter_GetPlayerName(char* buffer, s32 capacity);
bool GameCenter_IsAuthenticated();
bool GameCenter_IsConnected();
bool GameCenter_IsAuthenticating();
bool GameCenter_IsNotConnected();
// The platform layer holds its local player as authenticated, whoever asked it to (the community
// module's requests log in on their own as well).
bool GameCenter_IsPlatformPlayerAuthenticated();
// Whose reports made while nobody is logged in are: the player last authenticated, else the
// platform layer's own configured player; empty when there is neither.
qot::HashStringNS GameCenter_GetKnownPlayerID();
// The Game Center application does not exist here: said, nothing opened.
void GameCenter_OpenApp();
bool GameCenter_IsPhotoApiAvailable();
void GameCenter_LoadPlayerPhoto(const char* playerId);
void GameCenter_LoadLocalPlayerPhoto();
// The cached photo's pixels (4 bytes each, premultiplied alpha) in a buffer the caller frees with
// cfg::DestroyObjects<char>; false, outputs untouched, when none is cached or it is refused.
bool GameCenter_LoadCachedPhoto(const char* fileName, u32& width, u32& height, u32& bytesPerPixel, char*& pixels);
bool GameCenter_IsCachedPhotoFresh(const char* fileName);

// The presented view's close ("GameCenterViewDone"); false when no view is presented.
bool GameCenter_ViewDone();
// The process-wide instance (null when none); for the community manager and tests.
IGameCenter* GameCenter_GetInstance();
// Closes a presented view and forgets the instance (its answers in flight still come); the
// community manager calls it as it ends.
void GameCenter_Shutdown();
// The photo cache's clock (Unix seconds); null restores the system's.
using TGameCenterClock = s64 (*)();
void GameCenter_SetClock(TGameCenterClock clock);

}  // namespace qoz::social

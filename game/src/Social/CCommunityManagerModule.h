#pragma once
// The community manager: the game module that starts, drives and keeps the social core. It reads the
// community document ("CommunityManager"/"File" of the application's configuration, "Community.bin"
// by default), sets the request queue up from it in a three-stage start-up (read, load, running),
// hands every action raised to the game states to the queue first, ticks the queue each frame, and
// keeps the services' switches in the backup file "CommMgrBackUp.dat" of the save folder. It is also
// the GUI data provider "CommunityManagerModule" answering reachability and login questions.
//
// The login sequence is the queue's Login service; the Achievements, Leaderboards, Friends and
// NickChange services go through the community services' executors. The module owns the achievements
// and leaderboards catalogues (loaded in the load stage, reconciled once the communities have
// answered), the friends catalogue (its list "GameCenterFriends" for the GUI) and the report
// packager, whose pending reports the backup keeps, with the notes ("CompletedNotes") and the
// one-shot metrics rules that have fired ("PermanentRules"). The Metrics service's executor hands
// the records of the metrics rules on; the Game Center bridge (IGameCenter) answers its Game Center
// questions and shows the Game Center views.
#include "Social/CCommunityServices.h"
#include "Social/CFriendsProvider.h"
#include "Social/CLoginSequence.h"
#include "Social/CMetricsService.h"
#include "Social/CNotificationsService.h"
#include "Social/COfferWallServices.h"
#include "Social/CPackager.h"
#include "Social/CTwitterMailService.h"
#include "Social/CURLServicesExecutor.h"
#include "Social/facebook/CFacebookService.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CGameApp;
class CGameModuleManager;
class CPropTable;
class resLock;
}  // namespace qoz

namespace qoz::social {

class CAchievements;
class CFriends;
class CLeaderboards;
class CPriorityQueues;

// Push and local notifications reach the game through these: a push notification's custom data as
// a tree, with whether the game was out of the front when it came.
using TPushNotificationCallback = void (*)(const res::EditRes& payload, bool fromSystem);
using TLocalNotificationCallback = void (*)(const CPropTable& notification);

class CCommunityManagerModule final : public IGameModule, public gui::IGameDataProvider {
 public:
  static constexpr const char* kName = "CommunityManagerModule";
  // The save folder's record of the switches (with the game-instance suffix when one is set).
  static constexpr const char* kBackupFile = "save/CommMgrBackUp.dat";
  static constexpr float kBackupVersion = 0.1f;
  // The services whose switches the backup keeps, by service type 0..13.
  static constexpr u32 kUsabilityCount = 14;
  static const char* const kUsabilityKeys[kUsabilityCount];

  enum EStage : s32 { kReadConfiguration = 0, kLoad = 1, kRunning = 2 };

  CCommunityManagerModule(TPushNotificationCallback push, TLocalNotificationCallback local);
  // Leaves the game-data manager it was registered with.
  ~CCommunityManagerModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  // Tilt stops here: the social core takes every accelerometer event, so modules after it (and the
  // GUI) never see one. Keys, touches and sticks pass.
  int OnAccelerometer(const qot::input::TInputEvent& event) override {
    (void)event;
    return 1;
  }
  TTypeKey GetTypeId() override;
  qot::HashStringNS GetName() override;

  // ---- the provider ----
  void OnRegister(gui::CGameDataManager* manager) override { mManager = manager; }
  gui::CGameDataManager* GetRegisteredManager() const { return mManager; }
  bool GetBool(const gui::CGameDataQuery& query) override;
  float GetFloat(const gui::CGameDataQuery& query) override;
  const char* GetString(const gui::CGameDataQuery& query) override;
  void SetFloat(const gui::CGameDataQuery& query, float value) override;

  // ---- the facade ----
  TPushNotificationCallback GetPushCallback() const { return mPush; }
  TLocalNotificationCallback GetLocalCallback() const { return mLocal; }
  bool IsSetupDone() const { return mSetupDone; }
  s32 GetStage() const { return mStage; }
  bool IsGameCenterLoggedIn() const;
  // The Facebook service is switched on and its session logged in.
  bool IsFacebookLoggedIn() const;
  // The logged-in user's Facebook id; the empty text while Facebook is off or logged out (or the id
  // has not arrived yet).
  const char* GetFacebookUserId() const;
  // The Facebook service is set up and its publisher's session is open, whatever the switch says.
  bool IsFacebookSessionOpen() const;
  // The logged-in user's Facebook name; empty as the id is.
  const char* GetFacebookDisplayName() const;
  // The Facebook requests through the queue: connect, the user's id, the friends.
  void ConnectFacebook();
  void DisconnectFacebook();
  void InviteFacebookFriends(const char* title, const char* message);
  // When the player last used a social button (system milliseconds, 0 before); the script
  // functions behind those buttons set it.
  u64 GetLastSocialActionMs() const { return mLastSocialActionMs; }
  void SetLastSocialActionMs(u64 ms) { mLastSocialActionMs = ms; }
  void AskFacebookUserID();
  void AskFacebookUserFriends(bool onlineStatus, bool profilePicture);
  bool GetServiceSwitch(u32 type) const;
  // Sets the queue's switch and writes the backup at once (see SaveBackup).
  void SetServiceSwitch(u32 type, bool on);
  // The application returns to the foreground: the Game Center id again and a login sequence.
  void OnAppToForeground();
  // The application made the community module (and installed Game Center's platform layer) after
  // the manager started: the same, so that the player logs in now that there is a community.
  void OnCommunitiesAdded() { OnAppToForeground(); }
  // Writes "CommMgrBackUp.dat" once the load stage has read the stored switches (false before);
  // false, and said, when the file could not be written.
  bool SaveBackup();
  CPriorityQueues* GetQueue() const { return mQueue; }
  // Bound views read the provider's values again.
  void StampProvider() { Touch(); }
  // Re-reads the Twitter facade's composer answer (only once the facade exists); a change stamps the
  // provider so bindings read the reachability keys again.
  void RefreshNativeTwitter();
  // The queue asks Game Center for the player again and waits for the answer.
  void AskGameCenterPlayerID();
  CPackager& GetPackager() { return mPackager; }

  // ---- achievements and leaderboards ----
  u32 GetAchievementCount() const;
  qot::HashStringNS GetAchievementName(u32 index) const;
  float GetAchievementProgress(const qot::HashStringNS& name) const;
  bool IsAchievementCompleted(const qot::HashStringNS& name) const;
  bool IsAchievementPercentageVisible(const qot::HashStringNS& name) const;
  u32 GetAchievementScore(const qot::HashStringNS& name) const;
  const char* GetAchievementTitle(const qot::HashStringNS& name) const;
  const char* GetAchievementCompletedDescription(const qot::HashStringNS& name) const;
  qot::HashStringNS GetAchievementIcon(const qot::HashStringNS& name, const qot::HashStringNS& configuration) const;
  void SetAchievementMaxValue(const qot::HashStringNS& name, u32 value);
  void UnlockAchievement(const qot::HashStringNS& name);
  // Reports the progress (percent); a completed achievement also tells the metrics "Achievement unlocked".
  void ReportAchievementProgress(const qot::HashStringNS& name, float percent);
  void ReportScore(const qot::HashStringNS& name, u32 score);
  void RequestLeaderboard(const qot::HashStringNS& name, s32 timeScope, s32 rangeStart, s32 rangeEnd, bool global);
  bool IsLeaderboardLoaded(const qot::HashStringNS& name, s32 timeScope, bool global) const;
  s64 GetLeaderboardPlayerScore(const qot::HashStringNS& name) const;
  s32 GetLeaderboardPlayerRank(const qot::HashStringNS& name) const;
  void RaiseAchievementsAction();
  // The community document asks the game for its achievements (["Achievements", action] of
  // "ExternalConfiguration"): the social bridge registers them and raises the action.
  bool WantsGameAchievements() const { return mAchievementsExternal; }
  // The document sets the offer wall's and the placement network's services up.
  bool HasTapjoyService() const;
  bool HasPlayheavenService() const;
  // Only while achievements are configured and Game Center is logged in: the player's achievements
  // are reset there and every local achievement's progress goes to 0.
  void ResetAchievements();

  // ---- friends ----
  void RequestFriends();
  void GetFriends(queue::TTextPairs& out) const;
  bool IsRequestingFriends() const;
  const char* GetFriendName(const char* id) const;
  galTexture GetFriendImage(const char* id) const;
  galTexture GetLocalPlayerImage(const char* id) const;
  bool ReloadFriendImage(const char* id) const;
  u32 GetFriendImageWidth() const;
  u32 GetFriendImageHeight() const;

  // ---- the friends module's: Facebook friends and pictures, Game Center photos, invitations ----
  // A Facebook friends request through the queue (none while one is queued).
  void RequestFacebookFriends(bool onlineStatus, bool profilePicture) { AskFacebookUserFriends(onlineStatus, profilePicture); }
  // The Facebook friends as (name, id); nothing while the Facebook service is off.
  void GetFacebookFriends(queue::TTextPairs& out) const;
  bool IsFacebookFriendsRequestPending() const;
  const char* GetFacebookFriendName(const char* id) const;
  void RequestFacebookPicture(const char* id) const;
  galTexture GetFacebookPicture(const char* id) const;
  // The cached picture file of that id was written less than a whole day ago.
  bool IsFacebookPictureFresh(const char* id) const;
  void RequestGameCenterPhoto(const char* id) const;
  galTexture GetGameCenterPhoto(const char* id) const { return GetFriendImage(id); }
  bool IsGameCenterPhotoFresh(const char* id) const;
  // A post on a friend's wall (texts in the record's order), queued only when no Facebook request is
  // waiting and the service may take one.
  void PostToFacebook(const char* description, const char* message, const char* title, const char* firstAddress,
                      const char* secondAddress, const char* recipient, const queue::TTextPair* actionLink,
                      const queue::TTextPairs* properties);
  void QueueMail(const char* subject, const char* body, const char* third, const char* fourth, const char* fifth,
                 const char* sixth);
  // Weibo has no service here: never logged in, no friends, no pictures.
  bool IsWeiboLoggedIn() const { return false; }
  void GetWeiboFriends(queue::TTextPairs& out) const { (void)out; }
  galTexture GetWeiboPicture(const char* id) const {
    (void)id;
    return galTexture();
  }

  // ---- Game Center views: only while the service is configured and Game Center is logged in ----
  void ShowLeaderboards();
  void ShowAchievements();

  // ---- notifications and the browser ----
  // A TLocalNotification through the queue, scheduled at once (key, the replaced name, body, action,
  // sound, launch image; the badge; six date offsets years ... seconds; custom keys and values).
  void ScheduleLocalNotification(const char* key, const char* const texts[5], s32 number, const s32 date[6],
                                 const queue::TTexts* keys, const queue::TTexts* values);
  void BrowseURL(const char* address, const queue::TTexts* prefixBlockList, const queue::TTexts* fullBlockList,
                 bool openBlockedInSystemBrowser);
  bool IsBrowseURLConfigured() const;
  // The result of a script in the web view's page (empty without the browser service or a page).
  void RetrieveFromJavascript(const char* script, queue::TText& out);
  bool IsTapjoyAvailable() const;

  // ---- Twitter and mail, through the queue ----
  void Tweet(const char* text);
  void TweetWithImageURL(const char* text, const char* imageAddress);

  // ---- pictures and links of the posts ----
  // The document sets the HTTP check service up; the URL shortener is switched on.
  bool HasHTTPCheck() const;
  bool CanShortenURL() const;
  // Queues a check that the file exists in the folder of the host: "name[:port][/path]" without a
  // scheme (port 80 without one). Nothing for an empty host or file, or a port that is not 1 to 65535.
  void CheckURL(const char* host, const char* folder, const char* file);
  // Queues the address for the URL shortener, whose module keeps the answer.
  void ShortenURL(const char* address);
  // A post with a picture: the caption, message and small picture make its attachment; the name and
  // the link head it; the large picture goes as the post's one property ("Full size"); the action
  // link only when both its texts are given.
  void PostImageToFacebook(const char* caption, const char* message, const char* picture, const char* name,
                           const char* largePicture, const char* link, const char* actionName, const char* actionLink);
  void AskTwitterUserID();
  // The first two texts are the subject and the body; the others are kept with the request.
  void SendMail(const char* subject, const char* body);

  // ---- metrics ----
  // A metric record for the analytics libraries, through the queue (its arguments unchanged).
  void SendMetric(s32 number, const char* event, bool timed, bool trackLocation, const queue::TTexts* parameters,
                  const dtl::vector<float>* values, res::EditRes* extra);
  // Every metric record waiting in the queue handed on at once.
  void FlushMetrics();

  // ---- push notifications ----
  // Queues a push notification to the recipient's token with the payload written as JSON as its
  // custom data; the flag is the badge. False (nothing queued) when the payload does not fit a
  // notification or the queue's Notifications service has no push server.
  bool SendPushNotification(const char* recipient, const char* message, const char* button, const char* sound,
                            const char* image, res::EditRes& payload, s32 flag);

  // The switches of a backup's root: false (switches untouched) unless the root is a dictionary with
  // "FileVersion" 0.1 and a "Usability" dictionary; a key missing there is off, only 1 is on.
  static bool ReadUsability(const resLock& root, bool switches[kUsabilityCount]);
  // A dictionary with "FileVersion" 0.1: any other root is ignored whole.
  static bool IsBackupRoot(const resLock& root);

  // The filter every action raised to the game states passes first.
  static bool ActionListener(const qot::HashStringNS& action);

 private:
  // The Facebook service is set up and switched on and its publisher made.
  bool IsFacebookUsable() const;
  void ReadStage();
  void LoadStage();
  void RunningStage(u32 ms);
  // After the set-up: a community logged in later gets its owed reports, a player the platform
  // logged in meanwhile is logged in here too, and each login's end says the states it left.
  void FollowLogins(u32 ms);
  void ReadBackup();
  // Says what the backup just written keeps for the next start.
  void ReportBackup() const;
  bool OnAction(const qot::HashStringNS& action);

  bool mReportsHandedOver = false;
  // The login states (Game Center, GlenwickLite) at the last hand-over and at the last print.
  s32 mHandedOverStates[2] = {0, 0};
  s32 mPrintedStates[2] = {0, 0};
  bool mPlatformAuthenticated = false;
  // A failed Game Center login is tried again: how many times so far, and the game time waited since
  // the last try.
  u32 mLoginRetries = 0;
  u32 mLoginRetryWaitMs = 0;
  bool mSetupDone = false;
  bool mSetupDoneRaised = false;
  // The Twitter facade's last can-send-tweet answer, for the reachability-and-Twitter key.
  bool mNativeTwitter = false;
  CGameApp* mApp = nullptr;
  CGameModuleManager* mModules = nullptr;
  CAchievements* mAchievements = nullptr;
  CLeaderboards* mLeaderboards = nullptr;
  CPriorityQueues* mQueue = nullptr;
  CFriends* mFriends = nullptr;
  CFriendsProvider mFriendsProvider;
  CPackager mPackager;
  s32 mStage = kReadConfiguration;
  bool mAchievementsReady = false;
  bool mAchievementsExternal = false;
  qot::HashStringNS mAchievementsAction;
  bool mLeaderboardsReady = false;
  bool mLeaderboardsExternal = false;
  qot::HashStringNS mLeaderboardsAction;
  TLocalNotificationCallback mLocal = nullptr;
  TPushNotificationCallback mPush = nullptr;
  gui::CGameDataManager* mManager = nullptr;
  bool mFilterInstalled = false;
  CLoginSequence mLogin;
  CCommunityServices mCommunityServices;
  CCommunityNeighbours mNeighbours;
  CMetricsService mMetricsService;
  CNotificationsService mNotificationsService;
  CBrowseURLService mBrowseURLService;
  COfferWallServices mOfferWallServices;
  CURLServicesExecutor mURLServices;
  facebook::CFacebookService mFacebookService;
  CTwitterMailService mTwitterMailService;
  qot::HashStringNS mFileName;
  u64 mLastSocialActionMs = 0;
};

}  // namespace qoz::social

#include "Social/CCommunityManagerModule.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CAchievements.h"
#include "Social/CFriends.h"
#include "Social/CHelper.h"
#include "Social/CLeaderboards.h"
#include "Social/CMetricsManager.h"
#include "Social/controllers/CLBControl.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/SocialSdk.h"
#include "Social/CNotes.h"
#include "Social/COfferWallServices.h"
#include "Social/CPriorityQueues.h"
#include "Social/IGameCenter.h"
#include "Social/tapjoy/CTapjoy.h"
#include "Social/twitter/CTwitter.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileId.h"
#include "qot/io/CFileName.h"
#include "qot/network.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kModuleName("CommunityManagerModule");
const qot::HashStringConst kStartLogin("CommunityStartLogin");
constexpr u32 kLoginRetries = 6;
constexpr u32 kFirstLoginRetryMs = 10000;
const qot::HashStringConst kSetupDone("CommunitySetupDone");
const qot::HashStringConst kCheckTapjoy("TARVOCK_CheckTapjoyPendingPoints");
const qot::HashStringConst kMetrics("metrics");
const qot::HashStringConst kReachability("internet_reachability");
const qot::HashStringConst kReachabilityAndTwitter("ineternet_reachability_and_native_twitter");
const qot::HashStringConst kFacebookLoggedIn("facebook_logged_in");
const qot::HashStringConst kSocialLoggedIn("social_logged_in");
const qot::HashStringConst kFacebookLoggedOut("facebook_logged_out");
const qot::HashStringConst kSocialLoggedOut("social_logged_out");
const qot::HashStringConst kGameCenterLoggedIn("gamecenter_logged_in");
const qot::HashStringConst kFacebookRewardNotGiven("facebook_logged_out_and_reward_not_given");
const qot::HashStringConst kSocialRewardNotGiven("social_logged_out_and_reward_not_given");
const qot::HashStringConst kNotLoadingLeaderboards("IsNotLoadingLBFriends");
const qot::HashStringConst kAchievementUnlocked("Achievement unlocked");
const qot::HashStringConst kUsability("Usability");
const qot::HashStringConst kLoadingFriends("IsLoadingFriends");
const qot::HashStringConst kGameCenterAlias("GCAlias");
const qot::HashStringConst kShowAchievements("ShowAchievements");
const qot::HashStringConst kDone("Done");
const qot::HashStringConst kViewDone("GameCenterViewDone");

constexpr const char* kDefaultFile = "Community.bin";
// The document's name leaves room within the path for "data/qzb/".
constexpr u32 kMaxFileName = 200;

void Raise(const NS& action) {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

// The backup's file id, with the game-instance suffix.
resFileId BackupFile() {
  return resFileId(qot::io::MakeInstanceFileId(qot::io::CFileId(CCommunityManagerModule::kBackupFile)));
}

void CheckTapjoyPendingPoints() {
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  if (queue && queue->IsServiceSetUp(CPriorityQueues::kTapjoy)) tapjoy::CTapjoy::GetInstance()->RequestTapPoints();
}

}  // namespace

const char* const CCommunityManagerModule::kUsabilityKeys[kUsabilityCount] = {
    "CanLogin",   "CanChangeNickLogin", "CanAchievements", "CanLeaderboards", "CanMetrics",
    "CanFacebook", "CanMail",           "CanTwitter",      "CanHTTPGet",      "CanFriends",
    "CanExpandURL", "CanShortURL",      "CanTapjoy",       "CanPlayheaven",
};

CCommunityManagerModule::CCommunityManagerModule(TPushNotificationCallback push, TLocalNotificationCallback local)
    : mLocal(local), mPush(push) {
  Touch();
}

CCommunityManagerModule::~CCommunityManagerModule() {
  if (mManager && GetGameDataManager() == mManager) mManager->UnregisterProvider(this);
}

TTypeKey CCommunityManagerModule::GetTypeId() { return dtl::TypeId<CCommunityManagerModule>::Id(); }

qot::HashStringNS CCommunityManagerModule::GetName() { return kModuleName.Get(); }

int CCommunityManagerModule::Init() {
  mStage = kReadConfiguration;
  mAchievements = CAchievements::GetInstance();
  mLeaderboards = CLeaderboards::GetInstance();
  mQueue = CPriorityQueues::GetInstance();
  mFriends = CFriends::GetInstance();
  gui::IInformationProvider::Register(qot::HashStringNS(CFriendsProvider::kName), &mFriendsProvider);
  mQueue->SetService(CPriorityQueues::kLogin, &mLogin);
  for (u32 service : {CPriorityQueues::kAchievements, CPriorityQueues::kLeaderboards, CPriorityQueues::kFriends,
                      CPriorityQueues::kNickChange})
    mQueue->SetService(service, &mCommunityServices);
  mQueue->SetService(CPriorityQueues::kMetrics, &mMetricsService);
  mQueue->SetService(CPriorityQueues::kNotifications, &mNotificationsService);
  mQueue->SetService(CPriorityQueues::kBrowseURL, &mBrowseURLService);
  mQueue->SetService(CPriorityQueues::kFacebook, &mFacebookService);
  mQueue->SetService(CPriorityQueues::kMail, &mTwitterMailService);
  mQueue->SetService(CPriorityQueues::kTwitter, &mTwitterMailService);
  mQueue->SetService(CPriorityQueues::kTapjoy, &mOfferWallServices);
  mQueue->SetService(CPriorityQueues::kPlayheaven, &mOfferWallServices);
  for (u32 service = 0; service < CPriorityQueues::kServiceCount; ++service)
    if (CURLServicesExecutor::Serves(service)) mQueue->SetService(service, &mURLServices);
  // The leaderboard tables' control, for the layouts that show leaderboards.
  if (guiAPI::IsAvailable())
    guiAPI::Get().RegisterControlType(qot::HashStringNS(controllers::CLBControl::kLayoutType), &controllers::CLBControl::Create,
                                      false);
  CNotes::GetInstance();
  mNeighbours.SetPackager(&mPackager);
  mQueue->SetNeighbours(&mNeighbours);
  CHelper::GetInstance();
  mApp = CGameApp::GetInstance();
  mModules = mApp ? mApp->GetModuleManager() : nullptr;
  if (CGameStates* states = game::GetGameStatesService()) {
    states->AddActionFilter(CGameStates::TFilter(&ActionListener));
    states->RegisterTrigger(kCheckTapjoy.Get(), gut::TTriggerCallback(&CheckTapjoyPendingPoints));
    COfferWallServices::RegisterTriggers(*states);
    mFilterInstalled = true;
  }
  RefreshNativeTwitter();
  return 1;
}

void CCommunityManagerModule::RefreshNativeTwitter() {
  if (!twitter::CTwitter::Exists()) return;
  const bool canSend = twitter::CTwitter::GetInstance()->CanSendTweet();
  if (canSend == mNativeTwitter) return;
  mNativeTwitter = canSend;
  Touch();
}

void CCommunityManagerModule::End() {
  if (mFilterInstalled) {
    if (CGameStates* states = game::GetGameStatesService()) {
      states->RemoveActionFilter(CGameStates::TFilter(&ActionListener));
      states->UnregisterTrigger(kCheckTapjoy.Get());
      COfferWallServices::UnregisterTriggers(*states);
    }
    mFilterInstalled = false;
  }
  if (mAchievements) mAchievements->ReleaseSprites();
  if (mLeaderboards) mLeaderboards->ReleaseSprites();
  // The rules' last cycle comes before the backup: a one-shot rule it fires is remembered.
  if (mQueue && mQueue->UsesAutoMetrics()) CMetricsManager::RunLastCycle();
  if (SaveBackup()) ReportBackup();
  CAchievements::DestroyInstance();
  CLeaderboards::DestroyInstance();
  mAchievements = nullptr;
  mLeaderboards = nullptr;
  CPriorityQueues::Shutdown();
  mQueue = nullptr;
  CNotes::DestroyInstance();
  gui::IInformationProvider::Unregister(&mFriendsProvider);
  CFriends::DestroyInstance();
  mFriends = nullptr;
  // Its answers still in flight keep what they need; no view stays open on a module that went.
  GameCenter_Shutdown();
  CHelper::DestroyInstance();
}

void CCommunityManagerModule::Update(u32 ms) {
  switch (mStage) {
    case kReadConfiguration: ReadStage(); break;
    case kLoad: LoadStage(), RefreshNativeTwitter(); break;
    default: RunningStage(ms); break;
  }
}

void CCommunityManagerModule::ReadStage() {
  const char* name = kDefaultFile;
  const resLock config = mApp ? mApp->GetConfigRoot() : resLock();
  const resLock community = config.DictFind("CommunityManager");
  if (community.GetType() == res::TYPE_DICT) {
    const resLock file = community.DictFind("File");
    const char* text = file.GetType() == res::TYPE_STRING ? file.AsString(nullptr)
                       : file.GetType() == res::TYPE_ID ? file.AsId(NS()).c_str()
                                                         : nullptr;
    // The document lives in data/qzb: a name with a folder part or a parent step names nothing there.
    if (text && qot::io::CFileName::IsPlain(text, kMaxFileName)) name = text;
    else if (text) std::fprintf(stderr, "community manager: \"CommunityManager\"/\"File\" is not a plain file name; %s is read\n", kDefaultFile);
  }
  mFileName = NS(name);

  res::CRes document;
  char path[resFileId::kMaxFullPath + 1];
  std::snprintf(path, sizeof(path), "data/qzb/%s", mFileName.c_str());
  if (CHelper::LoadResFile(resFileId(path), document)) {
    const resLock external = resLock(&document).DictFind("ExternalConfiguration");
    const u32 count = external.GetType() == res::TYPE_ARRAY && external.GetElemSize() == 0 ? external.GetSize() : 0;
    for (u32 i = 0; i < count; ++i) {
      const resLock pair = external.Item(i);
      if (pair.GetType() != res::TYPE_ARRAY || pair.GetElemSize() != 0 || pair.GetSize() != 2) continue;
      const resLock key = pair.Item(0u), value = pair.Item(1u);
      if (key.GetType() != res::TYPE_ID || value.GetType() != res::TYPE_ID) continue;
      if (key.AsId(NS()) == NS("Achievements")) {
        mAchievementsExternal = true;
        mAchievementsAction = value.AsId(NS());
      } else if (key.AsId(NS()) == NS("Leaderboards")) {
        mLeaderboardsExternal = true;
        mLeaderboardsAction = value.AsId(NS());
      }
    }
  }
  mStage = kLoad;
}

void CCommunityManagerModule::LoadStage() {
  if (!mAchievementsReady && !mAchievementsExternal) {
    mAchievements->Load(mFileName.c_str());
    mAchievementsReady = true;
  }
  if (!mLeaderboardsReady && !mLeaderboardsExternal) {
    mLeaderboards->Load(mFileName.c_str());
    mLeaderboardsReady = true;
  }
  if (!mAchievementsReady || !mLeaderboardsReady) return;
  mQueue->ReadConfiguration(mFileName.c_str(), mLocal, mPush);
  CNotes::GetInstance()->Load(mFileName.c_str());
  u32 setUp = 0;
  for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t) setUp += mQueue->IsServiceSetUp(t) ? 1 : 0;
  std::fprintf(stderr, "community manager: %s: %u of %u services set up; communities:%s%s%s; %u achievements, %u leaderboards\n",
               mFileName.c_str(), setUp, u32(CPriorityQueues::kServiceCount),
               mQueue->IsGameCenterConfigured() ? " Game Center" : "", mQueue->IsGlenwickLiteConfigured() ? " GlenwickLite" : "",
               mQueue->IsGameCenterConfigured() || mQueue->IsGlenwickLiteConfigured() ? "" : " none",
               mAchievements->GetCount(), mLeaderboards->GetCount());
  ReadBackup();
  mQueue->AskGameCenterPlayerID();
  mQueue->StartLogin();
  mStage = kRunning;
  Raise(kStartLogin.Get());
}

bool CCommunityManagerModule::IsBackupRoot(const resLock& root) {
  return root.GetType() == res::TYPE_DICT && root.DictFind("FileVersion").AsFloat(0.0f) == kBackupVersion;
}

bool CCommunityManagerModule::ReadUsability(const resLock& root, bool switches[kUsabilityCount]) {
  if (!IsBackupRoot(root)) return false;
  const resLock usability = root.DictFind(kUsability.Get());
  if (usability.GetType() != res::TYPE_DICT) return false;
  // A key missing from the dictionary turns its service off.
  for (u32 i = 0; i < kUsabilityCount; ++i) switches[i] = usability.DictFind(kUsabilityKeys[i]).AsUInt(0) == 1;
  return true;
}

void CCommunityManagerModule::ReadBackup() {
  res::CRes backup;
  if (!res::LoadResFile(BackupFile(), backup)) return;
  const resLock root(&backup);
  if (!IsBackupRoot(root)) return;
  bool switches[kUsabilityCount];
  if (ReadUsability(root, switches))
    for (u32 i = 0; i < kUsabilityCount; ++i) mQueue->SetServiceSwitch(i, switches[i]);
  if (mQueue->IsGlenwickLiteConfigured() || mQueue->IsGameCenterConfigured()) mPackager.Load(root, !mAchievementsExternal);
  CNotes::GetInstance()->Restore(root);
  if (mQueue->UsesAutoMetrics() && CMetricsManager::Exists()) CMetricsManager::GetInstance()->LoadPermanentRules(root);
}

bool CCommunityManagerModule::SaveBackup() {
  // Until the load stage has read the stored switches the queue holds fresh ones (every service
  // on): written now they would replace the player's choices.
  if (!mQueue || mStage != kRunning) return false;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  bool ok = root.SetType(res::TYPE_DICT) && mPackager.Save(root);
  ok = ok && CNotes::GetInstance()->Save(root);
  if (ok && mQueue->UsesAutoMetrics() && CMetricsManager::Exists()) ok = CMetricsManager::GetInstance()->SavePermanentRules(root);
  res::EditResRef::CAddPairResult usability = root.AddPair(kUsability.Get(), s32(0));
  ok = ok && usability.ok && usability.value.SetType(res::TYPE_DICT);
  for (u32 i = 0; ok && i < kUsabilityCount; ++i)
    ok = usability.value.AddPair(NS(kUsabilityKeys[i]), s32(mQueue->GetServiceSwitch(i) ? 1 : 0)).ok;
  res::CRes flat;
  ok = ok && res::EditRes::ToRes(tree, flat) && res::SaveResFile(BackupFile(), flat, res::ECompressionType::NONE);
  if (!ok) std::fprintf(stderr, "community manager: %s could not be written\n", kBackupFile);
  return ok;
}

void CCommunityManagerModule::ReportBackup() const {
  // What the next start takes back: the achievements' progress when nobody was logged in (or the
  // restored progress was not applied yet), and the reports still owed to each player.
  if (CPackager::WritesOfflineProgress()) {
    std::fprintf(stderr, "community manager: %s keeps the progress of %u achievements", kBackupFile, mAchievements->GetCount());
    const char* separator = ":";
    for (u32 i = 0; i < mAchievements->GetCount(); ++i) {
      const NS name = mAchievements->GetName(i);
      const float progress = CPackager::SavedProgress(name);
      if (!(progress > 0.0f)) continue;
      std::fprintf(stderr, "%s %s %g%%", separator, name.c_str(), double(progress));
      separator = ",";
    }
    std::fprintf(stderr, "\n");
  }
  // The player's choices the next start takes back: the services switched off.
  std::fprintf(stderr, "community manager: %s keeps the services switched off:", kBackupFile);
  bool anyOff = false;
  for (u32 i = 0; i < kUsabilityCount; ++i) {
    if (mQueue->GetServiceSwitch(i)) continue;
    std::fprintf(stderr, " %s", kUsabilityKeys[i]);
    anyOff = true;
  }
  std::fprintf(stderr, "%s\n", anyOff ? "" : " none");
  for (const CPackager::TCommunity& community : mPackager.GetCommunities()) {
    for (const CPackager::TCommunity::TPlayer& player : community.mPlayers) {
      if (player.mAchievementReports.empty() && player.mLeaderboardReports.empty()) continue;
      std::fprintf(stderr, "community manager: %s keeps for %s player %s:", kBackupFile,
                   community.mCommunity == CHelper::kGlenwickLite ? "GlenwickLite" : "Game Center", player.mPlayerId.c_str());
      for (const auto& report : player.mAchievementReports)
        std::fprintf(stderr, " achievement %s %g%%", report.first.c_str(), double(report.second));
      for (const auto& report : player.mLeaderboardReports)
        std::fprintf(stderr, " score %s %u", report.first.c_str(), report.second);
      std::fprintf(stderr, "\n");
    }
  }
}

void CCommunityManagerModule::RunningStage(u32 ms) {
  // The achievements view of a player Game Center no longer has is closed.
  if (mSetupDone && !IsGameCenterLoggedIn())
    if (CGameStates* states = game::GetGameStatesService(); states && states->GetCurrentState() == kShowAchievements.Get()) {
      GameCenter_DismissView();
      Raise(kDone.Get());
    }
  mQueue->Update(ms);
  if (!mQueue->IsGlenwickLiteConfigured() && !mQueue->IsGameCenterConfigured()) return;
  if (mSetupDoneRaised) FollowLogins(ms);
  if (!mReportsHandedOver) {
    mReportsHandedOver = mQueue->SendOfflineReports(!mLeaderboardsExternal, !mAchievementsExternal);
    if (!mReportsHandedOver) {
      return;
    }
    const CHelper* helper = CHelper::GetInstance();
    mHandedOverStates[0] = helper->GetLoginState(CHelper::kGameCenter);
    mHandedOverStates[1] = helper->GetLoginState(CHelper::kGlenwickLite);
    // Progress made here while the community was away goes to it now.
    dtl::vector<NS> unreported;
    for (s32 community : {CHelper::kGlenwickLite, CHelper::kGameCenter}) {
      if (!helper->IsLoggedIn(community) || mAchievementsExternal) continue;
      mAchievements->TakeUnreported(community, unreported);
      for (const NS& name : unreported) mQueue->ReportAchievement(name, mAchievements->GetProgress(name), community);
    }
  }
  // The set-up waits for the reports handed over to go out; offline none can, and the set-up ends
  // without them (they stay queued for the network's return).
  if (mQueue->AreMarksPending() && mQueue->NetworkAvailable()) return;
  if (!mAchievements->IsSynchronized()) mAchievements->Synchronize();
  else if (!mAchievements->IsLinkedDone()) mAchievements->PropagateLinked();
  if (mLeaderboards->AreAllLoaded() && !mLeaderboards->IsLinkedDone()) mLeaderboards->PropagateLinked();
  // Finished before it is said: whoever acts on the action finds the set-up done.
  mSetupDone = true;
  if (!mSetupDoneRaised) {
    mSetupDoneRaised = true;
    const CHelper* helper = CHelper::GetInstance();
    mPrintedStates[0] = helper->GetLoginState(CHelper::kGameCenter);
    mPrintedStates[1] = helper->GetLoginState(CHelper::kGlenwickLite);
    mPlatformAuthenticated = GameCenter_IsPlatformPlayerAuthenticated();
    std::fprintf(stderr, "community manager: set up; login states: Game Center %d, GlenwickLite %d\n", mPrintedStates[0],
                 mPrintedStates[1]);
    Raise(kSetupDone.Get());
  }
}

void CCommunityManagerModule::FollowLogins(u32 ms) {
  const CHelper* helper = CHelper::GetInstance();
  const s32 states[2] = {helper->GetLoginState(CHelper::kGameCenter), helper->GetLoginState(CHelper::kGlenwickLite)};
  // Reports kept while a community was away reach it once it is logged in.
  if (mReportsHandedOver)
    for (u32 c = 0; c < 2; ++c)
      if (states[c] == CHelper::kLoggedIn && mHandedOverStates[c] != CHelper::kLoggedIn) mReportsHandedOver = false;
  // The platform logged its player in after Game Center's login here had failed (its own requests
  // log in too): the login runs again, so that what waits for Game Center goes out.
  const bool authenticated = GameCenter_IsPlatformPlayerAuthenticated();
  if (authenticated && !mPlatformAuthenticated && states[0] == CHelper::kUnavailable && mQueue->IsGameCenterConfigured() &&
      mQueue->GetList(CPriorityQueues::kLogin).empty()) {
    mQueue->AskGameCenterPlayerID();
    mQueue->StartLogin();
  }
  mPlatformAuthenticated = authenticated;
  // A Game Center login that failed is tried again in the same run, after 10 s, then 20 s, 40 s ...
  // (six tries at most): otherwise a device whose first login failed plays apart from its player's
  // profile until the next start.
  if (states[0] == CHelper::kUnavailable && mQueue->IsGameCenterConfigured() &&
      mQueue->GetList(CPriorityQueues::kLogin).empty() && mLoginRetries < kLoginRetries) {
    mLoginRetryWaitMs += ms;
    if (mLoginRetryWaitMs >= kFirstLoginRetryMs << mLoginRetries) {
      mLoginRetryWaitMs = 0;
      ++mLoginRetries;
      std::fprintf(stderr, "community manager: Game Center's login failed; trying again (%u of %u)\n", mLoginRetries,
                   kLoginRetries);
      mQueue->AskGameCenterPlayerID();
      mQueue->StartLogin();
    }
  } else if (states[0] == CHelper::kLoggedIn) {
    // A later failure (the player logged out and in) gets its tries again.
    mLoginRetries = 0;
    mLoginRetryWaitMs = 0;
  }
  // A login has ended when none of its steps waits and no community is still logging in.
  if (!mQueue->GetList(CPriorityQueues::kLogin).empty()) return;
  for (s32 state : states)
    if (state == CHelper::kNotStarted || state == CHelper::kLoggingIn || state == 4 || state == CHelper::kLoggingInAgain) return;
  if (states[0] == mPrintedStates[0] && states[1] == mPrintedStates[1]) return;
  mPrintedStates[0] = states[0];
  mPrintedStates[1] = states[1];
  std::fprintf(stderr, "community manager: login states: Game Center %d, GlenwickLite %d\n", states[0], states[1]);
}

bool CCommunityManagerModule::ActionListener(const qot::HashStringNS& action) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  CCommunityManagerModule* module = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  return module ? module->OnAction(action) : false;
}

bool CCommunityManagerModule::OnAction(const qot::HashStringNS& action) {
  if (action == kViewDone.Get() && GameCenter_ViewDone()) return true;
  if (mStage != kLoad || (mAchievementsReady && mLeaderboardsReady)) return mQueue ? mQueue->OnAction(action) : false;
  if (!mAchievementsReady && mAchievementsExternal && action == mAchievementsAction) {
    mAchievementsReady = true;
    return true;
  }
  if (mLeaderboardsExternal && !mLeaderboardsReady && action == mLeaderboardsAction) {
    mLeaderboardsReady = true;
    return true;
  }
  return false;
}

bool CCommunityManagerModule::IsGameCenterLoggedIn() const {
  return CHelper::Exists() && CHelper::GetInstance()->IsLoggedIn(CHelper::kGameCenter);
}

bool CCommunityManagerModule::GetServiceSwitch(u32 type) const { return mQueue && mQueue->GetServiceSwitch(type); }

void CCommunityManagerModule::SetServiceSwitch(u32 type, bool on) {
  if (!mQueue) return;
  mQueue->SetServiceSwitch(type, on);
  SaveBackup();
}

void CCommunityManagerModule::OnAppToForeground() {
  if (!mQueue) return;
  mQueue->AskGameCenterPlayerID();
  mQueue->StartLogin();
  RefreshNativeTwitter();
}

bool CCommunityManagerModule::IsFacebookLoggedIn() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kFacebook) && GetServiceSwitch(CPriorityQueues::kFacebook) &&
         facebook::CFacebookPublisher::GetInstance()->IsLoggedIn();
}

const char* CCommunityManagerModule::GetFacebookUserId() const {
  return IsFacebookLoggedIn() ? facebook::CFacebookPublisher::GetInstance()->mUserId.c_str() : "";
}

bool CCommunityManagerModule::IsFacebookSessionOpen() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kFacebook) && facebook::CFacebookPublisher::Exists() &&
         facebook::CFacebookPublisher::GetInstance()->IsLoggedIn();
}

const char* CCommunityManagerModule::GetFacebookDisplayName() const {
  return IsFacebookLoggedIn() ? facebook::CFacebookPublisher::GetInstance()->mUserName.c_str() : "";
}

void CCommunityManagerModule::DisconnectFacebook() {
  if (mQueue) mQueue->DisconnectFacebook();
}

void CCommunityManagerModule::InviteFacebookFriends(const char* title, const char* message) {
  if (mQueue) mQueue->InviteFacebookFriends(title, message);
}

void CCommunityManagerModule::ConnectFacebook() {
  if (mQueue) mQueue->ConnectFacebook();
}

void CCommunityManagerModule::AskFacebookUserID() {
  if (mQueue) mQueue->AskFacebookUserID();
}

void CCommunityManagerModule::Tweet(const char* text) {
  if (mQueue) mQueue->Tweet(text);
}

void CCommunityManagerModule::TweetWithImageURL(const char* text, const char* imageAddress) {
  if (mQueue) mQueue->TweetWithImageURL(text, imageAddress);
}

bool CCommunityManagerModule::HasHTTPCheck() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kHTTPCheck);
}

bool CCommunityManagerModule::CanShortenURL() const { return mQueue && mQueue->CanShortenURL(); }

void CCommunityManagerModule::CheckURL(const char* host, const char* folder, const char* file) {
  if (!mQueue || !host || !host[0] || !file || !file[0]) return;
  u32 nameEnd = 0;
  while (host[nameEnd] && host[nameEnd] != ':' && host[nameEnd] != '/') ++nameEnd;
  if (nameEnd == 0) return;
  const char* rest = host + nameEnd;
  u32 port = 80;
  if (*rest == ':') {
    port = 0;
    ++rest;
    u32 digits = 0;
    for (; *rest >= '0' && *rest <= '9' && digits < 6; ++rest, ++digits) port = port * 10 + u32(*rest - '0');
    if (digits == 0 || port == 0 || port > 65535 || (*rest && *rest != '/')) return;
  }
  // The checker asks for the path and the file joined as they stand: the path ends in "/".
  queue::TText path(rest[0] ? rest : "/");
  if (path.back() != '/') path += "/";
  if (folder && folder[0]) {
    path += folder;
    path += "/";
  }
  const queue::TText name(host, nameEnd);
  mQueue->CheckHTTPFile(qot::HashStringNS(name.c_str()), u16(port), qot::HashStringNS(path.c_str()),
                        qot::HashStringNS(file));
}

void CCommunityManagerModule::ShortenURL(const char* address) {
  if (mQueue && address && address[0]) mQueue->ShortenURL(address);
}

void CCommunityManagerModule::PostImageToFacebook(const char* caption, const char* message, const char* picture,
                                                  const char* name, const char* largePicture, const char* link,
                                                  const char* actionName, const char* actionLink) {
  if (!mQueue) return;
  const auto text = [](const char* t) { return queue::TText(t ? t : ""); };
  const queue::TTextPair action(text(actionName), text(actionLink));
  const bool withAction = !action.first.empty() && !action.second.empty();
  queue::TTextPairs properties;
  if (largePicture && largePicture[0]) properties.push_back(queue::TTextPair(queue::TText("Full size"), text(largePicture)));
  mQueue->PublishFacebookWithImage(caption ? caption : "", message ? message : "", picture ? picture : "",
                                   name ? name : "", link ? link : "", "", "", withAction ? &action : nullptr,
                                   properties.empty() ? nullptr : &properties);
}

void CCommunityManagerModule::AskTwitterUserID() {
  if (mQueue) mQueue->AskTwitterUserID();
}

void CCommunityManagerModule::SendMail(const char* subject, const char* body) {
  if (mQueue) mQueue->SendMail(subject, body, "", "", "", "");
}

void CCommunityManagerModule::AskFacebookUserFriends(bool onlineStatus, bool profilePicture) {
  if (mQueue) mQueue->AskFacebookUserFriends(onlineStatus, profilePicture);
}

bool CCommunityManagerModule::GetBool(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == kMetrics.Get()) return GetServiceSwitch(CPriorityQueues::kMetrics);
  if (key == kReachability.Get()) return IsNetworkAvailable();
  if (key == kReachabilityAndTwitter.Get()) return IsNetworkAvailable() && mNativeTwitter;
  if (key == kFacebookLoggedIn.Get() || key == kSocialLoggedIn.Get()) return IsFacebookLoggedIn();
  if (key == kFacebookLoggedOut.Get() || key == kSocialLoggedOut.Get()) return !IsFacebookLoggedIn();
  if (key == kGameCenterLoggedIn.Get()) return IsGameCenterLoggedIn();
  if (key == kLoadingFriends.Get()) return IsRequestingFriends();
  if (key == kNotLoadingLeaderboards.Get()) {
    for (u32 i = 0; mLeaderboards && i < mLeaderboards->GetCount(); ++i)
      if (!mLeaderboards->GetLeaderboard(i).mLoaded) return true;
    return false;
  }
  // No active user profile carries the reward's stat yet.
  if (key == kFacebookRewardNotGiven.Get() || key == kSocialRewardNotGiven.Get()) return !IsFacebookLoggedIn();
  return false;
}

float CCommunityManagerModule::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == kMetrics.Get()) return GetServiceSwitch(CPriorityQueues::kMetrics) ? 1.0f : 0.0f;
  if (key == kReachability.Get()) return IsNetworkAvailable() ? 1.0f : 0.0f;
  if (key == kReachabilityAndTwitter.Get()) return IsNetworkAvailable() && mNativeTwitter ? 1.0f : 0.0f;

  if (key == kFacebookLoggedIn.Get()) return IsNetworkAvailable() && IsFacebookLoggedIn() ? 1.0f : 0.0f;
  if (key == kFacebookLoggedOut.Get()) return !IsNetworkAvailable() || !IsFacebookLoggedIn() ? 1.0f : 0.0f;
  if (key == kGameCenterLoggedIn.Get()) return IsGameCenterLoggedIn() ? 1.0f : 0.0f;
  return 0.0f;
}

// The Facebook alias comes with the Facebook adapter: it is empty until then.
const char* CCommunityManagerModule::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey != kGameCenterAlias.Get()) return "";
  static char sAlias[256];
  sAlias[0] = 0;
  GameCenter_GetPlayerName(sAlias, s32(sizeof sAlias));
  return sAlias;
}

void CCommunityManagerModule::SetFloat(const gui::CGameDataQuery& query, float value) {
  if (query.mKey == kMetrics.Get()) SetServiceSwitch(CPriorityQueues::kMetrics, value != 0.0f);
}

u32 CCommunityManagerModule::GetAchievementCount() const { return mAchievements ? mAchievements->GetCount() : 0; }

NS CCommunityManagerModule::GetAchievementName(u32 index) const { return mAchievements ? mAchievements->GetName(index) : NS(); }

float CCommunityManagerModule::GetAchievementProgress(const NS& name) const {
  return mAchievements ? mAchievements->GetProgress(name) : 0.0f;
}

bool CCommunityManagerModule::IsAchievementCompleted(const NS& name) const {
  return mAchievements && mAchievements->IsCompleted(name);
}

bool CCommunityManagerModule::IsAchievementPercentageVisible(const NS& name) const {
  return mAchievements && mAchievements->IsPercentageVisible(name);
}

u32 CCommunityManagerModule::GetAchievementScore(const NS& name) const {
  return mAchievements ? mAchievements->GetScore(name) : 0;
}

const char* CCommunityManagerModule::GetAchievementTitle(const NS& name) const {
  return mAchievements ? mAchievements->GetTitle(name) : "";
}

const char* CCommunityManagerModule::GetAchievementCompletedDescription(const NS& name) const {
  return mAchievements ? mAchievements->GetCompletedDescription(name) : "";
}

NS CCommunityManagerModule::GetAchievementIcon(const NS& name, const NS& configuration) const {
  return mAchievements ? mAchievements->GetIcon(name, configuration) : NS();
}

void CCommunityManagerModule::SetAchievementMaxValue(const NS& name, u32 value) {
  if (mAchievements) mAchievements->SetMaxValue(name, value);
}

void CCommunityManagerModule::UnlockAchievement(const NS& name) {
  if (mAchievements) mAchievements->Unlock(name);
}

void CCommunityManagerModule::ReportAchievementProgress(const NS& name, float percent) {
  if (!mAchievements) return;
  mAchievements->ReportProgress(name, percent);
  if (mAchievements->IsCompleted(name) && mQueue) mQueue->PostMetricsEvent(kAchievementUnlocked.Get());
}

void CCommunityManagerModule::ReportScore(const NS& name, u32 score) {
  if (mQueue) mQueue->ReportScore(name, score);
}

void CCommunityManagerModule::RequestLeaderboard(const NS& name, s32 timeScope, s32 rangeStart, s32 rangeEnd, bool global) {
  if (mQueue) mQueue->RequestLeaderboard(name, timeScope, rangeStart, rangeEnd, global);
}

bool CCommunityManagerModule::IsLeaderboardLoaded(const NS& name, s32 timeScope, bool global) const {
  return mLeaderboards && mLeaderboards->IsLoaded(name, timeScope, global);
}

s64 CCommunityManagerModule::GetLeaderboardPlayerScore(const NS& name) const {
  return mLeaderboards ? mLeaderboards->GetPlayerScore(name) : 0;
}

s32 CCommunityManagerModule::GetLeaderboardPlayerRank(const NS& name) const {
  return mLeaderboards ? mLeaderboards->GetPlayerRank(name) : 0;
}

void CCommunityManagerModule::RaiseAchievementsAction() { Raise(mAchievementsAction); }

void CCommunityManagerModule::SendMetric(s32 number, const char* event, bool timed, bool trackLocation,
                                         const queue::TTexts* parameters, const dtl::vector<float>* values,
                                         res::EditRes* extra) {
  if (mQueue) mQueue->SendMetric(number, event, timed, trackLocation, parameters, values, extra);
}

void CCommunityManagerModule::FlushMetrics() {
  if (mQueue) mQueue->FlushMetrics();
}

bool CCommunityManagerModule::SendPushNotification(const char* recipient, const char* message, const char* button,
                                                   const char* sound, const char* image, res::EditRes& payload,
                                                   s32 flag) {
  // A notification carries at most 259 bytes in all: a larger custom data is refused by the sender.
  char data[1024];
  const res::CEditResRef root = payload.FindRoot();
  if (root.IsEmpty() || !qot::EditResToJSONText(data, sizeof data, root, false)) return false;
  if (!mQueue || !mQueue->IsServiceSetUp(CPriorityQueues::kNotifications) || !mQueue->WantsPushServer()) return false;
  const char* const texts[6] = {recipient, message, button, sound, image, data};
  mQueue->SendPushNotification(texts, flag);
  return true;
}

void CCommunityManagerModule::AskGameCenterPlayerID() {
  if (mQueue) mQueue->AskGameCenterPlayerID();
}

void CCommunityManagerModule::ResetAchievements() {
  if (!mQueue || !mQueue->IsServiceSetUp(CPriorityQueues::kAchievements) || !IsGameCenterLoggedIn()) return;
  GameCenter_ResetAchievements();
  if (mAchievements) mAchievements->ResetProgress();
}

void CCommunityManagerModule::RequestFriends() {
  if (mQueue) mQueue->RequestFriends();
}

void CCommunityManagerModule::GetFriends(queue::TTextPairs& out) const {
  if (mQueue) mQueue->GetFriends(out);
}

bool CCommunityManagerModule::IsRequestingFriends() const { return mQueue && mQueue->IsRequestingFriends(); }

const char* CCommunityManagerModule::GetFriendName(const char* id) const { return mFriends ? mFriends->GetFriendName(id) : ""; }

galTexture CCommunityManagerModule::GetFriendImage(const char* id) const {
  return mFriends ? mFriends->GetFriendImage(id) : galTexture();
}

galTexture CCommunityManagerModule::GetLocalPlayerImage(const char* id) const {
  return mFriends ? mFriends->GetLocalPlayerImage(id) : galTexture();
}

bool CCommunityManagerModule::ReloadFriendImage(const char* id) const { return mFriends && mFriends->ReloadFriendImage(id); }

void CCommunityManagerModule::GetFacebookFriends(queue::TTextPairs& out) const {
  if (IsFacebookUsable()) facebook::CFacebookPublisher::GetInstance()->GetFriends(out);
}

bool CCommunityManagerModule::IsFacebookFriendsRequestPending() const {
  return IsFacebookUsable() && facebook::CFacebookPublisher::GetInstance()->mFriendsRequestPending;
}

const char* CCommunityManagerModule::GetFacebookFriendName(const char* id) const {
  if (!IsFacebookUsable() || !id) return "";
  const char* name = facebook::CFacebookPublisher::GetInstance()->GetFriendName(id);
  return name ? name : "";
}

void CCommunityManagerModule::RequestFacebookPicture(const char* id) const {
  if (IsFacebookUsable() && id && id[0]) facebook::CFacebookPublisher::GetInstance()->RequestProfilePicture(id);
}

galTexture CCommunityManagerModule::GetFacebookPicture(const char* id) const {
  if (!IsFacebookUsable() || !id || !id[0]) return galTexture();
  return facebook::CFacebookPublisher::GetInstance()->GetFriendTexture(id);
}

bool CCommunityManagerModule::IsFacebookPictureFresh(const char* id) const {
  // The publisher names a picture's file by the id, and only an id of digits.
  if (!sdk::IsDigitsId(id)) return false;
  char path[1024];
  const s32 n = sal::SPrintf(path, s32(sizeof path), "%s%s", sal::GetCachePath(), id);
  if (n <= 0 || n >= s32(sizeof path)) return false;
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) return false;
  sal::TFileStamp stamp;
  const bool stamped = sal::FileGetStamp(file, stamp);
  sal::FileClose(file);
  // The file is written whole under its name, so its modification time is when it came.
  return stamped && (sal::GetUnixTime() - s64(stamp.mModifiedNs / 1000000000ull)) / 86400 <= 0;
}

void CCommunityManagerModule::RequestGameCenterPhoto(const char* id) const {
  if (id && id[0] && IsGameCenterLoggedIn()) GameCenter_LoadPlayerPhoto(id);
}

bool CCommunityManagerModule::IsGameCenterPhotoFresh(const char* id) const {
  return id && id[0] && GameCenter_IsCachedPhotoFresh(id);
}

void CCommunityManagerModule::PostToFacebook(const char* description, const char* message, const char* title,
                                             const char* firstAddress, const char* secondAddress,
                                             const char* recipient, const queue::TTextPair* actionLink,
                                             const queue::TTextPairs* properties) {
  if (mQueue)
    mQueue->PublishFacebook(firstAddress, secondAddress, description, message, title, recipient, actionLink, properties);
}

void CCommunityManagerModule::QueueMail(const char* subject, const char* body, const char* third, const char* fourth,
                                        const char* fifth, const char* sixth) {
  if (mQueue) mQueue->SendMail(subject, body, third, fourth, fifth, sixth);
}

bool CCommunityManagerModule::IsFacebookUsable() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kFacebook) && GetServiceSwitch(CPriorityQueues::kFacebook) &&
         facebook::CFacebookPublisher::Exists();
}

u32 CCommunityManagerModule::GetFriendImageWidth() const { return mFriends ? mFriends->GetResizeWidth() : 0; }

u32 CCommunityManagerModule::GetFriendImageHeight() const { return mFriends ? mFriends->GetResizeHeight() : 0; }

void CCommunityManagerModule::ShowLeaderboards() {
  if (mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kLeaderboards) && IsGameCenterLoggedIn()) GameCenter_ShowLeaderboards();
}

void CCommunityManagerModule::ShowAchievements() {
  if (mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kAchievements) && IsGameCenterLoggedIn()) GameCenter_ShowAchievements();
}

}  // namespace qoz::social

namespace qoz::social {

void CCommunityManagerModule::ScheduleLocalNotification(const char* key, const char* const texts[5], s32 number,
                                                        const s32 date[6], const queue::TTexts* keys,
                                                        const queue::TTexts* values) {
  if (mQueue) mQueue->ScheduleLocalNotification(key, texts, number, date, keys, values, true);
}

void CCommunityManagerModule::BrowseURL(const char* address, const queue::TTexts* prefixBlockList,
                                        const queue::TTexts* fullBlockList, bool openBlockedInSystemBrowser) {
  if (mQueue) mQueue->BrowseURL(address, prefixBlockList, fullBlockList, openBlockedInSystemBrowser);
}

bool CCommunityManagerModule::IsBrowseURLConfigured() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kBrowseURL);
}

void CCommunityManagerModule::RetrieveFromJavascript(const char* script, queue::TText& out) {
  out.clear();
  if (mQueue) mQueue->RunBrowserScript(script, out);
}

bool CCommunityManagerModule::IsTapjoyAvailable() const { return mQueue && mQueue->IsTapjoyAvailable(); }

bool CCommunityManagerModule::HasTapjoyService() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kTapjoy);
}

bool CCommunityManagerModule::HasPlayheavenService() const {
  return mQueue && mQueue->IsServiceSetUp(CPriorityQueues::kPlayheaven);
}

}  // namespace qoz::social

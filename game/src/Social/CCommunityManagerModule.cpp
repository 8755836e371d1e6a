#include "Social/CCommunityManagerModule.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "Social/CPriorityQueues.h"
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
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kModuleName("CommunityManagerModule");
const qot::HashStringConst kStartLogin("CommunityStartLogin");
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

constexpr const char* kDefaultFile = "Community.bin";
// The document's name leaves room within the path for "data/qzb/".
constexpr u32 kMaxFileName = 200;

void Raise(const NS& action) {
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

void NotAvailableOnce(bool& reported, const char* what) {
  if (!reported) std::fprintf(stderr, "community manager: %s: not available yet\n", what);
  reported = true;
}

bool gAchievementsReported = false;
bool gLeaderboardsReported = false;
bool gTapjoyReported = false;

// The backup's file id, with the game-instance suffix.
resFileId BackupFile() {
  return resFileId(qot::io::MakeInstanceFileId(qot::io::CFileId(CCommunityManagerModule::kBackupFile)));
}

void CheckTapjoyPendingPoints() {
  CPriorityQueues* queue = CPriorityQueues::Exists() ? CPriorityQueues::GetInstance() : nullptr;
  // The offer-wall facade comes with its adapter; without it no service is set up to ask.
  if (queue && queue->IsServiceSetUp(CPriorityQueues::kTapjoy)) NotAvailableOnce(gTapjoyReported, "the offer wall");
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
  mQueue = CPriorityQueues::GetInstance();
  mQueue->SetService(CPriorityQueues::kLogin, &mLogin);
  for (u32 service : {CPriorityQueues::kAchievements, CPriorityQueues::kLeaderboards, CPriorityQueues::kFriends,
                      CPriorityQueues::kNickChange})
    mQueue->SetService(service, &mCommunityServices);
  mQueue->SetNeighbours(&mNeighbours);
  CHelper::GetInstance();
  mApp = CGameApp::GetInstance();
  mModules = mApp ? mApp->GetModuleManager() : nullptr;
  if (CGameStates* states = game::GetGameStatesService()) {
    states->AddActionFilter(CGameStates::TFilter(&ActionListener));
    states->RegisterTrigger(kCheckTapjoy.Get(), gut::TTriggerCallback(&CheckTapjoyPendingPoints));
    mFilterInstalled = true;
  }
  return 1;
}

void CCommunityManagerModule::End() {
  if (mFilterInstalled) {
    if (CGameStates* states = game::GetGameStatesService()) {
      states->RemoveActionFilter(CGameStates::TFilter(&ActionListener));
      states->UnregisterTrigger(kCheckTapjoy.Get());
    }
    mFilterInstalled = false;
  }
  SaveBackup();
  CPriorityQueues::Shutdown();
  mQueue = nullptr;
  CHelper::DestroyInstance();
}

void CCommunityManagerModule::Update(u32 ms) {
  switch (mStage) {
    case kReadConfiguration: ReadStage(); break;
    case kLoad: LoadStage(); break;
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
  // The catalogues come with their own system: with nothing to load they count as loaded.
  if (!mAchievementsReady && !mAchievementsExternal) {
    NotAvailableOnce(gAchievementsReported, "the achievements catalogue");
    mAchievementsReady = true;
  }
  if (!mLeaderboardsReady && !mLeaderboardsExternal) {
    NotAvailableOnce(gLeaderboardsReported, "the leaderboards catalogue");
    mLeaderboardsReady = true;
  }
  if (!mAchievementsReady || !mLeaderboardsReady) return;
  mQueue->ReadConfiguration(mFileName.c_str(), mLocal, mPush);
  u32 setUp = 0;
  for (u32 t = 0; t < CPriorityQueues::kServiceCount; ++t) setUp += mQueue->IsServiceSetUp(t) ? 1 : 0;
  std::fprintf(stderr, "community manager: %s: %u of %u services set up; communities:%s%s%s\n", mFileName.c_str(), setUp,
               u32(CPriorityQueues::kServiceCount), mQueue->IsGameCenterConfigured() ? " Game Center" : "",
               mQueue->IsGlenwickLiteConfigured() ? " GlenwickLite" : "",
               mQueue->IsGameCenterConfigured() || mQueue->IsGlenwickLiteConfigured() ? "" : " none");
  ReadBackup();
  mQueue->AskGameCenterPlayerID();
  mQueue->StartLogin();
  mStage = kRunning;
  Raise(kStartLogin.Get());
}

bool CCommunityManagerModule::ReadUsability(const resLock& root, bool switches[kUsabilityCount]) {
  if (root.GetType() != res::TYPE_DICT) return false;
  if (root.DictFind("FileVersion").AsFloat(0.0f) != kBackupVersion) return false;
  const resLock usability = root.DictFind("Usability");
  if (usability.GetType() != res::TYPE_DICT) return false;
  // A key missing from the dictionary turns its service off.
  for (u32 i = 0; i < kUsabilityCount; ++i) switches[i] = usability.DictFind(kUsabilityKeys[i]).AsUInt(0) == 1;
  return true;
}

void CCommunityManagerModule::ReadBackup() {
  res::CRes backup;
  if (!res::LoadResFile(BackupFile(), backup)) return;
  bool switches[kUsabilityCount];
  if (!ReadUsability(resLock(&backup), switches)) return;
  for (u32 i = 0; i < kUsabilityCount; ++i) mQueue->SetServiceSwitch(i, switches[i]);
}

bool CCommunityManagerModule::SaveBackup() {
  // Until the load stage has read the stored switches the queue holds fresh ones (every service
  // on): written now they would replace the player's choices.
  if (!mQueue || mStage != kRunning) return false;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  bool ok = root.SetType(res::TYPE_DICT) && root.AddPair(NS("FileVersion"), kBackupVersion).ok;
  // The packager's reports, the completed notes and the metrics rules join with their systems.
  res::EditResRef::CAddPairResult usability = root.AddPair(NS("Usability"), s32(0));
  ok = ok && usability.ok && usability.value.SetType(res::TYPE_DICT);
  for (u32 i = 0; ok && i < kUsabilityCount; ++i)
    ok = usability.value.AddPair(NS(kUsabilityKeys[i]), s32(mQueue->GetServiceSwitch(i) ? 1 : 0)).ok;
  res::CRes flat;
  ok = ok && res::EditRes::ToRes(tree, flat) && res::SaveResFile(BackupFile(), flat, res::ECompressionType::NONE);
  if (!ok) std::fprintf(stderr, "community manager: %s could not be written\n", kBackupFile);
  return ok;
}

void CCommunityManagerModule::RunningStage(u32 ms) {
  mQueue->Update(ms);
  if (!mQueue->IsGlenwickLiteConfigured() && !mQueue->IsGameCenterConfigured()) return;
  if (!mReportsHandedOver) {
    mReportsHandedOver = mQueue->SendOfflineReports(!mLeaderboardsExternal, !mAchievementsExternal);
    if (!mReportsHandedOver) {
      return;
    }
  }
  if (mQueue->AreMarksPending()) return;
  if (!mSetupDoneRaised) {
    const CHelper* helper = CHelper::GetInstance();
    std::fprintf(stderr, "community manager: set up; login states: Game Center %d, GlenwickLite %d\n",
                 helper->GetLoginState(CHelper::kGameCenter), helper->GetLoginState(CHelper::kGlenwickLite));
    Raise(kSetupDone.Get());
    mSetupDoneRaised = true;
  }
  mSetupDone = true;
}

bool CCommunityManagerModule::ActionListener(const qot::HashStringNS& action) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  CCommunityManagerModule* module = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
  return module ? module->OnAction(action) : false;
}

bool CCommunityManagerModule::OnAction(const qot::HashStringNS& action) {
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
}

// The Facebook session comes with the Facebook adapter: until then nobody is logged in there.
bool CCommunityManagerModule::GetBool(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == kMetrics.Get()) return GetServiceSwitch(CPriorityQueues::kMetrics);
  if (key == kReachability.Get()) return IsNetworkAvailable();
  if (key == kReachabilityAndTwitter.Get()) return false;
  if (key == kFacebookLoggedIn.Get() || key == kSocialLoggedIn.Get()) return false;
  if (key == kFacebookLoggedOut.Get() || key == kSocialLoggedOut.Get()) return true;
  if (key == kGameCenterLoggedIn.Get()) return IsGameCenterLoggedIn();
  // Nobody is logged in, and no active user profile carries the reward's stat yet.
  if (key == kFacebookRewardNotGiven.Get() || key == kSocialRewardNotGiven.Get()) return true;
  return false;
}

float CCommunityManagerModule::GetFloat(const gui::CGameDataQuery& query) {
  const NS& key = query.mKey;
  if (key == kMetrics.Get()) return GetServiceSwitch(CPriorityQueues::kMetrics) ? 1.0f : 0.0f;
  if (key == kReachability.Get()) return IsNetworkAvailable() ? 1.0f : 0.0f;
  if (key == kFacebookLoggedOut.Get()) return 1.0f;
  if (key == kGameCenterLoggedIn.Get()) return IsGameCenterLoggedIn() ? 1.0f : 0.0f;
  return 0.0f;
}

// The aliases come with the Game Center bridge and the Facebook adapter: every one is empty until then.
const char* CCommunityManagerModule::GetString(const gui::CGameDataQuery& query) {
  (void)query;
  return "";
}

void CCommunityManagerModule::SetFloat(const gui::CGameDataQuery& query, float value) {
  if (query.mKey == kMetrics.Get()) SetServiceSwitch(CPriorityQueues::kMetrics, value != 0.0f);
}

}  // namespace qoz::social

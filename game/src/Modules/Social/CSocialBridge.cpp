#include "Modules/Social/CSocialBridge.h"

#include <cstdio>
#include <cstring>

#include "Modules/Engagement/AchievementMessages.h"
#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Data/DataReaders.h"
#include "FrontEnd/CMainMenuGameModule.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Profile/ProfileTypes.h"
#include "Social/CAchievements.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/IGameCenter.h"
#include "Social/analytics/AnalyticsAdapters.h"
#include "Social/playheaven/CPlayheaven.h"
#include "Social/tapjoy/CTapjoy.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "qot/io/CFileId.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/paths.h"

namespace qoz::social {
namespace {

using game::CChannel;
using game::CChannelRegistry;
using game::COIN_TYPE_GRIND;
using game::COIN_TYPE_PREMIUM;

using NS = qot::HashStringNS;

CGameModuleManager* Modules() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetModuleManager() : nullptr;
}

const char* const kTapjoyKey = "Tapjoy_Accumulated_Points";
const char* const kPlayheavenKey = "Playheaven_Accumulated_Points";
const char* const kTimesPlayedKey = "Times_Played";

u32 ReadCounter(const resLock& root, const char* key) {
  const resLock cell = root.DictFind(key);
  return cell.GetType() == res::TYPE_UINT ? cell.GetUInt() : 0u;
}

}  // namespace

CSocialBridge::CSocialBridge() = default;

CSocialBridge::~CSocialBridge() {
  mPending.clear();
  mUserId.clear();
  mCommunity = nullptr;
  // End frees these; a bridge destroyed without its End still leaves nothing behind.
  cfg::DestroyObject(0, mLocalNotifications);
  mLocalNotifications = nullptr;
  cfg::DestroyObject(0, mLastMatchResults);
  mLastMatchResults = nullptr;
}

int CSocialBridge::Init() {
  if (CChannel* application = game::ApplicationChannel(); application && !mRegistered) {
    application->RegisterCallback<game::TMsgAchievementEvent>(this, &CSocialBridge::OnAchievementEvent);
    application->RegisterCallback<game::TMsgFinishedMatchResults>(this, &CSocialBridge::OnFinishedMatchResults);
    application->RegisterCallback<game::TMsgPlayerLevelUp>(this, &CSocialBridge::OnPlayerLevelUp);
    application->RegisterCallback<game::TMsgSendMetric>(this, &CSocialBridge::OnSendMetric);
    application->RegisterCallback<game::TMsgOnAppToForeground>(this, &CSocialBridge::OnAppToForeground);
    application->RegisterCallback<game::TMsgOnAppFocusChanged>(this, &CSocialBridge::OnAppFocusChanged);
    application->RegisterCallback<game::TMsgTokenSet>(this, &CSocialBridge::OnTokenSet);
    application->RegisterCallback<game::TMsgQueryToken>(this, &CSocialBridge::OnQueryToken);
    mRegistered = true;
  }
  LoadMonetization();
  if (!mCommunity) FindCommunityManager();
  if (!mLocalNotifications) {
    mLocalNotifications = cfg::CreateObject<TLocalNotifications>(0);
    if (mLocalNotifications) mLocalNotifications->Init();
  }
  std::fprintf(stderr, "social bridge: started; times played %u, offer-wall points seen %u, ad-network points seen %u\n",
               mTimesPlayed, mTapjoyPoints, mPlayheavenPoints);
  return 1;
}

void CSocialBridge::End() {
  SaveMonetization();
  if (CChannel* application = game::ApplicationChannel()) application->RemoveAllCallbacks(this);
  mRegistered = false;
  cfg::DestroyObject(0, mLastMatchResults);
  mLastMatchResults = nullptr;
  cfg::DestroyObject(0, mLocalNotifications);
  mLocalNotifications = nullptr;
}

void CSocialBridge::FindCommunityManager() {
  CGameModuleManager* modules = Modules();
  mCommunity = modules ? modules->FindModule<CCommunityManagerModule>() : nullptr;
}

CCommunityManagerModule* CSocialBridge::Community() {
  // Only the address is compared: the module it named may be gone.
  if (CGameModuleManager* modules = Modules(); mCommunity && (!modules || modules->FindModule<CCommunityManagerModule>() != mCommunity))
    mCommunity = nullptr;
  return mCommunity;
}

void CSocialBridge::Update(u32 ms) {
  PumpAnalytics(ms);
  if (!mCommunity) {
    FindCommunityManager();
    return;
  }
  // A community manager taken out of the list since the last frame is not used again.
  if (!Community()) return;
  if (mLocalNotifications && mLocalNotifications->mDevelopMode && !mLocalNotifications->mLaunched) {
    mLocalNotifications->LaunchAlert();
    mLocalNotifications->mLaunched = true;
  }
  if (mCommunity->IsSetupDone()) TakeOverPoints();
  if (mCommunity->WantsGameAchievements() && !mAchievementsRegistered) RegisterAchievements();
  if (mCommunity->IsSetupDone()) SendPendingCommands();
}

void CSocialBridge::TakeOverPoints() {
  if (mCommunity->HasTapjoyService()) {
    tapjoy::CTapjoy* wall = tapjoy::CTapjoy::GetInstance();
    const u32 points = wall ? wall->GetAccumulatedPoints() : 0;
    if (wall && points > mTapjoyPoints) {
      const u32 delta = points - mTapjoyPoints;
      mTapjoyPoints = points;
      wall->SetAccumulatedPoints(0);
      SaveMonetization();
      game::TMsgAddCoins coins;
      coins.mAmount = delta;
      coins.mCoinType = game::COIN_TYPE_PREMIUM;
      coins.mSource = kCoinSourceTapjoy;
      coins.mExtra = 0;
      if (CChannel* application = game::ApplicationChannel()) application->SendMessage(coins);
      std::fprintf(stderr, "social bridge: %u offer-wall points credited as premium coins\n", delta);
    }
  }
  if (mCommunity->HasPlayheavenService()) {
    playheaven::CPlayheaven* network = playheaven::CPlayheaven::GetInstance();
    const u32 points = network ? network->GetAccumulatedPoints() : 0;
    if (network && points > mPlayheavenPoints) {
      mPlayheavenPoints = points;
      network->SetAccumulatedPoints(0);
      SaveMonetization();
    }
  }
}

void CSocialBridge::RegisterAchievements() {
  game::TMsgAchievementRequest request;
  if (CChannel* application = game::ApplicationChannel()) application->SendMessage(request);
  CAchievements* list = CAchievements::GetInstance();
  for (const game::TMsgAchievementRequest::TAchievement& row : request.mAchievements) {
    const bool known = row.mProgress >= 0;
    CAchievements::TRegistration registration;
    registration.mServerName = row.mId;
    registration.mCommunity = 0;
    registration.mMaxValue = u32(row.mTarget == 0 && !known ? 1 : row.mTarget);
    registration.mName = row.mId;
    registration.mTitle = row.mTitleKey;
    registration.mUnCompletedDesc = row.mDescriptionKey;
    registration.mCompletedDesc = row.mDescriptionKey;
    registration.mIsPercentageVisible = known;
    registration.mScore = u32(row.mPoints);
    registration.mIconFile = NS(row.mIcon.GetFileName().GetName().c_str());
    registration.mCurrentValue = known ? row.mProgress : row.mCompleted ? (row.mTarget == 0 ? 1 : row.mTarget) : 0;
    list->AddAchievement(registration);
  }
  mAchievementsRegistered = true;
  std::fprintf(stderr, "social bridge: %u achievements registered with the community\n", request.mAchievements.size());
  mCommunity->RaiseAchievementsAction();
}

void CSocialBridge::SendPendingCommands() {
  // Each command may raise actions whose handlers queue more: the list is taken first.
  while (!mPending.empty()) {
    const TPendingAchievementsCommands command = mPending[0];
    mPending.erase(mPending.begin());
    const NS id(command.mAchievement.c_str());
    switch (command.mCommand) {
      case TPendingAchievementsCommands::kReportProgress: mCommunity->ReportAchievementProgress(id, command.mValue); break;
      case TPendingAchievementsCommands::kSetTarget:
        mCommunity->SetAchievementMaxValue(id, command.mValue > 0.0f ? u32(command.mValue) : 0u);
        break;
      case TPendingAchievementsCommands::kUnlock: mCommunity->UnlockAchievement(id); break;
      default: break;
    }
    if (!mCommunity) return;
  }
}

void CSocialBridge::Queue(s32 command, const char* achievement, float value) {
  TPendingAchievementsCommands entry;
  entry.mCommand = command;
  entry.mAchievement = achievement;
  entry.mValue = value;
  mPending.push_back(entry);
}

void CSocialBridge::OnAchievementEvent(const game::TMsgAchievementEvent* message) {
  if (!message || !Community() || !message->mName) return;
  const auto percent = [message] {
    return message->mCurrent < message->mTarget ? float(message->mCurrent) * 100.0f / float(message->mTarget) : 100.0f;
  };
  switch (message->mType) {
    case 0: Queue(TPendingAchievementsCommands::kUnlock, message->mName, 0.0f); break;
    case 1: Queue(TPendingAchievementsCommands::kReportProgress, message->mName, percent()); break;
    case 2:
      Queue(TPendingAchievementsCommands::kSetTarget, message->mName, float(message->mTarget));
      Queue(TPendingAchievementsCommands::kUnlock, message->mName, 0.0f);
      break;
    case 3:
      Queue(TPendingAchievementsCommands::kSetTarget, message->mName, float(message->mTarget));
      Queue(TPendingAchievementsCommands::kReportProgress, message->mName, percent());
      break;
    default: break;
  }
}

s32 CSocialBridge::AddScore(s64 cached, u32 value) {
  // The report is 32-bit: a sum past its top is held there rather than wrapping to a low score.
  const s64 sum = cached + s64(value);
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : sum < 0 ? 0 : s32(sum);
}

void CSocialBridge::AddToLeaderboard(const char* name, u32 value) {
  const NS id(name);
  mCommunity->ReportScore(id, u32(AddScore(mCommunity->GetLeaderboardPlayerScore(id), value)));
}

void CSocialBridge::OnFinishedMatchResults(const game::TMsgFinishedMatchResults* message) {
  ShowAdContent("results_screen");
  if (!message) return;
  if (Community() && mCommunity->IsSetupDone()) {
    if (message->mMatch.mGameMode == 1) AddToLeaderboard("LB_MULTI_PLAYER", message->mScore);
    else if (message->mMatch.mGameMode == 0) AddToLeaderboard("LB_SINGLE_PLAYER", message->mScore);
    AddToLeaderboard("LB_KILLS", message->mKills);
    AddToLeaderboard("LB_DEATHS", message->mDeaths);
  }
  if (!mLastMatchResults) mLastMatchResults = cfg::CreateObject<game::TMsgFinishedMatchResults>(0);
  if (mLastMatchResults) *mLastMatchResults = *message;
}

void CSocialBridge::OnPlayerLevelUp(const game::TMsgPlayerLevelUp* message) {
  (void)message;
  ShowAdContent("level_up");
}

void CSocialBridge::OnSendMetric(const game::TMsgSendMetric* message) {
  if (!message || !Community()) return;
  queue::TTexts texts;
  if (message->mParams)
    for (const dtl::string& text : *message->mParams) texts.push_back(queue::TText(text.c_str()));
  // The queue copies the dictionary: the message's lives only while it is sent.
  mCommunity->SendMetric(1, message->mName ? message->mName : "", message->mTimed != 0, message->mTrackLocation != 0,
                         message->mParams ? &texts : nullptr, nullptr, message->mDict);
}

void CSocialBridge::OnAppToForeground(const game::TMsgOnAppToForeground* message) {
  (void)message;
  if (CGameStates* states = game::GetGameStatesService()) {
    const NS state = states->GetCurrentState();
    if (state == NS("MainMenu_Home")) {
      CGameModuleManager* modules = Modules();
      const u32 index = modules ? modules->FindModuleByName(NS("MainMenuModule")) : CGameModuleManager::kNoModule;
      if (index != CGameModuleManager::kNoModule)
        if (auto* menu = dynamic_cast<game::CMainMenuGameModule*>(modules->GetModule(index))) menu->RefreshHomeMenu();
    } else if (state == NS("Start")) {
      states->RaiseAction(NS("RefreshFreeGoldScreen"));
    }
  }
  if (!mUserId.empty()) game::CTarvockMetrics::Get()->RegisterUserId(mUserId.c_str());
}

void CSocialBridge::OnAppFocusChanged(const game::TMsgOnAppFocusChanged* message) {
  if (!message || message->mHasFocus) return;
  CGameModuleManager* modules = Modules();
  const u32 index = modules ? modules->FindModuleByName(NS("CommunityManagerModule")) : CGameModuleManager::kNoModule;
  if (index == CGameModuleManager::kNoModule) return;
  if (auto* community = dynamic_cast<CCommunityManagerModule*>(modules->GetModule(index))) {
    community->FlushMetrics();
    std::fprintf(stderr, "social bridge: metrics flushed at focus loss\n");
  }
}

void CSocialBridge::OnDataForPushNotificationsUpdated(const game::TMsgDataForPushNotificationsUpdated* message) {
  (void)message;
}

void CSocialBridge::OnTokenSet(const game::TMsgTokenSet* message) {
  if (!message || message->mType != game::TOKEN_TYPE_USER_ID) return;
  const char* token = message->mToken.c_str() ? message->mToken.c_str() : "";
  game::CTarvockMetrics::Get()->RegisterUserId(token);
  mUserId = token;
  flurry::CLibFlurry::GetInstance()->SetUserId(mUserId.c_str());
  if (COmniata::Exists()) COmniata::GetInstance()->SetUserId(mUserId.c_str());
}

void CSocialBridge::OnQueryToken(const game::TMsgQueryToken* message) {
  if (!message || !Community()) return;
  auto* answer = const_cast<game::TMsgQueryToken*>(message);
  if (message->mType == game::TOKEN_TYPE_GAME_CENTER) {
    char id[256];
    std::memset(id, 0, sizeof(id));
    GameCenter_GetPlayerID(id, s32(sizeof(id)));
    answer->mToken = qot::HashStringCS(id);
  } else if (message->mType == game::TOKEN_TYPE_FACEBOOK) {
    answer->mToken = qot::HashStringCS(mCommunity->GetFacebookUserId());
  }
}

void CSocialBridge::LaunchAlert() {
  if (mLocalNotifications) mLocalNotifications->LaunchAlert();
}

// ---- "Monetization.dat" ----

resFileId CSocialBridge::MonetizationFile() {
  return resFileId(qot::io::MakeInstanceFileId(qot::io::CFileId("save/Monetization.dat")));
}

bool CSocialBridge::ReadMonetization(const resLock& root, u32& tapjoy, u32& playheaven, u32& timesPlayed) {
  if (root.GetType() != res::TYPE_DICT) return false;
  tapjoy = ReadCounter(root, kTapjoyKey);
  playheaven = ReadCounter(root, kPlayheavenKey);
  timesPlayed = ReadCounter(root, kTimesPlayedKey);
  return true;
}

void CSocialBridge::LoadMonetization() {
  res::CRes document;
  if (!res::LoadResFile(MonetizationFile(), document)) return;
  u32 tapjoy = 0, playheaven = 0, times = 0;
  if (!ReadMonetization(resLock(&document), tapjoy, playheaven, times)) return;
  mTapjoyPoints = tapjoy;
  mPlayheavenPoints = playheaven;
  mTimesPlayed = times;
}

bool CSocialBridge::SaveMonetization() {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  // The count of this run: the value read at start plus one, however often the file is written.
  const u32 times = mTimesPlayed < 0xFFFFFFFFu ? mTimesPlayed + 1 : mTimesPlayed;
  bool ok = root.SetType(res::TYPE_DICT) && root.AddPair(NS(kTapjoyKey), mTapjoyPoints).ok &&
            root.AddPair(NS(kPlayheavenKey), mPlayheavenPoints).ok && root.AddPair(NS(kTimesPlayedKey), times).ok;
  res::CRes flat;
  ok = ok && res::EditRes::ToRes(tree, flat) && res::SaveResFile(MonetizationFile(), flat, res::ECompressionType::NONE);
  if (!ok) std::fprintf(stderr, "social bridge: save/%s could not be written\n", kMonetizationFile);
  return ok;
}

}  // namespace qoz::social

namespace qoz::social {

void CSocialBridge::ShowAdContent(const char* placement) { playheaven::ShowPlayhavenContent(placement); }

}  // namespace qoz::social

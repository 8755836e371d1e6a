#include "Modules/Social/CCommunityLists.h"

#include "App/AppMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "com/gcenter/CGameKit.h"
#include "com/module/CCommunityModule.h"
#include "com/module/CCommunityProviders.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {
using NS = qot::HashStringNS;
}

CCommunityLists::CCommunityLists(CGameStates* states) : mStates(states) {
  if (mStates) mStates->AddActionFilter(CGameStates::TFilter(this, &CCommunityLists::OnAction));
}

CCommunityLists::~CCommunityLists() {
  if (mAnswersTokens)
    if (CChannelRegistry* registry = CChannelRegistry::Get())
      if (CChannel* application = registry->FindChannel("Application")) application->RemoveAllCallbacks(this);
  if (mStates) mStates->RemoveActionFilter(CGameStates::TFilter(this, &CCommunityLists::OnAction));
  cfg::DestroyObject(0, mAchievements);
  cfg::DestroyObject(0, mFriends);
  cfg::DestroyObject(0, mLeaderboard);
  if (mKit && com::GetGameKit() == mKit) com::SetGameKit(nullptr);
  cfg::DestroyObject(0, mKit);
}

bool CCommunityLists::InstallGameKit(const resLock& section) {
  if (mKit || !section.IsValid()) return false;
  mKit = cfg::CreateObject<com::CGameKit>(0);
  if (!mKit || !mKit->Configure(section)) {
    cfg::DestroyObject(0, mKit);
    mKit = nullptr;
    return false;
  }
  com::SetGameKit(mKit);
  if (CChannelRegistry* registry = CChannelRegistry::Get())
    if (CChannel* application = registry->FindChannel("Application"))
      mAnswersTokens = application->RegisterCallback<TMsgQueryToken>(this, &CCommunityLists::OnQueryToken);
  return true;
}

void CCommunityLists::OnQueryToken(const TMsgQueryToken* msg) {
  if (msg->mType != TOKEN_TYPE_GAME_CENTER || !mKit || !mKit->IsAuthenticated()) return;
  TMsgQueryToken* query = const_cast<TMsgQueryToken*>(msg);
  query->mToken = mKit->GetPlayerId();
  query->mProof = mKit->GetTokenProof();
}

bool CCommunityLists::OnAction(const NS& action) {
  if (!mModule) return false;
  CGameApp* app = CGameApp::GetInstance();
  CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  const s32 current = settings ? settings->GetInt(NS("Community_CurrentCommunity")) : 0;
  if (action == NS("DoComRequestFriends_Ok")) TakeFriends(mModule->GetFriends(current));
  else if (action == NS("DoComRequestLeaderboard_Ok")) TakeLeaderboard(mModule->GetLeaderboards(current));
  else if (action == NS("DoComRequestAchievementProgress_Ok")) TakeAchievements(mModule->GetAchievementProgress(current));
  return false;
}

void CCommunityLists::TakeFriends(const comFriendsList& list) {
  if (mFriends) mFriends->Refresh(list);
  else if (list.IsValid()) mFriends = cfg::CreateObject<gut::CFriendsProvider>(0, cfg::TMemoryMonitorInfo(), list, true);
}

void CCommunityLists::TakeLeaderboard(const comLeaderboardPage& page) {
  if (mLeaderboard) mLeaderboard->Refresh(page);
  else if (page.IsValid()) mLeaderboard = cfg::CreateObject<gut::CLeaderboardProvider>(0, cfg::TMemoryMonitorInfo(), page, true);
}

void CCommunityLists::TakeAchievements(const comAchievementProgressList& list) {
  if (mAchievements) mAchievements->Refresh(list);
  else if (list.IsValid()) mAchievements = cfg::CreateObject<gut::CAchievementsProvider>(0, cfg::TMemoryMonitorInfo(), list);
}

}  // namespace qoz::game

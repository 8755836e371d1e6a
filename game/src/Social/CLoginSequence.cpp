#include "Social/CLoginSequence.h"

#include <cstdio>

#include "Data/DataReaders.h"
#include "Social/CHelper.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::social {

namespace {

using NS = qot::HashStringNS;
using namespace queue;

const qot::HashStringConst kStartDone("DoStartCommnity_Done");
const qot::HashStringConst kGameCenterNo("DoIsAvailable_GCenter_No");
const qot::HashStringConst kGameCenterYes("DoIsAvailable_GCenter_Yes");
const qot::HashStringConst kGlenwickLiteNo("DoIsAvailable_GlenwickLite_No");
const qot::HashStringConst kGlenwickLiteYes("DoIsAvailable_GlenwickLite_Yes");
const qot::HashStringConst kGlenwickLiteConfigDone("DoLoginConfig_GlenwickLite_Done");
const qot::HashStringConst kGameCenterConfigDone("DoLoginConfig_GCenter_Done");
const qot::HashStringConst kLoginOk("DoComLogin_Ok");
const qot::HashStringConst kLogoutOk("DoComLogout_Ok");
const qot::HashStringConst kNewAccountConfigDone("DoCreateAccountConfig_GlenwickLite_Done");
const qot::HashStringConst kCreateAccountOk("DoComCreateAccount_Ok");
const qot::HashStringConst kStartLoginGlenwickLite("CommunityStartLoginGlenwickLite");
const qot::HashStringConst kStartLoginGameCenter("CommunityStartLoginGameCenter");
const qot::HashStringConst kNewAccountNick("Community_CreateAccount_Nick");
const qot::HashStringConst kCurrentCommunity("Community_CurrentCommunity");

void Raise(const NS& action) {
  if (action.IsEmpty()) return;
  if (CGameStates* states = game::GetGameStatesService()) states->RaiseAction(action);
}

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

bool gCommunityModuleReported = false;

template <class T>
T* Make() {
  return cfg::CreateObject<T>(0);
}

bool Is(const NS& request, const NS& type) { return request == type; }

bool SameText(const char* a, const char* b) { return a && b && sal::StrICmp(a, b) == 0; }

}  // namespace

void CLoginSequence::Execute(CPriorityQueues& queue, u32 service) {
  TObject* record = queue.BeginRequest(service);
  if (!record) return;
  const NS type = record->GetType();
  CHelper* helper = CHelper::GetInstance();
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  if (Is(type, TLoginSequence::TypeName())) {
    helper->StartCommunities();
  } else if (Is(type, TCheckGameCenter::TypeName())) {
    helper->CheckGameCenter();
  } else if (Is(type, TCheckGlenwickLite::TypeName())) {
    helper->CheckGlenwickLite();
  } else if (Is(type, TConfigGameCenter::TypeName()) || Is(type, TConfigGlenwickLite::TypeName()) ||
             Is(type, TConfigNewAccount::TypeName())) {
    if (!helper->HasCommunityModule()) {
      // The helper's configuration steps answer nothing without the community module.
      if (!gCommunityModuleReported) std::fprintf(stderr, "login sequence: the communities are not set up yet: the step is given up\n");
      gCommunityModuleReported = true;
      GiveUp(queue, "", "");
      return;
    }
    if (Is(type, TConfigGameCenter::TypeName())) {
      helper->ConfigGameCenterLogin();
    } else if (Is(type, TConfigGlenwickLite::TypeName())) {
      helper->ConfigGlenwickLiteLogin();
    } else {
      if (CSettings* settings = Settings())
        settings->SetString(kNewAccountNick.Get(), static_cast<TConfigNewAccount*>(record)->mNick.c_str());
      helper->ConfigGlenwickLiteNewAccount();
    }
  } else if (Is(type, TLoginGameCenter::TypeName()) || Is(type, TLoginGlenwickLite::TypeName())) {
    const s32 community = Is(type, TLoginGameCenter::TypeName()) ? CHelper::kGameCenter : CHelper::kGlenwickLite;
    // The state first: the module may answer before Login returns.
    const s32 before = helper->GetLoginState(community);
    helper->SetLoginState(community, before != CHelper::kNotStarted ? CHelper::kLoggingInAgain : CHelper::kLoggingIn);
    if (!neighbours || !neighbours->CommunityLogin()) {
      if (!gCommunityModuleReported) std::fprintf(stderr, "login sequence: the communities are not set up yet: the step is given up\n");
      gCommunityModuleReported = true;
      if (queue.GetState() == CPriorityQueues::kInFlight) GiveUp(queue, "", "");
    }
  } else if (Is(type, TCreateNewAccount::TypeName())) {
    if (!neighbours || !neighbours->CommunityCreateAccount()) GiveUp(queue, "", "");
  } else if (Is(type, TLogoutGameCenter::TypeName()) || Is(type, TLogoutGlenwickLite::TypeName())) {
    const s32 community = Is(type, TLogoutGameCenter::TypeName()) ? CHelper::kGameCenter : CHelper::kGlenwickLite;
    if (CSettings* settings = Settings()) settings->SetInt(kCurrentCommunity.Get(), helper->GetCommunityIndex(community));
    if (!neighbours || !neighbours->CommunityLogout()) GiveUp(queue, "", "");
  } else {
    // Not a login record: it is left where it is, the queue idle.
    queue.WaitForCommunity();
  }
}

void CLoginSequence::LoggedIn(CPriorityQueues& queue, s32 community, bool requestLeaderboards,
                              bool requestAchievements) {
  queue.FinishRequest();
  CHelper::GetInstance()->SetLoginState(community, CHelper::kLoggedIn);
  if (requestAchievements) {
    auto* request = Make<TAchievementRequest>();
    request->mCommunity = community;
    queue.AppendRecord(CPriorityQueues::kAchievements, request);
  }
  if (requestLeaderboards && queue.IsServiceSetUp(CPriorityQueues::kLeaderboards) && queue.IsAutoDownloadLeaderboards())
    queue.RequestLeaderboards(community);
}

IRequestService::ECompletion CLoginSequence::OnCompletion(CPriorityQueues& queue, const NS& action, const NS& request) {
  CHelper* helper = CHelper::GetInstance();
  ISocialNeighbours* neighbours = queue.GetNeighbours();
  if (action == kStartDone.Get() && Is(request, TLoginSequence::TypeName())) {
    const bool authenticated = neighbours && neighbours->IsGameCenterAuthenticated();
    if (!authenticated) Raise(queue.GetActionWhenLogout());
    queue.FinishRequest();
    if (!queue.IsGlenwickLiteConfigured()) helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kUnavailable);
    else queue.AppendRecord(CPriorityQueues::kLogin, Make<TCheckGlenwickLite>());
    if (!queue.IsGameCenterConfigured() || !authenticated) helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
    else queue.AppendRecord(CPriorityQueues::kLogin, Make<TCheckGameCenter>());
    return kConsumed;
  }
  if (action == kGameCenterNo.Get() && Is(request, TCheckGameCenter::TypeName())) {
    helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
    queue.FinishRequest();
    return kConsumed;
  }
  if (action == kGlenwickLiteNo.Get() && Is(request, TCheckGlenwickLite::TypeName())) {
    helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kUnavailable);
    queue.FinishRequest();
    return kConsumed;
  }
  // The steps that insert the next one directly behind themselves.
  TObject* next = nullptr;
  if (action == kGameCenterYes.Get() && Is(request, TCheckGameCenter::TypeName())) next = Make<TConfigGameCenter>();
  else if (action == kGlenwickLiteYes.Get() && Is(request, TCheckGlenwickLite::TypeName())) next = Make<TConfigGlenwickLite>();
  else if (action == kGlenwickLiteConfigDone.Get() && Is(request, TConfigGlenwickLite::TypeName())) next = Make<TLoginGlenwickLite>();
  else if (action == kGameCenterConfigDone.Get() && Is(request, TConfigGameCenter::TypeName())) next = Make<TLoginGameCenter>();
  else if (action == kCreateAccountOk.Get() && Is(request, TCreateNewAccount::TypeName())) next = Make<TConfigGlenwickLite>();
  if (next) {
    queue.FinishRequest();
    queue.InsertNext(CPriorityQueues::kLogin, next);
    return kConsumed;
  }
  if (action == kLoginOk.Get() && Is(request, TLoginGlenwickLite::TypeName())) {
    LoggedIn(queue, CHelper::kGlenwickLite, true, queue.IsServiceSetUp(CPriorityQueues::kAchievements));
    Raise(kStartLoginGlenwickLite.Get());
    return kConsumed;
  }
  if (action == kLoginOk.Get() && Is(request, TLoginGameCenter::TypeName())) {
    LoggedIn(queue, CHelper::kGameCenter, true, queue.IsServiceSetUp(CPriorityQueues::kAchievements));
    if (!(queue.IsServiceSetUp(CPriorityQueues::kLeaderboards) && queue.IsAutoDownloadLeaderboards()) && neighbours)
      neighbours->MarkAllLeaderboardsLoaded();
    if (queue.IsServiceSetUp(CPriorityQueues::kFriends)) queue.RequestFriends();
    Raise(queue.GetActionWhenLogin());
    Raise(kStartLoginGameCenter.Get());
    return kConsumed;
  }
  if (action == kLogoutOk.Get() && Is(request, TLogoutGlenwickLite::TypeName())) {
    queue.FinishRequest();
    helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kUnavailable);
    return kConsumed;
  }
  if (action == kLogoutOk.Get() && Is(request, TLogoutGameCenter::TypeName())) {
    queue.FinishRequest();
    queue.SetDelay(CPriorityQueues::kWaitMs);
    helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
    return kConsumed;
  }
  if (action == kNewAccountConfigDone.Get() && Is(request, TConfigNewAccount::TypeName())) {
    queue.AppendRecord(CPriorityQueues::kLogin, Make<TCreateNewAccount>());
    queue.FinishRequest();
    return kConsumed;
  }
  return kNoMatch;
}

bool CLoginSequence::OnRequestError(CPriorityQueues& queue, const char* text, const char* type) {
  const NS request = queue.GetCurrentRequest();
  if (Is(request, TLoginGameCenter::TypeName())) {
    const bool ranking = SameText(text, "CANT_READ_RANKING_CONFIG") || SameText(text, "CANT_READ_RANKING_LIST");
    const bool achievements = SameText(text, "CANT_READ_ACHIEVEMENT_CONFIG") || SameText(text, "CANT_READ_ACHIEVEMENT");
    if (!queue.IsServiceSetUp(CPriorityQueues::kLeaderboards) && ranking) {
      LoggedIn(queue, CHelper::kGameCenter, false, queue.IsServiceSetUp(CPriorityQueues::kAchievements));
    } else if (!queue.IsServiceSetUp(CPriorityQueues::kAchievements) && achievements) {
      LoggedIn(queue, CHelper::kGameCenter, true, false);
    } else {
      GiveUp(queue, text, type);
    }
    return true;
  }
  if (queue.IsAutoCreateAccount() && (SameText(text, "wrong_login_pswd") || SameText(text, "cant_do_login"))) {
    GiveUp(queue, text, type);
    return true;
  }
  // Retried under the queue's rules; the last failure gives up through the login rules.
  const CPriorityQueues::TList& list = queue.GetList(CPriorityQueues::kLogin);
  if (!list.empty() && list.front()->mRetries > 0) return false;
  GiveUp(queue, text, type);
  return true;
}

void CLoginSequence::GiveUp(CPriorityQueues& queue, const char* text, const char* type) {
  const NS request = queue.GetCurrentRequest();
  CHelper* helper = CHelper::GetInstance();
  if (Is(request, TLoginGameCenter::TypeName())) {
    if (helper->GetLoginState(CHelper::kGameCenter) == CHelper::kLoggingInAgain) Raise(queue.GetActionWhenLogout());
    helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
  } else if (Is(request, TLoginGlenwickLite::TypeName())) {
    helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kUnavailable);
    if (SameText(type, "ComNotificationType_Login_Error") &&
        (SameText(text, "WRONG_LOGIN_PSWD") || SameText(text, "CANT_DO_LOGIN"))) {
      queue.SetWaitingForNewAccount();
      if (queue.IsAutoCreateAccount()) queue.ConfigNewAccount(queue.GetAutoNickAccount(), false);
    }
  } else if (Is(request, TConfigGameCenter::TypeName()) || Is(request, TCheckGameCenter::TypeName())) {
    helper->SetLoginState(CHelper::kGameCenter, CHelper::kUnavailable);
  } else if (Is(request, TConfigGlenwickLite::TypeName()) || Is(request, TCheckGlenwickLite::TypeName())) {
    helper->SetLoginState(CHelper::kGlenwickLite, CHelper::kUnavailable);
  }
  queue.FinishRequest();
}

}  // namespace qoz::social

#include "com/module/CCommunityModule.h"

#include "com/comDocuments.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz {

namespace com {

namespace {
using NS = qot::HashStringNS;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One token [begin, end) as atoll reads it, refused when the digits leave 64 bits.
bool ParseScoreToken(const char* begin, const char* end, s64& out) {
  const char* p = begin;
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const u64 limit = negative ? u64(1) << 63 : (u64(1) << 63) - 1;
  u64 value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    const u64 digit = u64(*p - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = negative ? s64(0 - value) : s64(value);
  return true;
}

}  // namespace

bool SplitScoreValues(const char* text, dtl::vector<s64>& out) {
  static constexpr u32 kMaxToken = 255;
  if (!text) return true;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && *end != ';' && u32(end - p) <= kMaxToken) ++end;
    if (u32(end - p) > kMaxToken) return false;
    s64 value = 0;
    if (!ParseScoreToken(p, end, value)) return false;
    out.push_back(value);
    if (!*end) break;
    p = end + 1;
  }
  return true;
}

}  // namespace com

namespace gut {

namespace {
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

constexpr const char* kCategoryNotification = "ComNotificationCategory_Notification";
constexpr const char* kCategoryInfo = "ComNotificationCategory_Info";
constexpr const char* kCategoryError = "ComNotificationCategory_Error";

struct TTrigger {
  const char* mName;
  void (CCommunityModule::*mBody)();
};
constexpr TTrigger kTriggers[] = {
    {"DoComDisconnect", &CCommunityModule::DoComDisconnect},
    {"DoComLogin", &CCommunityModule::DoComLogin},
    {"DoComLogout", &CCommunityModule::DoComLogout},
    {"DoComCreateAccount", &CCommunityModule::DoComCreateAccount},
    {"DoComPushNotification", &CCommunityModule::DoComPushNotification},
    {"DoComChangeAccountInfo", &CCommunityModule::DoComChangeAccountInfo},
    {"DoComChangeAccountExtraInfo", &CCommunityModule::DoComChangeAccountExtraInfo},
    {"DoComRequestFriends", &CCommunityModule::DoComRequestFriends},
    {"DoComRequestLeaderboard", &CCommunityModule::DoComRequestLeaderboard},
    {"DoComReportScore", &CCommunityModule::DoComReportScore},
    {"DoComRequestAchievementProgress", &CCommunityModule::DoComRequestAchievementProgress},
    {"DoComReportAchievementProgress", &CCommunityModule::DoComReportAchievementProgress},
    {"DoComCancel", &CCommunityModule::DoComCancel},
    {"DoComSwitchNotificationType", &CCommunityModule::DoComSwitchNotificationType},
    {"DoComSwitchNotificationCategory", &CCommunityModule::DoComSwitchNotificationCategory},
};

constexpr const char* kQueries[] = {
    "Login",          "logout",
    "Disconnect",     "CreateAccount",
    "PushNotification", "ChangeAccountInfo",
    "ChangeAccountExtraInfo", "ReportAchivementProgress",
    "RequestAchievementProgress", "RequestLeaderboard",
    "ReportScore",    "RequestFriends",
};

enum EEffect : s32 { kNoEffect, kForgetUser, kLogout, kProgress, kFriends, kLeaderboard };
struct TResultRow {
  const char* mQuery;
  EEffect mEffect;
  const char* mEvent;
  const char* mType;
  const char* mDefault;
};
constexpr TResultRow kResults[] = {
    {"ReportAchivementProgress", kNoEffect, "DoComReportAchievementProgress_Ok",
     "ComNotificationType_ReportAchievementProgress_Error", "REPORT_IMPOSIBLE_WRITE"},
    {"login", kNoEffect, "DoComLogin_Ok", "ComNotificationType_Login_Error", "CANT_DO_LOGIN"},
    {"Disconnect", kForgetUser, "DoComDisconnect_Ok", "ComNotificationType_Disconnect_Error", ""},
    {"logout", kLogout, "DoComLogout_Ok", "ComNotificationType_Logout_Error", "CANT_LOGOUT_SESSION_SERVER"},
    {"RequestAchievementProgress", kProgress, "DoComRequestAchievementProgress_Ok",
     "ComNotificationType_RequestAchievementProgress_Error", "CANT_READ_ACHIEVEMENT_CONFIG"},
    {"RequestFriends", kFriends, "DoComRequestFriends_Ok", "ComNotificationType_RequestFriends_Error",
     "CANT_READ_FRIEND_LIST"},
    {"ReportScore", kNoEffect, "DoComReportScore_Ok", "ComNotificationType_ReportScore_Error", "REPORT_IMPOSIBLE_WRITE"},
    {"RequestLeaderboard", kLeaderboard, "DoComRequestLeaderboard_Ok", "ComNotificationType_RequestLeaderboard_Error",
     "CANT_READ_RANKING_LIST"},
    {"ChangeAccountInfo", kNoEffect, "DoComChangeAccountInfo_Ok", "ComNotificationType_ChangeAccountInfo_Error",
     "CANT_CHANGE_USER"},
    {"ChangeAccountExtraInfo", kNoEffect, "DoComChangeAccountExtraInfo_Ok",
     "ComNotificationType_ChangeAccountExtraInfo_Error", "CANT_CHANGE_USER"},
    {"CreateAccount", kNoEffect, "DoComCreateAccount_Ok", "ComNotificationType_CreateAccount_Error", "CANT_CREATE_USER"},
    {"PushNotification", kNoEffect, "DoComPushNotification_Ok", "ComNotificationType_PushNotificatione_Error",
     "PUSH_NOTIFICATION_ERROR"},
};

constexpr const char* kTextDefaults[] = {
    "Community_LoginName",
    "Community_LoginPassword",
    "Community_CreateAccount_Login",
    "Community_CreateAccount_Nick",
    "Community_CreateAccount_Password",
    "Community_ChangeAccountInfo_Login",
    "Community_ChangeAccountInfo_Nick",
    "Community_ChangeAccountInfo_Password",
    "Community_ChangeAccountExtraInfo",
    "Community_PushNotification_PlayerId",
    "Community_PushNotification_Data",
    "Community_LeaderboardCategory",
    "Community_LeaderboardRange",
    "Community_LeaderboardTimeScope",
    "Community_LeaderboardPlayerScope",
    "Community_ReportScore_Category",
    "Community_ReportScore_Values",
    "Community_NotificationCategory",
    "Community_NotificationType",
    "Community_NotificationText",
    "Community_NotificationTextDeveloper",
};
}  // namespace

CCommunityModule::CCommunityModule(CGameStates* states) : mStates(states) {
  CSettings* settings = Settings();
  if (!settings) return;
  // The table may be saved between the game writing a password and a request taking it (or while a
  // refused request leaves it there): no password reaches the saved settings.
  for (const char* key : {"Community_LoginPassword", "Community_CreateAccount_Password",
                          "Community_ChangeAccountInfo_Password"})
    settings->SetTransient(NS(key));
  settings->SetInt(NS("Community_CurrentCommunity"), 0);
  settings->SetInt(NS("Community_CreateAccount_IsDevelop"), 0);
  for (const char* key : kTextDefaults) settings->SetString(NS(key), "");
}

CCommunityModule::~CCommunityModule() {
  End();
  mPendingReleases.clear();
}

CSettings* CCommunityModule::Settings() const {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

// ---- life ----

int CCommunityModule::Init() {
  // Enabled again after an End: start over.
  if (mQueryMgr.IsValid()) End();
  if (mStates) {
    for (const TTrigger& trigger : kTriggers) {
      const NS name(trigger.mName);
      mStates->RegisterTrigger(name, TTriggerCallback(TTriggerCallback::TPlain(this, trigger.mBody)));
      mTriggers.push_back(name);
    }
  }
  com::CreateIdleTask(NS("CCommunityModule"), mQueue, mTask, qot::TTaskDelegate(this, &CCommunityModule::RunTask));
  mExecParams.mOwner = this;
  // Every request goes to the current community.
  mExecParams.mCallAll = false;
  mExecParams.mCommunity = -1;
  mQueryMgr = comQueryMgr(cfg::CreateObject<com::CQueryMgr>(0));
  mQueryMgr.Init();
  for (const char* name : kQueries)
    mQueryMgr.RegisterExec(TQueryExecFactory(&com::CQueryExec_CallAllCommunities::Create), NS(name), &mExecParams);
  // The records End emptied give way to the configuration's.
  mCommunities.clear();
  ReadConfiguration();
  return 1;
}

void CCommunityModule::ReadCommunityList(const resLock& section, dtl::vector<TConfigEntry>& out) {
  out.clear();
  if (!section.IsValid()) return;
  const s32 maxCommunities = section.DictFind("MaxCommunities").AsInt(-1);
  const resLock list = section.DictFind("List");
  if (list.GetType() != res::TYPE_ARRAY) return;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    if (maxCommunities != -1 && !(s64(out.size()) < s64(maxCommunities))) break;
    const resLock entry = list.Item(i);
    const resLock typeCell = entry.DictFind("type");
    NS type = typeCell.AsId(NS());
    if (type.IsEmpty()) type = NS(typeCell.AsString(""));
    // Unavailable types are skipped but keep their list position.
    if (type.IsEmpty() || !comSystem::IsTypeAvailable(type)) continue;
    out.push_back({type, entry, s32(i)});
  }
}

void CCommunityModule::ReadConfiguration() {
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return;
  dtl::vector<TConfigEntry> entries;
  ReadCommunityList(app->GetConfigRoot().DictFind("Community"), entries);
  for (const TConfigEntry& entry : entries) {
    TCommunity community;
    community.mType = entry.mType;
    community.mConfig = entry.mEntry;
    community.mReportOffLine = cfg::CreateObject<com::CReportOffLine>(0);
    community.mQueryOffLine = cfg::CreateObject<com::CQueryOffLine>(0);
    // The list position names the files, so a skipped entry does not move another's files.
    if (community.mReportOffLine && community.mReportOffLine->Init(entry.mType, entry.mListIndex))
      community.mReportOffLine->Load();
    if (community.mQueryOffLine) community.mQueryOffLine->Init(entry.mType, entry.mListIndex);
    mCommunities.push_back(community);
  }
}

void CCommunityModule::End() {
  if (mStates)
    for (const NS& name : mTriggers) mStates->UnregisterTrigger(name);
  mTriggers.clear();
  for (TCommunity& community : mCommunities) {
    ReleaseCommunity(community);
    cfg::DestroyObject(0, community.mReportOffLine);
    cfg::DestroyObject(0, community.mQueryOffLine);
    community.mReportOffLine = nullptr;
    community.mQueryOffLine = nullptr;
  }
  com::RemoveIdleTask(mQueue, mTask);
  mCurrentQuery.Reset();
  if (mQueryMgr.IsValid()) {
    // The executors point back at this module: none may outlive it, whoever still holds a query.
    mQueryMgr.ClearExecs();
    mQueryMgr.End();
    mQueryMgr.Reset();
  }
  mExecParams.mCommunity = -1;
}

int CCommunityModule::RunTask(int, qotTask, dtl::any_ptr&) {
  // Systems are let go here, one run after their release, never inside one of their own listeners.
  if (!mPendingReleases.empty()) mPendingReleases.clear();
  return qot::ETaskState_Running;
}

void CCommunityModule::ReleaseCommunity(TCommunity& community) {
  if (community.mSystem.IsValid()) {
    if (dtl::listener_list<comSession::TResultDelegate>* listeners = community.mSystem.GetSession().GetListeners())
      listeners->remove(comSession::TResultDelegate(this, &CCommunityModule::OnSessionResult));
    // The report queue is destroyed by End while the system waits for its release: the system
    // must not keep pointing at it.
    community.mSystem.SetReportOffLine(nullptr);
    mPendingReleases.push_back(community.mSystem);
  }
  if (community.mReportOffLine) community.mReportOffLine->SetSystem(comSystem());
  community.mSystem.Reset();
  community.mLeaderboards.Reset();
  community.mAchievementProgress.Reset();
  community.mFriends.Reset();
  community.mLoginPassword = CS();
}

// ---- accessors ----

NS CCommunityModule::GetCommunityType(s32 i) const { return IsValidCommunity(i) ? mCommunities[u32(i)].mType : NS(); }

comFriendsList CCommunityModule::GetFriends(s32 i) const {
  return IsValidCommunity(i) ? mCommunities[u32(i)].mFriends : comFriendsList();
}

comLeaderboardPage CCommunityModule::GetLeaderboards(s32 i) const {
  return IsValidCommunity(i) ? mCommunities[u32(i)].mLeaderboards : comLeaderboardPage();
}

comAchievementProgressList CCommunityModule::GetAchievementProgress(s32 i) const {
  return IsValidCommunity(i) ? mCommunities[u32(i)].mAchievementProgress : comAchievementProgressList();
}

comUser CCommunityModule::GetLocalUser(s32 i) const {
  if (!IsValidCommunity(i)) return comUser();
  const comSystem& system = mCommunities[u32(i)].mSystem;
  if (!system.IsValid()) return comUser();
  const comSession session = system.GetSession();
  return session.IsValid() ? session.GetLocalUser() : comUser();
}

comAchievementMgr CCommunityModule::GetAchievementMgr(s32 i) const {
  return IsValidCommunity(i) ? mCommunities[u32(i)].mSystem.GetAchievementMgr() : comAchievementMgr();
}

comSystem CCommunityModule::GetSystem(s32 i) const { return IsValidCommunity(i) ? mCommunities[u32(i)].mSystem : comSystem(); }

int CCommunityModule::ConnectCommunity(s32 i) {
  if (!Settings() || !IsValidCommunity(i)) return 0;
  TCommunity& community = mCommunities[u32(i)];
  if (!comSystem::Create(community.mSystem, community.mType, i, community.mConfig,
                         comSystem::TResultDelegate(this, &CCommunityModule::OnSystemResult)))
    return 0;
  community.mSystem.SetReportOffLine(community.mReportOffLine);
  if (community.mReportOffLine) community.mReportOffLine->SetSystem(community.mSystem);
  // A new system has read no configuration yet.
  community.mLeaderboardConfigRead = 0;
  community.mAchievementConfigRead = 0;
  if (dtl::listener_list<comSession::TResultDelegate>* listeners = community.mSystem.GetSession().GetListeners()) {
    const comSession::TResultDelegate listener(this, &CCommunityModule::OnSessionResult);
    if (!listeners->contains(listener)) listeners->push_back(listener);
  }
  return 1;
}

// ---- notifications ----

void CCommunityModule::Notify(const char* category, const char* type, const char* text, const char* developer) {
  if (CSettings* settings = Settings()) {
    settings->SetString(NS("Community_NotificationCategory"), category);
    settings->SetString(NS("Community_NotificationType"), type);
    settings->SetString(NS("Community_NotificationText"), text);
    settings->SetString(NS("Community_NotificationTextDeveloper"), developer);
  }
  if (mStates) mStates->RaiseAction(NS("DoComNotification"));
}

void CCommunityModule::NotifyBusy() {
  Notify(kCategoryError, "ComNotificationType_Invalid_Process", "INVALID_PROCESS", "");
}

void CCommunityModule::OnSystemResult(comSystem&, ESystemResult result, const NS& text) {
  if (s32(result) == 1) Notify(kCategoryNotification, "ComNotificationType_PushNotification", text.c_str(), "");
  else if (s32(result) == 0) Notify(kCategoryInfo, "ComNotificationType_ConexionError", text.c_str(), "");
}

void CCommunityModule::OnSessionResult(comSession&, ESessionResult result, const NS& text) {
  if (result != eSessionResult_LogoutByHost) return;
  // The report queue keeps its user: a lost link logs the player out this way, and the reports made
  // until the link is back are still that player's, kept for the next login. The next login's
  // replay takes whoever logs in, and a report is only ever sent for the player it names.
  Notify(kCategoryInfo, "ComNotificationType_LogoutByHost", text.c_str(), "");
}

// ---- the request frame ----

bool CCommunityModule::IsBusy(bool notify) {
  if (!mCurrentQuery.IsValid()) return false;
  if (notify) NotifyBusy();
  return true;
}

void CCommunityModule::Start(const char* queryName, const res::CRes* params) {
  CSettings* settings = Settings();
  mExecParams.mCommunity = settings ? settings->GetInt(NS("Community_CurrentCommunity")) : 0;
  mCurrentQuery = mQueryMgr.CreateQuery(NS(queryName), params, comQuery::TResultDelegate(this, &CCommunityModule::OnQueryResult));
  if (mCurrentQuery.IsValid()) return;
  mExecParams.mCommunity = -1;
  NotifyBusy();
}

void CCommunityModule::StartEmpty(const char* queryName, bool notifyBusy) {
  if (IsBusy(notifyBusy)) return;
  res::CRes params;
  com::WriteEmptyParams(params);
  Start(queryName, &params);
}

CS CCommunityModule::TakeSecret(const char* key) {
  CSettings* settings = Settings();
  if (!settings) return CS();
  const CS secret(settings->GetString(NS(key)));
  settings->SetString(NS(key), "");
  return secret;
}

namespace {
const char* Text(CSettings* settings, const char* key) { return settings ? settings->GetString(NS(key)) : ""; }
}  // namespace

void CCommunityModule::DoComDisconnect() { StartEmpty("Disconnect", true); }

void CCommunityModule::DoComLogin() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  const CS name(Text(settings, "Community_LoginName"));
  const CS password = TakeSecret("Community_LoginPassword");
  res::CRes params;
  com::WriteLoginParams(params, name.c_str(), password.c_str());
  Start("login", &params);
}

void CCommunityModule::DoComLogout() { StartEmpty("logout", true); }

void CCommunityModule::DoComCreateAccount() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  const CS login(Text(settings, "Community_CreateAccount_Login"));
  const CS nick(Text(settings, "Community_CreateAccount_Nick"));
  const CS password = TakeSecret("Community_CreateAccount_Password");
  const s32 develop = settings ? settings->GetInt(NS("Community_CreateAccount_IsDevelop")) : 0;
  res::CRes params;
  com::WriteCreateAccountParams(params, login.c_str(), nick.c_str(), password.c_str(), develop);
  Start("CreateAccount", &params);
}

void CCommunityModule::DoComChangeAccountInfo() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  const CS login(Text(settings, "Community_ChangeAccountInfo_Login"));
  const CS nick(Text(settings, "Community_ChangeAccountInfo_Nick"));
  const CS password = TakeSecret("Community_ChangeAccountInfo_Password");
  res::CRes params;
  com::WriteChangeAccountInfoParams(params, login.c_str(), nick.c_str(), password.c_str());
  Start("ChangeAccountInfo", &params);
}

void CCommunityModule::DoComChangeAccountExtraInfo() {
  if (IsBusy(true)) return;
  const CS extra(Text(Settings(), "Community_ChangeAccountExtraInfo"));
  const s32 current = Settings() ? Settings()->GetInt(NS("Community_CurrentCommunity")) : 0;
  res::CRes params;
  com::WriteChangeAccountExtraInfoParams(params, GetLocalUser(current).GetId(), extra.c_str());
  Start("ChangeAccountExtraInfo", &params);
}

void CCommunityModule::DoComPushNotification() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  const s32 current = settings ? settings->GetInt(NS("Community_CurrentCommunity")) : 0;
  mExecParams.mCommunity = current;
  const comUser local = GetLocalUser(current);
  if (!local.IsValid()) {
    NotifyBusy();
    return;
  }
  const NS playerId(Text(settings, "Community_PushNotification_PlayerId"));
  const CS data(Text(settings, "Community_PushNotification_Data"));
  comUser target;
  const comSystem system = GetSystem(current);
  if (system.IsValid())
    if (const comUser* found = system.FindUser(playerId)) target = *found;
  if (!target.IsValid()) {
    NotifyBusy();
    return;
  }
  res::CRes params;
  com::WritePushNotificationParams(params, playerId, target.GetName().c_str(), local.GetId(), local.GetName().c_str(),
                                   data.c_str());
  Start("PushNotification", &params);
}

void CCommunityModule::DoComRequestFriends() { StartEmpty("RequestFriends", true); }

void CCommunityModule::DoComRequestLeaderboard() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  res::CRes params;
  com::WriteLeaderboardParams(params, NS(), NS(Text(settings, "Community_LeaderboardCategory")),
                              NS(Text(settings, "Community_LeaderboardRange")),
                              NS(Text(settings, "Community_LeaderboardTimeScope")),
                              NS(Text(settings, "Community_LeaderboardPlayerScope")));
  Start("RequestLeaderboard", &params);
}

void CCommunityModule::DoComReportScore() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  dtl::vector<s64> values;
  if (!com::SplitScoreValues(Text(settings, "Community_ReportScore_Values"), values)) {
    // A value that does not fit is not reported cut: the request fails as the community's refusal would.
    Notify(kCategoryError, "ComNotificationType_ReportScore_Error", "REPORT_IMPOSIBLE_WRITE",
           "Community_ReportScore_Values: a value is not a 64-bit number");
    return;
  }
  res::CRes params;
  com::WriteReportScoreParams(params, NS(), NS(Text(settings, "Community_ReportScore_Category")), values);
  Start("ReportScore", &params);
}

void CCommunityModule::DoComRequestAchievementProgress() {
  // A second request for the progress is dropped without a word: the first one brings it.
  StartEmpty("RequestAchievementProgress", false);
}

void CCommunityModule::DoComReportAchievementProgress() {
  if (IsBusy(true)) return;
  CSettings* settings = Settings();
  const NS achievement(Text(settings, "Community_ReportAchievementProgress_Achievement"));
  const float value = settings ? settings->GetFloat(NS("Community_ReportAchievementProgress_Value")) : 0.0f;
  res::CRes params;
  com::WriteReportProgressParams(params, NS(), achievement, value);
  Start("ReportAchivementProgress", &params);
}

void CCommunityModule::DoComCancel() {
  if (mCurrentQuery.IsValid()) mCurrentQuery.Cancel(NS("CANCELED_BY_USER"));
}

void CCommunityModule::DoComSwitchNotificationType() {
  if (!mStates) return;
  if (!mStates->RaiseAction(NS(Text(Settings(), "Community_NotificationType"))))
    mStates->RaiseAction(NS("ComNotificationTypeNotImplemented"));
}

void CCommunityModule::DoComSwitchNotificationCategory() {
  if (!mStates) return;
  if (!mStates->RaiseAction(NS(Text(Settings(), "Community_NotificationCategory"))))
    mStates->RaiseAction(NS("ComNotificationCategoryNotImplemented"));
}

// ---- results ----

void CCommunityModule::OnQueryResult(const comQuery& query) {
  if (!mCurrentQuery.IsValid() || !(query == mCurrentQuery)) return;
  mCurrentQuery.Reset();
  const s32 i = mExecParams.mCommunity;
  mExecParams.mCommunity = -1;
  const com::TResultRecord record = com::ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult())));
  const NS name = query.GetName();
  const TResultRow* row = nullptr;
  for (const TResultRow& candidate : kResults)
    if (name == NS(candidate.mQuery)) row = &candidate;
  if (!row) return;
  TCommunity* community = GetCommunity(i);
  if (community) {
    switch (row->mEffect) {
      case kLogout:
        community->mLoginName = CS();
        [[fallthrough]];
      case kForgetUser:
        if (community->mReportOffLine) community->mReportOffLine->ClearUser();
        break;
      case kProgress:
        if (record.mOk) {
          com::CAchievementProgressList* list = cfg::CreateObject<com::CAchievementProgressList>(0);
          if (list && list->InitFromQuery(query)) community->mAchievementProgress = comAchievementProgressList(list);
          else cfg::DestroyObject(0, list);
        }
        break;
      case kFriends:
        if (record.mOk) {
          com::CFriendsList* list = cfg::CreateObject<com::CFriendsList>(0);
          if (list && list->InitFromQuery(query, community->mSystem.Get())) community->mFriends = comFriendsList(list);
          else cfg::DestroyObject(0, list);
        }
        break;
      case kLeaderboard:
        if (record.mOk) {
          com::CLeaderboardPage* page = cfg::CreateObject<com::CLeaderboardPage>(0);
          if (page && page->InitFromQuery(query, community->mSystem.Get())) community->mLeaderboards = comLeaderboardPage(page);
          else cfg::DestroyObject(0, page);
        }
        break;
      case kNoEffect:
        break;
    }
  }
  if (record.mOk) {
    if (mStates) mStates->RaiseAction(NS(row->mEvent));
    return;
  }
  Notify(kCategoryError, row->mType, record.mError.IsEmpty() ? row->mDefault : record.mError.c_str(),
         record.mDeveloper.c_str());
}

void CCommunityModule::AddWaiting(com::CQueryExec_CallAllCommunities* exec) {
  if (exec && !mWaiting.contains(exec)) mWaiting.push_back(exec);
}

void CCommunityModule::RemoveWaiting(com::CQueryExec_CallAllCommunities* exec) { mWaiting.remove(exec); }

void CCommunityModule::OnSystemAnswer(const comQuery& answer) {
  for (com::CQueryExec_CallAllCommunities* exec : mWaiting) {
    if (!(exec->GetSubQuery() == answer)) continue;
    exec->OnSubQuery(answer);
    return;
  }
}

}  // namespace gut
}  // namespace qoz

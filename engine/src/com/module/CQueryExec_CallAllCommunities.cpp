#include "com/module/CQueryExec_CallAllCommunities.h"

#include "com/comDocuments.h"
#include "com/comSystem.h"
#include "com/module/CCommunityModule.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/Net.h"
#include "sal/crt.h"

namespace qoz::com {

namespace {
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using TCommunity = gut::CCommunityModule::TCommunity;

const qot::HashStringConst kLoginQuery("Login");
const qot::HashStringConst kCreateAccountQuery("CreateAccount");

// The developer texts are formed in a buffer of this size (longer ones are cut).
constexpr u32 kTextSize = 4096;

resLock LockOf(const res::CRes* resource) { return resLock(const_cast<res::CRes*>(resource)); }
}  // namespace

IQueryExec* CQueryExec_CallAllCommunities::Create(IQueryExecContext* context) {
  CQueryExec_CallAllCommunities* exec = cfg::CreateObject<CQueryExec_CallAllCommunities>(0);
  if (exec && !exec->Init(context)) {
    cfg::DestroyObject(0, exec);
    return nullptr;
  }
  return exec;
}

CQueryExec_CallAllCommunities::~CQueryExec_CallAllCommunities() { CQueryExec_CallAllCommunities::End(); }

bool CQueryExec_CallAllCommunities::Init(IQueryExecContext* context) {
  End();
  mFinished = false;
  mCancelled = false;
  mState = kStart;
  mCurrent = -1;
  mIndex = -1;
  mTimeOut.Reset();
  mSubQuery.Reset();
  mResult = res::CRes();
  mHasResult = false;
  mLastFailure = res::CRes();
  mHasFailure = false;
  if (!context || !IQueryExec::Init(context)) {
    End();
    return false;
  }
  const CQueryExecContext_CommunityModule* params = static_cast<const CQueryExecContext_CommunityModule*>(context);
  mCurrentParameter = params->mCommunity;
  if (gut::CCommunityModule* owner = Owner()) owner->AddWaiting(this);
  return true;
}

void CQueryExec_CallAllCommunities::End() {
  if (!mActive) return;
  RemoveTimeOut();
  if (gut::CCommunityModule* owner = Owner()) owner->RemoveWaiting(this);
  mSubQuery.Reset();
  IQueryExec::End();
}

gut::CCommunityModule* CQueryExec_CallAllCommunities::Owner() const {
  const CQueryExecContext_CommunityModule* params = static_cast<const CQueryExecContext_CommunityModule*>(mContext);
  return params ? params->mOwner : nullptr;
}

u32 CQueryExec_CallAllCommunities::CommunityCount() const {
  const gut::CCommunityModule* owner = Owner();
  return owner ? owner->GetCommunityCount() : 0;
}

namespace {
TCommunity* CommunityAt(gut::CCommunityModule* owner, s32 i) { return owner ? owner->GetCommunity(i) : nullptr; }
}  // namespace

const char* CQueryExec_CallAllCommunities::TypeText() const {
  const TCommunity* community = CommunityAt(Owner(), mCurrent);
  return community ? community->mType.c_str() : "";
}

bool CQueryExec_CallAllCommunities::Supports(s32 kind) const {
  const TCommunity* community = CommunityAt(Owner(), mCurrent);
  return community && comSystem::Supports(community->mType, kind, mQuery.GetName());
}

bool CQueryExec_CallAllCommunities::IsDown() const {
  const TCommunity* community = CommunityAt(Owner(), mCurrent);
  return !community || !community->mSystem.IsValid() || !community->mSystem.IsConnected();
}

bool CQueryExec_CallAllCommunities::LostCheck() {
  if (!IsDown()) return false;
  Cancel(NS("CANT_NOT_CONNECT_COMM"));
  return true;
}

bool CQueryExec_CallAllCommunities::FailDropped() {
  // A sub-query whose executor was dropped (its system let go of it) can no longer answer: waiting for
  // it would hold the request for good, cancelled or not.
  if (!mSubQuery.IsValid() || !mSubQuery.Get()->IsDropped()) return false;
  mSubQuery.Reset();
  const NS reason = mCancelled ? mCancelReason : NS("CANT_NOT_CONNECT_COMM");
  char text[kTextSize];
  sal::SPrintf(text, s32(sizeof text), "Process canceled %s", reason.c_str());
  Fail(reason.c_str(), text);
  return true;
}

void CQueryExec_CallAllCommunities::RemoveTimeOut() {
  if (!mTimeOut.IsValid()) return;
  qot::RemoveTimeOutTask(mTimeOut);
  mTimeOut.Reset();
}

// ---- the collected result ----

void CQueryExec_CallAllCommunities::Store(const resLock& record) {
  const TResultRecord read = ReadResultRecord(record);
  NS previous;
  if (mHasResult) previous = ReadResultRecord(LockOf(&mResult)).mDeveloper;
  res::CRes collected(record);
  if (!previous.IsEmpty() || !read.mDeveloper.IsEmpty()) {
    char text[kTextSize];
    sal::SPrintf(text, s32(sizeof text), "%s.%s", previous.c_str(), read.mDeveloper.c_str());
    const NS joined(text);
    res::CRes edited;
    if (ReplaceResultTexts(edited, record, nullptr, &joined)) collected = edited;
  }
  mResult = collected;
  mHasResult = true;
  if (!read.mOk) {
    mLastFailure = mResult;
    mHasFailure = true;
  }
}

void CQueryExec_CallAllCommunities::Fail(const char* code, const char* message) {
  TResultRecord record;
  record.mOk = false;
  if (code && *code) record.mError = NS(code);
  if (message && *message) record.mDeveloper = NS(message);
  res::CRes doc;
  MakeResultDocument(doc, record);
  Store(LockOf(&doc));
  Advance();
}

void CQueryExec_CallAllCommunities::FailWithResult(const resLock& result, const char* code, const char* message) {
  const TResultRecord read = ReadResultRecord(result);
  const bool setCode = read.mError.IsEmpty() && code && *code;
  const bool addText = message && *message;
  res::CRes edited;
  if (setCode || addText) {
    const NS newCode(setCode ? code : "");
    char text[kTextSize];
    if (addText) sal::SPrintf(text, s32(sizeof text), "%s.%s", read.mDeveloper.c_str(), message);
    const NS newText(addText ? text : "");
    if (ReplaceResultTexts(edited, result, setCode ? &newCode : nullptr, addText ? &newText : nullptr)) {
      Store(LockOf(&edited));
      Advance();
      return;
    }
  }
  // A result that is not a record (or cannot be edited) is stored as the failure it reports.
  if (result.GetType() == res::TYPE_DICT) {
    Store(result);
  } else {
    TResultRecord record;
    record.mError = NS(code ? code : "");
    record.mDeveloper = NS(message ? message : "");
    res::CRes doc;
    MakeResultDocument(doc, record);
    Store(LockOf(&doc));
  }
  Advance();
}

void CQueryExec_CallAllCommunities::Advance() {
  const TCommunity* community = CommunityAt(Owner(), mCurrent);
  if (community && community->mSystem.IsValid()) {
    mSubQuery.Reset();
    if (mState != kKeepReport && Supports(eCommunitySupport_ReportOffLine)) {
      mState = kKeepReport;
      return;
    }
  }
  mState = kNextCommunity;
}

void CQueryExec_CallAllCommunities::Finish() {
  mFinished = true;
  const CQueryExecContext_CommunityModule* params = static_cast<const CQueryExecContext_CommunityModule*>(mContext);
  bool fromCache = false;
  if (params && params->mCallAll) {
    if (mHasFailure) {
      mResult = mLastFailure;
    } else {
      TResultRecord ok;
      ok.mOk = true;
      res::CRes doc;
      MakeResultDocument(doc, ok);
      Store(LockOf(&doc));
    }
  } else if (TCommunity* community = CommunityAt(Owner(), mCurrent)) {
    if (!ReadResultRecord(LockOf(&mResult)).mOk && Supports(eCommunitySupport_QueryOffLine) && community->mQueryOffLine) {
      if (const res::CRes* cached = community->mQueryOffLine->Find(mQuery.GetName(), mQuery.GetParams(), &mCachedDateTime)) {
        const res::CRes copy(*cached);
        Store(LockOf(&copy));
        fromCache = true;
      }
    }
  }
  RemoveTimeOut();
  if (!mQuery.IsValid()) return;
  if (!mHasResult) {
    TResultRecord none;
    res::CRes doc;
    MakeResultDocument(doc, none);
    mResult = doc;
  }
  mQuery.Get()->SetResult(mResult);
  if (fromCache) {
    mQuery.Get()->SetFromCache(true);
    mQuery.Get()->SetDateTime(mCachedDateTime);
  }
}

// ---- the steps ----

void CQueryExec_CallAllCommunities::Send(const char* name, const res::CRes* params, s32 waitState, const char* code,
                                         const char* refusal) {
  TCommunity* community = CommunityAt(Owner(), mCurrent);
  gut::CCommunityModule* owner = Owner();
  if (community && owner)
    mSubQuery = community->mSystem.SendQuery(NS(name), params,
                                             comQuery::TResultDelegate(owner, &gut::CCommunityModule::OnSystemAnswer));
  if (community && owner && mSubQuery.IsValid()) {
    mState = waitState;
    return;
  }
  mSubQuery.Reset();
  Fail(code, refusal);
}

void CQueryExec_CallAllCommunities::Update() {
  if (mFinished) return;
  gut::CCommunityModule* owner = Owner();
  const CQueryExecContext_CommunityModule* params = static_cast<const CQueryExecContext_CommunityModule*>(mContext);
  const NS name = mQuery.GetName();
  const res::CRes* queryParams = mQuery.GetParams();
  char text[kTextSize];
  auto down = [&] {
    sal::SPrintf(text, s32(sizeof text), "ComSystem del tipo %s se ha caido", TypeText());
    Fail("CANT_NOT_CONNECT_COMM", text);
  };
  TCommunity* community = CommunityAt(owner, mCurrent);
  switch (mState) {
    case kStart: {
      if (params && params->mCallAll) {
        mState = kNextCommunity;
        break;
      }
      const s32 i = mCurrentParameter;
      if (i < 0 || u32(i) >= CommunityCount()) {
        sal::SPrintf(text, s32(sizeof text),
                     "el parametro Community_CurrentCommunity no esta bien inicializado vale %d", int(i));
        Fail("INVALID_PROCESS", text);
        break;
      }
      mIndex = i;
      mCurrent = i;
      mState = kCommunity;
      if (Supports(eCommunitySupport_TimeOut))
        mTimeOut = qot::AddTimeOutTask(qot::TTimeOutCallback(this, &CQueryExec_CallAllCommunities::OnTimeOut), kTimeOutMs);
      break;
    }
    case kNextCommunity:
      if (!params || !params->mCallAll) {
        Finish();
        break;
      }
      ++mIndex;
      if (mIndex < 0 || u32(mIndex) >= CommunityCount()) {
        Finish();
        break;
      }
      mCurrent = mIndex;
      if (mCancelled) {
        sal::SPrintf(text, s32(sizeof text), "Process canceled %s", mCancelReason.c_str());
        Fail(mCancelReason.c_str(), text);
        break;
      }
      mState = kCommunity;
      break;
    case kCommunity:
      if (!community) {
        mState = kNextCommunity;
        break;
      }
      if (name == kLoginQuery.Get()) ReadLoginParams(LockOf(queryParams), &community->mLoginName, &community->mLoginPassword);
      if (community->mSystem.IsValid()) {
        mState = kConnect;
      } else if (owner && owner->ConnectCommunity(mCurrent)) {
        mState = kConnect;
      } else {
        sal::SPrintf(text, s32(sizeof text), "No puedo crear la comunidad del tipo %s ", TypeText());
        Fail("CANT_CREATE_COMM", text);
      }
      break;
    case kConnect:
      if (!community || !community->mSystem.IsValid()) {
        sal::SPrintf(text, s32(sizeof text), "ComSystem del tipo %s no IsOk esto no deberia pasar", TypeText());
        Fail("CANT_NOT_CONNECT_COMM", text);
      } else if (community->mSystem.IsConnected()) {
        mState = kNeedLogin;
      } else {
        Send("connect", nullptr, kWaitConnect, "CANT_NOT_CONNECT_COMM", "ComSystem no pudo crear una query del tipo connect");
      }
      break;
    case kWaitConnect:
      if (!community || !community->mSystem.IsValid()) {
        sal::SPrintf(text, s32(sizeof text), "ComSystem del tipo %s no IsOk esto no deberia pasar", TypeText());
        Fail("CANT_NOT_CONNECT_COMM", text);
      } else {
        FailDropped();
      }
      break;
    case kNeedLogin:
      if (IsDown()) {
        down();
      } else if (!community->mSystem.GetSession().IsValid()) {
        sal::SPrintf(text, s32(sizeof text), "El ComSession de %s is null", TypeText());
        Fail("INVALID_PROCESS", text);
      } else if (name == kLoginQuery.Get()) {
        mState = kLogin;
      } else if (community->mSystem.IsLoggedIn()) {
        mState = kLeaderboardConfig;
      } else {
        mState = Supports(eCommunitySupport_NeedsLogin) ? kLogin : kReports;
      }
      break;
    case kLogin:
      if (IsDown()) {
        down();
      } else if (Supports(eCommunitySupport_NeedsLoginName) && community->mLoginName.IsEmpty()) {
        sal::SPrintf(text, s32(sizeof text), "Quiero hacer login en la comunidad %s pero no tengo el loginname ",
                     TypeText());
        Fail("NEED_LOGIN_NAME", text);
      } else {
        res::CRes login;
        WriteLoginParams(login, community->mLoginName.c_str(), community->mLoginPassword.c_str());
        Send("login", &login, kWaitLogin, "INVALID_PROCESS", "ComSystem no pudo crear una query del tipo login");
      }
      break;
    case kLeaderboardConfig:
      if (IsDown()) {
        down();
      } else if (community->mSystem.GetLeaderboardMgr().IsValid() && community->mLeaderboardConfigRead) {
        mState = kAchievementConfig;
      } else {
        Send("RequestConfigParams", queryParams, kWaitLeaderboardConfig, "INVALID_PROCESS",
             "ComSystem no pudo crear una query del tipo RequestConfigParams");
      }
      break;
    case kAchievementConfig:
      if (community && community->mSystem.GetAchievementMgr().IsValid() && community->mAchievementConfigRead) {
        mState = kReports;
      } else if (IsDown()) {
        down();
      } else {
        Send("RequestAchievements", queryParams, kWaitAchievementConfig, "INVALID_PROCESS",
             "ComSystem no pudo crear una query del tipo RequestAchievements");
      }
      break;
    case kReports: {
      if (IsDown()) {
        down();
        break;
      }
      CReportOffLine* reports = community->mSystem.GetReportOffLine();
      if (!reports || !reports->IsActive() || !owner) {
        mState = kForward;
        break;
      }
      mSubQuery = reports->SendQuery(NS("ReportOffLine"), queryParams,
                                     comQuery::TResultDelegate(owner, &gut::CCommunityModule::OnSystemAnswer));
      mState = mSubQuery.IsValid() ? kWaitReports : kForward;
      break;
    }
    case kForward: {
      if (IsDown()) {
        down();
        break;
      }
      if (name == kCreateAccountQuery.Get())
        ReadCreateAccountParams(LockOf(queryParams), &community->mLoginName, nullptr, &community->mLoginPassword, nullptr);
      if (name == kLoginQuery.Get()) {
        mState = kNextCommunity;
        break;
      }
      sal::SPrintf(text, s32(sizeof text), "ComSystem no pudo crear una query del tipo %s", name.c_str());
      Send(name.c_str(), queryParams, kWaitForward, "INVALID_PROCESS", text);
      break;
    }
    case kWaitLogin:
    case kWaitLeaderboardConfig:
    case kWaitAchievementConfig:
    case kWaitReports:
    case kWaitForward:
      if (!FailDropped()) LostCheck();
      break;
    case kKeepReport: {
      CReportOffLine* reports = community ? community->mReportOffLine : nullptr;
      if (reports && reports->GetUser().IsValid()) {
        if (reports->Add(name, queryParams)) {
          Fail("REPORT_NEXT_TIME", "La proxima vez que hagas login la comunidad lo grabara automaticamente");
        } else {
          sal::SPrintf(text, s32(sizeof text), "No he podido grabar una query del tipo %s en el ReportOffLine",
                       name.c_str());
          Fail("REPORT_IMPOSIBLE_WRITE", text);
        }
      } else {
        Fail("NEED_BE_LOGGED_SOMETIME",
             "Como nunca hiciste login no se a quien perteneces este report y no pudeo grabarlo, este report se perdera");
      }
      break;
    }
    default:
      break;
  }
}

void CQueryExec_CallAllCommunities::OnSubQuery(const comQuery& query) {
  if (mFinished || !mSubQuery.IsValid() || !(query == mSubQuery)) return;
  const comQuery finished = mSubQuery;
  mSubQuery.Reset();
  const resLock result = LockOf(finished.GetResult());
  const bool ok = ReadResultRecord(result).mOk;
  TCommunity* community = CommunityAt(Owner(), mCurrent);
  char text[kTextSize];
  switch (mState) {
    case kWaitConnect:
      if (ok) {
        mState = kNeedLogin;
      } else {
        sal::SPrintf(text, s32(sizeof text), "No puedo conectar con la comunidad del tipo %s", TypeText());
        FailWithResult(result, "CANT_NOT_CONNECT_COMM", text);
      }
      break;
    case kWaitLogin: {
      if (mQuery.GetName() == kLoginQuery.Get()) Store(result);
      if (!ok) {
        FailWithResult(result, "WRONG_LOGIN_PSWD", "El login dio error");
        break;
      }
      const comSession session = community ? community->mSystem.GetSession() : comSession();
      const comUser user = session.IsValid() ? session.GetLocalUser() : comUser();
      if (!user.IsValid()) {
        FailWithResult(result, "INVALID_PROCESS", "Despues de hacer login correctamente no tengo Datos de mi usuario");
        break;
      }
      community->mSystem.LoadPushNotifications();
      if (community->mQueryOffLine) community->mQueryOffLine->SetDefaultPlayer(user);
      mState = kLeaderboardConfig;
      break;
    }
    case kWaitLeaderboardConfig:
      if (!ok) {
        FailWithResult(result, "CANT_READ_RANKING_CONFIG", "Error al leer la configuracion de los leaderborad");
        break;
      }
      if (community) {
        const comLeaderboardMgr leaderboards = community->mSystem.GetLeaderboardMgr();
        if (leaderboards.IsValid()) {
          // The manager keeps the configuration the answer brought; these bring it up to date.
          leaderboards.GetCategories();
          leaderboards.GetRanges();
          leaderboards.GetTimeScopes();
          leaderboards.GetPlayerScopes();
          community->mLeaderboardConfigRead = 1;
        }
      }
      mState = kAchievementConfig;
      break;
    case kWaitAchievementConfig:
      if (!ok) {
        FailWithResult(result, "CANT_READ_ACHIEVEMENT_CONFIG", "Error al leer la configuracion de los achievements");
        break;
      }
      mState = kReports;
      if (community) {
        const comAchievementMgr achievements = community->mSystem.GetAchievementMgr();
        if (achievements.IsValid()) achievements.GetAchievements();
        community->mAchievementConfigRead = 1;
      }
      break;
    case kWaitReports:
      if (mCancelled) {
        sal::SPrintf(text, s32(sizeof text), "Process canceled %s", mCancelReason.c_str());
        FailWithResult(result, mCancelReason.c_str(), text);
      } else {
        mState = kForward;
      }
      break;
    case kWaitForward:
      if (ok) {
        Store(result);
        if (community && community->mQueryOffLine && Supports(eCommunitySupport_QueryOffLine))
          community->mQueryOffLine->Store(finished);
        mState = kNextCommunity;
      } else {
        sal::SPrintf(text, s32(sizeof text), "La query del tipo %s devolvio error", finished.GetName().c_str());
        FailWithResult(result, "", text);
      }
      break;
    default:
      break;
  }
}

void CQueryExec_CallAllCommunities::Cancel(const NS& reason) {
  if (mCancelled) return;
  RemoveTimeOut();
  if (mFinished) return;
  mCancelled = true;
  mCancelReason = reason;
  if (mSubQuery.IsValid()) {
    mSubQuery.Cancel(reason);
    return;
  }
  char text[kTextSize];
  sal::SPrintf(text, s32(sizeof text), "Process canceled %s", reason.c_str());
  Fail(reason.c_str(), text);
}

void CQueryExec_CallAllCommunities::OnTimeOut(qotNetInt64) {
  // The task is spent: there is nothing left to remove.
  mTimeOut.Reset();
  Cancel(NS("TIME_OUT"));
}

}  // namespace qoz::com

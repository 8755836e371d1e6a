#include "com/gcenter/CSystem_GCenter.h"

#include "com/comDocuments.h"
#include "com/comNames.h"
#include "com/comRecords.h"
#include "com/gcenter/CAchievementMgr_GCenter.h"
#include "com/gcenter/CFriends_GCenter.h"
#include "com/gcenter/CGameKit.h"
#include "com/gcenter/CLeaderboardMgr_GCenter.h"
#include "com/gcenter/CSession_GCenter.h"
#include "qot/mem/CreateObjects.h"
#include "res/EditRes.h"

namespace qoz::com {

namespace {

using qot::HashStringConst;

const char* const kLogName = "CSystem_gCenter";
HashStringConst kConnect("connect");
HashStringConst kDisconnect("Disconnect");
HashStringConst kLogin("login");
HashStringConst kLogout("logout");
HashStringConst kCreateAccount("CreateAccount");
HashStringConst kReportAchivementProgress("ReportAchivementProgress");
HashStringConst kRequestAchievementProgress("RequestAchievementProgress");
HashStringConst kReportScore("ReportScore");
HashStringConst kRequestLeaderboard("RequestLeaderboard");
HashStringConst kRequestConfigParams("RequestConfigParams");
HashStringConst kRequestAchievements("RequestAchievements");
HashStringConst kRequestFriends("RequestFriends");
HashStringConst kChangeAccountExtraInfo("ChangeAccountExtraInfo");
HashStringConst kInvalidProcess("INVALID_PROCESS");
// The capability table's own spellings.
HashStringConst kLoginRow("Login");
HashStringConst kLogoutRow("Logout");
HashStringConst kDiconnectRow("Diconnect");

using TProcesses = CUniqueProcess<CSystem_GCenter::eProcess, CSystem_GCenter::eSubProcess>;

// The request path's order; names hash without case, so "Connect" is "connect".
const TProcesses::TNamedProcess kAccepted[] = {
    {&kConnect.Get(), CSystem_GCenter::eProcess_Connect},
    {&kDisconnect.Get(), CSystem_GCenter::eProcess_Disconnect},
    {&kLogin.Get(), CSystem_GCenter::eProcess_Login},
    {&kLogout.Get(), CSystem_GCenter::eProcess_Logout},
    {&kReportAchivementProgress.Get(), CSystem_GCenter::eProcess_ReportAchivementProgress},
    {&kRequestAchievementProgress.Get(), CSystem_GCenter::eProcess_RequestAchievementProgress},
    {&kReportScore.Get(), CSystem_GCenter::eProcess_ReportScore},
    {&kRequestLeaderboard.Get(), CSystem_GCenter::eProcess_RequestLeaderboard},
    {&kRequestFriends.Get(), CSystem_GCenter::eProcess_RequestFriends},
    {&kRequestConfigParams.Get(), CSystem_GCenter::eProcess_RequestConfigParams},
    {&kRequestAchievements.Get(), CSystem_GCenter::eProcess_RequestAchievements},
    {&kCreateAccount.Get(), CSystem_GCenter::eProcess_CreateAccount},
    {&kChangeAccountExtraInfo.Get(), CSystem_GCenter::eProcess_ChangeAccountExtraInfo},
};
constexpr u32 kAcceptedCount = sizeof kAccepted / sizeof kAccepted[0];

struct TCapability {
  const HashStringConst* mName;
  bool mKinds[4];  // kinds 1, 3, 4 and 5
};
const TCapability kCapabilities[] = {
    {&kRequestLeaderboard, {true, false, true, true}},
    {&kReportScore, {true, true, false, true}},
    {&kReportAchivementProgress, {true, true, false, true}},
    {&kRequestAchievementProgress, {true, false, true, true}},
    {&kLoginRow, {true, false, false, true}},
    {&kLogoutRow, {false, false, false, true}},
    {&kCreateAccount, {false, false, false, true}},
    {&kDiconnectRow, {false, false, false, true}},
    {&kRequestFriends, {true, false, false, true}},
    {&kChangeAccountExtraInfo, {true, false, false, true}},
};

// The executor of a query the system hands on to one of its services (or, for "login", to its
// session): its result is the handed-on query's. The answer comes through the system, which finds
// the executor still waiting for it; one that went meanwhile is not found.
class CQueryExec_SystemSendTo_GCenter : public IQueryExec {
 public:
  static IQueryExec* Create(IQueryExecContext* context) { return Make(context, false); }
  static IQueryExec* CreateLogin(IQueryExecContext* context) { return Make(context, true); }
  ~CQueryExec_SystemSendTo_GCenter() override { CQueryExec_SystemSendTo_GCenter::End(); }

  void End() override {
    if (!mActive) return;
    Forget();
    mForwarding.reset();
    mForwarded.Reset();
    IQueryExec::End();
  }

  void Update() override {
    if (mSent || mFinished) return;
    CSystem_GCenter* system = mForwarding ? mForwarding->mSystem : nullptr;
    CCommunityService* service = nullptr;
    if (mLogin)
      service = system && system->IsActive() ? system->GetGCenterSession() : nullptr;
    else if (system)
      service = static_cast<CSystem_GCenter::TContext*>(mContext)->mService;
    if (service && mForwarding->mWaiting.push_back(this)) {
      // Held: the service may answer inside the call, or let this executor's query go.
      const comQuery self = mQuery;
      const qot::HashStringNS name = mLogin ? kLogin.Get() : mQuery.GetName();
      mForwarded = service->SendQuery(name, mQuery.GetParams(), system->ForwardedDelegate());
      if (mForwarded.IsValid()) {
        mSent = true;
        return;
      }
      Forget();
    }
    FinishWithError(kInvalidProcess.Get(), qot::HashStringNS());
    mFinished = true;
  }

  bool IsFinished() const override { return mFinished; }

  void Cancel(const qot::HashStringNS& reason) override {
    if (mFinished) return;
    if (mForwarded.IsValid()) {
      // The handed-on query finishes with the cancellation, and brings it back here.
      mForwarded.Cancel(reason);
      return;
    }
    FinishWithError(reason, qot::HashStringNS::Format("Process canceled %s", reason.c_str()));
    mFinished = true;
  }

  // From the system: the handed-on query finished.
  bool OnForwarded(const comQuery& query) {
    if (!mSent || mFinished || !(query == mForwarded)) return false;
    if (mQuery.IsValid() && query.GetResult()) mQuery.Get()->SetResult(*query.GetResult());
    mFinished = true;
    Forget();
    return true;
  }

 private:
  static IQueryExec* Make(IQueryExecContext* context, bool login) {
    CQueryExec_SystemSendTo_GCenter* exec = cfg::CreateObject<CQueryExec_SystemSendTo_GCenter>(0);
    if (!exec) return nullptr;
    exec->Init(context);
    exec->mLogin = login;
    const CSystem_GCenter* system = context ? static_cast<CSystem_GCenter::TContext*>(context)->mSystem : nullptr;
    if (system) exec->mForwarding = system->GetForwarding();
    return exec;
  }
  void Forget() {
    if (!mForwarding) return;
    dtl::vector<void*>& waiting = mForwarding->mWaiting;
    for (u32 i = 0; i < waiting.size(); ++i)
      if (waiting[i] == this) {
        waiting.erase(waiting.begin() + i);
        return;
      }
  }

  bool mFinished = false;
  bool mSent = false;
  comQuery mForwarded;
  bool mLogin = false;
  dtl::CRefPtr<CSystem_GCenter::TForwarding> mForwarding;
};

CSystemEntry_GCenter gEntry;

}  // namespace

// Linked wherever the registry is: the registry's code names this, so the entry below is always
// registered before anyone asks for "GCenter".
extern const bool kGameCenterEntryRegistered;
const bool kGameCenterEntryRegistered = comSystem::Register(&gEntry);

// ---- utilities ----

bool IsGameCenterVersionAtLeast(const char* version, const char* minimum) {
  if (!version || !minimum || *version < '0' || *version > '9') return false;
  const char* a = version;
  const char* b = minimum;
  while (*a || *b) {
    u64 x = 0, y = 0;
    // Numbers longer than any version are capped, never wrapped.
    for (; *a >= '0' && *a <= '9'; ++a) x = x < 1000000000ull ? x * 10 + u64(*a - '0') : x;
    for (; *b >= '0' && *b <= '9'; ++b) y = y < 1000000000ull ? y * 10 + u64(*b - '0') : y;
    if (x != y) return x > y;
    if (*a == '.') ++a;
    else if (*a) a = "";  // what follows the numbers does not count
    if (*b == '.') ++b;
    else if (*b) b = "";
  }
  return true;
}

sal::TDateTime GameCenterDate(s64 unixSeconds) {
  sal::TDateTime date;
  date.FromSeconds(unixSeconds > 0 ? u64(unixSeconds) : 0);
  return date;
}

CImage* CreateGameCenterPlaceholderImage() {
  CImage* image = cfg::CreateObject<CImage>(0);
  if (image && !image->InitPlaceholder()) {
    cfg::DestroyObject(0, image);
    return nullptr;
  }
  return image;
}

// ---- CUser_GCenter ----

bool CUser_GCenter::Init(const qot::HashStringNS& id) {
  IUser::Init();
  mName = qot::HashStringCS();
  mFriend = false;
  mSecondFlag = false;
  mId = id;
  mExtraInfo = res::CRes();
  return true;
}

void CUser_GCenter::End() {
  mExtraInfo = res::CRes();
  IUser::End();
}

// ---- CSystem_GCenter ----

CSystem_GCenter::~CSystem_GCenter() { End(); }

bool CSystem_GCenter::Init(const qot::HashStringNS& type, s32 index, const resLock&,
                           const comSystem::TResultDelegate& delegate) {
  End();
  mLoggedIn = false;
  bool ok = CSystem::Init(type, index, delegate);
  if (ok) {
    mSession = cfg::CreateObject<CSession_GCenter>(0);
    ok = mSession && mSession->Init(this);
    if (ok) mServices.push_back(mSession.get());
  }
  if (ok) {
    mFriends = cfg::CreateObject<CFriends_GCenter>(0);
    ok = mFriends && mFriends->Init(this);
    if (ok) mServices.push_back(mFriends.get());
  }
  if (ok) {
    mLeaderboards = cfg::CreateObject<CLeaderboardMgr_GCenter>(0);
    ok = mLeaderboards && mLeaderboards->Init(this);
    if (ok) mServices.push_back(mLeaderboards.get());
  }
  if (ok) {
    mAchievements = cfg::CreateObject<CAchievementMgr_GCenter>(0);
    ok = mAchievements && mAchievements->Init(this);
    if (ok) mServices.push_back(mAchievements.get());
  }
  if (!ok) {
    // Releases what was made, the one that failed included.
    End();
    return false;
  }
  TContext* const contexts[] = {&mSystemContext, &mAchievementsContext, &mLeaderboardsContext, &mSessionContext,
                                &mFriendsContext};
  CCommunityService* const services[] = {nullptr, mAchievements.get(), mLeaderboards.get(), mSession.get(),
                                         mFriends.get()};
  for (u32 i = 0; i < 5; ++i) {
    contexts[i]->mSystem = this;
    contexts[i]->mService = services[i];
  }
  mForwarding = cfg::CreateObject<TForwarding>(0);
  if (mForwarding) mForwarding->mSystem = this;
  mManager = comQueryMgr(cfg::CreateObject<CQueryMgr>(0));
  const TQueryExecFactory immediate(&CQueryExecImmediateOk::Create);
  const TQueryExecFactory sendTo(&CQueryExec_SystemSendTo_GCenter::Create);
  struct TRow {
    const HashStringConst* mName;
    TQueryExecFactory mFactory;
    TContext* mContext;
  } const rows[] = {
      {&kConnect, immediate, &mSystemContext},
      {&kDisconnect, immediate, &mSystemContext},
      {&kLogin, TQueryExecFactory(&CQueryExec_SystemSendTo_GCenter::CreateLogin), &mSystemContext},
      {&kLogout, sendTo, &mSessionContext},
      {&kCreateAccount, sendTo, &mSessionContext},
      {&kReportAchivementProgress, sendTo, &mAchievementsContext},
      {&kReportScore, sendTo, &mLeaderboardsContext},
      {&kRequestLeaderboard, sendTo, &mLeaderboardsContext},
      {&kRequestFriends, sendTo, &mFriendsContext},
      {&kRequestAchievementProgress, sendTo, &mAchievementsContext},
      {&kRequestConfigParams, sendTo, &mLeaderboardsContext},
      {&kRequestAchievements, sendTo, &mAchievementsContext},
      {&kChangeAccountExtraInfo, sendTo, &mSessionContext},
  };
  ok = mForwarding && mManager.Init();
  for (const TRow& row : rows) ok = ok && mManager.RegisterExec(row.mFactory, row.mName->Get(), row.mContext);
  if (!ok) {
    End();
    return false;
  }
  mProcesses.mManager = mManager;
  return true;
}

void CSystem_GCenter::End() {
  if (!mActive) return;
  mUsers.clear();
  mServices.clear();
  // Executors still held elsewhere find the system gone and nobody waiting.
  if (mForwarding) {
    mForwarding->mSystem = nullptr;
    mForwarding->mWaiting.clear();
  }
  mForwarding.reset();
  // Each service's End stops its manager: nothing it runs can answer this system any more.
  if (mAchievements) mAchievements->End();
  mAchievements.reset();
  if (mLeaderboards) mLeaderboards->End();
  mLeaderboards.reset();
  if (mFriends) mFriends->End();
  mFriends.reset();
  if (mSession) mSession->End();
  mSession.reset();
  // A running executor holds its query, which holds the manager: dropped here, or they would keep
  // each other for good.
  mManager.ClearExecs();
  mManager.End();
  CSystem::End();
}

bool CSystem_GCenter::IsLoggedIn() const {
  return mLoggedIn && mSession && mSession->IsStarted() && mSession->GetLocalUser().IsValid();
}

bool CSystem_GCenter::IsBusy() const {
  if (mProcesses.IsBusy()) return true;
  for (const CCommunityService* service : mServices)
    if (service->IsBusy()) return true;
  return false;
}

qot::HashStringNS CSystem_GCenter::GetType() const { return names::kGCenter.Get(); }

comQuery CSystem_GCenter::SendQuery(const qot::HashStringNS& name, const res::CRes* params,
                                    const comQuery::TResultDelegate& delegate) {
  return mProcesses.SendQuery(kLogName, kAccepted, kAcceptedCount, name, params,
                              comQuery::TResultDelegate(this, &CSystem_GCenter::OnQueryFinished), delegate);
}

void CSystem_GCenter::OnQueryFinished(const comQuery& query) {
  // Held: the caller's delegate may let the system go.
  const comSystem hold(this);
  if (query.GetName() == kLogin.Get() && query.GetResult())
    mLoggedIn = ReadResultRecord(resLock(const_cast<res::CRes*>(query.GetResult()))).mOk;
  mProcesses.FinishNamed(kAccepted, kAcceptedCount, query);
}

comQuery::TResultDelegate CSystem_GCenter::ForwardedDelegate() {
  return comQuery::TResultDelegate(this, &CSystem_GCenter::OnForwarded);
}

void CSystem_GCenter::OnForwarded(const comQuery& query) {
  if (!mForwarding) return;
  // A copy: the executor found leaves the list.
  const dtl::vector<void*> waiting = mForwarding->mWaiting;
  for (void* e : waiting)
    if (static_cast<CQueryExec_SystemSendTo_GCenter*>(e)->OnForwarded(query)) return;
}

CSession* CSystem_GCenter::GetSession() const { return mSession.get(); }
CFriends* CSystem_GCenter::GetFriends() const { return mFriends.get(); }
CLeaderboardMgr* CSystem_GCenter::GetLeaderboardMgr() const { return mLeaderboards.get(); }
CAchievementMgr* CSystem_GCenter::GetAchievementMgr() const { return mAchievements.get(); }

comUser* CSystem_GCenter::FindUser(const qot::HashStringNS& id) {
  for (comUser& user : mUsers)
    if (user.GetId() == id) return &user;
  return nullptr;
}

comUser* CSystem_GCenter::CreateUser(const qot::HashStringNS& id, const resLock& tree) {
  qot::HashStringCS nick;
  bool isFriend = false;
  resLock extra;
  ReadUserInfo(tree, &nick, &isFriend, &extra);
  return AddUser(id, nick, isFriend, extra);
}

comUser* CSystem_GCenter::AddUser(const qot::HashStringNS& id, const qot::HashStringCS& name, bool isFriend,
                                  const resLock& extra) {
  CUser_GCenter* made = cfg::CreateObject<CUser_GCenter>(0);
  if (!made) return nullptr;
  const comUser user(made);
  made->Init(id);
  comUser* added = mUsers.push_back(user);
  if (added) SetUserFields(*added, name, isFriend, extra);
  return added;
}

bool CSystem_GCenter::UpdateUser(comUser& user, const resLock& tree) {
  qot::HashStringCS nick;
  bool isFriend = false;
  resLock extra;
  ReadUserInfo(tree, &nick, &isFriend, &extra);
  return SetUserFields(user, nick, isFriend, extra);
}

bool CSystem_GCenter::SetUserFields(comUser& user, const qot::HashStringCS& name, bool isFriend,
                                    const resLock& extra) {
  // Only users of this back end are changed here.
  CUser_GCenter* own = nullptr;
  for (const comUser& u : mUsers)
    if (u == user) own = static_cast<CUser_GCenter*>(u.Get());
  if (!own) return false;
  own->mName = name;
  own->mFriend = isFriend;
  if (extra.IsValid()) {
    res::EditRes edit(extra);
    res::CRes copy;
    if (res::EditRes::ToRes(edit, copy)) own->mExtraInfo = copy;
  }
  return true;
}

// ---- CSystemEntry_GCenter ----

qot::HashStringNS CSystemEntry_GCenter::GetName() const { return names::kGCenter.Get(); }

bool CSystemEntry_GCenter::IsAvailable() const {
  const CGameKit* kit = GetGameKit();
  return kit && kit->IsConfigured() && IsGameCenterVersionAtLeast(kit->GetVersion(), "4.1");
}

bool CSystemEntry_GCenter::Supports(s32 kind, const qot::HashStringNS& queryName) const {
  s32 column = -1;
  switch (kind) {
    case eCommunitySupport_NeedsLogin: column = 0; break;
    case eCommunitySupport_ReportOffLine: column = 1; break;
    case eCommunitySupport_QueryOffLine: column = 2; break;
    case eCommunitySupport_TimeOut: column = 3; break;
    default: return false;
  }
  for (const TCapability& row : kCapabilities)
    if (row.mName->Get() == queryName) return row.mKinds[column];
  return false;
}

CSystem* CSystemEntry_GCenter::Create(const qot::HashStringNS& type, s32 index, const resLock& options,
                                      const comSystem::TResultDelegate& delegate) const {
  CSystem_GCenter* system = cfg::CreateObject<CSystem_GCenter>(0);
  if (system && !system->Init(type, index, options, delegate)) {
    cfg::DestroyObject(0, system);
    return nullptr;
  }
  return system;
}

}  // namespace qoz::com

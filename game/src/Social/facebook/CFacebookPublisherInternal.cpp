#include "Social/facebook/CFacebookPublisherInternal.h"

#include <cstdio>

#include "Social/CHelper.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"
#include "sal/social_accounts.h"

namespace qoz::social::facebook {

namespace {

using TText = CFacebookPublisherInternal::TText;
using TParams = CFacebookPublisherInternal::TParams;

constexpr s32 kIdle = CFacebookPublisher::kTaskNone;

// The feed dialog's completion acts once per presentation.
bool gPublishPending = false;
// The back end whose composer is open: a completion for a back end that went says nothing.
CFacebookPublisherInternal_Native_And_SDK* gComposerOwner = nullptr;

const char kQueryWithPresence[] =
    "{'allfriends':'SELECT uid2 FROM friend WHERE uid1=me()','frienddetails':'SELECT uid, name, online_presence, "
    "profile_url FROM user WHERE uid in (SELECT uid2 FROM #allfriends)',}";
const char kQueryPlain[] =
    "{'allfriends':'SELECT uid2 FROM friend WHERE uid1=me()','frienddetails':'SELECT uid, name, profile_url FROM "
    "user WHERE uid in (SELECT uid2 FROM #allfriends)',}";

void NotCalled(const char* what) { std::fprintf(stderr, "%s: This function shouldn't be called!!!!\n", what); }

sdk::TParams Params(const TParams& params) {
  sdk::TParams out;
  for (const auto& p : params) out.push_back({p.first, p.second});
  return out;
}

// The answer's user pointer: the back end that asked.
template <class T, void (T::*Method)(const sdk::TAnswer&)>
void Forward(const sdk::TAnswer& answer, void* user) {
  (static_cast<T*>(user)->*Method)(answer);
}

}  // namespace

// ---- the base ----

struct CFacebookPublisherInternal::TPictureAsk {
  CFacebookPublisherInternal* mOwner;
  TText mId;
};

CFacebookPublisherInternal::~CFacebookPublisherInternal() {
  if (sdk::CSdk::Exists()) sdk::CSdk::Get()->Cancel(this);
  for (TPictureAsk* ask : mPictureAsks) cfg::DestroyObject(0, ask);
}

void CFacebookPublisherInternal::setup() { NotCalled("setup"); }
void CFacebookPublisherInternal::taskGetUserCredentials() { NotCalled("taskGetUserCredentials"); }
void CFacebookPublisherInternal::taskInvite(const TParams&) { NotCalled("taskInvite"); }
void CFacebookPublisherInternal::taskGetFriends(const TParams&) { NotCalled("taskGetFriends"); }
void CFacebookPublisherInternal::taskPublish(const TParams&, bool) { NotCalled("taskPublish"); }
void CFacebookPublisherInternal::createSessionWithCredentials(const TParams&, s32, const TParams*) {
  NotCalled("createSessionWithCredentials");
}
void CFacebookPublisherInternal::logout() { NotCalled("logout"); }
bool CFacebookPublisherInternal::isLoggedIn() {
  NotCalled("isLoggedIn");
  return false;
}

CFacebookPublisher* CFacebookPublisherInternal::getFbPublisher() {
  return CFacebookPublisher::Exists() ? CFacebookPublisher::GetInstance() : nullptr;
}

const char* CFacebookPublisherInternal::Param(const TParams* params, const char* key) {
  if (!params) return nullptr;
  for (const auto& p : *params)
    if (p.first == key) return p.second.c_str();
  return nullptr;
}

void CFacebookPublisherInternal::doTask(s32 task, const TParams* params, bool showingDialog) {
  if (mCurrentTask != kIdle) return;
  mCurrentTask = task;
  static const TParams kNone;
  const TParams& given = params ? *params : kNone;
  switch (task) {
    case CFacebookPublisher::kTaskPublish: taskPublish(given, showingDialog); break;
    case CFacebookPublisher::kTaskUserCredentials: taskGetUserCredentials(); break;
    case CFacebookPublisher::kTaskConnect: taskConnect(); break;
    case CFacebookPublisher::kTaskFriends: taskGetFriends(given); break;
    case CFacebookPublisher::kTaskInvite: taskInvite(given); break;
    default: mCurrentTask = kIdle; break;
  }
}

void CFacebookPublisherInternal::taskConnect() {
  if (CFacebookPublisher* publisher = getFbPublisher()) publisher->NotifyPublishOk();
  mCurrentTask = kIdle;
}

void CFacebookPublisherInternal::assignCredentials(const TParams& credentials) {
  const char* key = Param(&credentials, "apikey");
  const char* secret = Param(&credentials, "secretkey");
  if (mAPIKey.empty() && key) mAPIKey = key;
  // Kept for the back end's own use: it is never sent to the network nor written to a log.
  if (mSecretKey.empty() && secret) mSecretKey = secret;
}

bool CFacebookPublisherInternal::checkIfErrorAndNotify(const sdk::TError* error) {
  if (!error) return false;
  showError(error);
  if (CFacebookPublisher* publisher = getFbPublisher()) publisher->NotifyPublishError();
  return true;
}

bool CFacebookPublisherInternal::AnswerError(const sdk::TAnswer& answer, sdk::TError& out) {
  if (answer.mStatus == 200) return false;
  out.mCode = answer.mStatus;
  sdk::ReadError(answer.mBody, answer.mSize, out);
  if (out.mMessage.empty()) out.mMessage = answer.mStatus < 0 ? answer.mFailure : "the network refused the request";
  return true;
}

void CFacebookPublisherInternal::taskGetImageForProfileId(const char* id) {
  if (!getFbPublisher() || !id) return;
  // The ask outlives this call: the SDK hands it back with the answer and forgets it on Cancel.
  auto* ask = cfg::CreateObject<TPictureAsk>(0);
  ask->mOwner = this;
  ask->mId = id;
  mPictureAsks.push_back(ask);
  sdk::CSdk::Get()->GetPicture(id, this, sdk::TAnswerHandler([](const sdk::TAnswer& answer, void* user) {
                                 auto* picture = static_cast<TPictureAsk*>(user);
                                 CFacebookPublisherInternal* owner = picture->mOwner;
                                 for (u32 i = 0; i < owner->mPictureAsks.size(); ++i)
                                   if (owner->mPictureAsks[i] == picture) {
                                     owner->mPictureAsks.erase(owner->mPictureAsks.begin() + i);
                                     break;
                                   }
                                 owner->OnPictureAnswer(answer, picture->mId.c_str());
                                 cfg::DestroyObject(0, picture);
                               }),
                               ask);
}

void CFacebookPublisherInternal::OnPictureAnswer(const sdk::TAnswer& answer, const char* id) {
  CFacebookPublisher* publisher = getFbPublisher();
  // A failed download leaves the cached picture as it was, whatever size is configured.
  if (!publisher || answer.mStatus != 200) return;
  if (publisher->StorePicture(id, answer.mBody, answer.mSize)) CFacebookPublisher::StampCommunityManager();
}

void CFacebookPublisherInternal::OnUserAnswer(const sdk::TAnswer& answer) {
  CFacebookPublisher* publisher = getFbPublisher();
  sdk::TError error;
  TText id, name;
  const bool failed = AnswerError(answer, error) || !sdk::ReadUser(answer.mBody, answer.mSize, id, name);
  if (failed && error.mMessage.empty()) error.mMessage = "the answer holds no user";
  if (publisher) {
    if (failed) {
      checkIfErrorAndNotify(&error);
    } else {
      publisher->mUserId = id;
      publisher->mUserName = name;
      sdk::CSession* session = TaskSession();
      publisher->mAccessToken = session ? session->GetAccessToken() : TText();
      const s64 expiry = session ? session->GetExpiry() : 0;
      publisher->mTokenExpiry = expiry > 0x7FFFFFFF ? 0x7FFFFFFF : s32(expiry);
      publisher->RaiseAction(publisher->mIdAction);
      publisher->NotifyPublishOk();
    }
  }
  mCurrentTask = kIdle;
}

void CFacebookPublisherInternal::addFriendsFrom(const u8* body, u32 size, bool withProfilePicture) {
  dtl::vector<sdk::TFriendRow> rows;
  bool found = false;
  sdk::ReadFriendRows(body, size, rows, found);
  AddFriendRows(rows, withProfilePicture);
}

void CFacebookPublisherInternal::AddFriendRows(const dtl::vector<sdk::TFriendRow>& rows, bool withProfilePicture) {
  CFacebookPublisher* publisher = getFbPublisher();
  if (!publisher) return;
  for (const sdk::TFriendRow& row : rows) {
    publisher->AddFriendWithStatus(row.mName.c_str(), row.mId.c_str(), row.mPresence.c_str());
    if (withProfilePicture) taskGetImageForProfileId(row.mId.c_str());
  }
  // Friends' names and ids stay out of the log: only how many came.
  std::fprintf(stderr, "%s %u friends\n", LogPrefix(), rows.size());
  publisher->NotifyPublishOk();
  publisher->RaiseAction(publisher->mFriendsAction);
}

void CFacebookPublisherInternal::OnFriendsAnswer(const sdk::TAnswer& answer) {
  CFacebookPublisher* publisher = getFbPublisher();
  sdk::TError error;
  bool failed = AnswerError(answer, error);
  dtl::vector<sdk::TFriendRow> rows;
  bool found = false;
  // An answer that is no JSON object at all is the request failing, not a player without friends.
  if (!failed && !sdk::ReadFriendRows(answer.mBody, answer.mSize, rows, found)) {
    failed = true;
    error.mCode = answer.mStatus;
    error.mMessage = "the friends answer is not readable";
  }
  if (publisher) {
    if (!failed) AddFriendRows(rows, mPending.mPictures);
    else checkIfErrorAndNotify(&error);
    publisher->SetFriendsRequestPending(false);
  }
  mCurrentTask = kIdle;
}

void CFacebookPublisherInternal::OnInviteAnswer(const sdk::TAnswer& answer) {
  CFacebookPublisher* publisher = getFbPublisher();
  sdk::TError error;
  if (publisher) {
    if (AnswerError(answer, error)) {
      checkIfErrorAndNotify(&error);
    } else {
      if (sdk::ReadDialogResult(answer.mBody, answer.mSize) == sdk::kDialogCompleted)
        publisher->RaiseAction(publisher->mInvitedAction);
      publisher->NotifyPublishOk();
    }
  }
  mCurrentTask = kIdle;
}

// The tasks both back ends run alike, through the session each uses.
void CFacebookPublisherInternal::SharedUserCredentials() {
  if (!sdk::CSdk::Get()->Get("/me", sdk::TParams(), true, this,
                             sdk::TAnswerHandler(&Forward<CFacebookPublisherInternal, &CFacebookPublisherInternal::OnUserAnswer>),
                             static_cast<CFacebookPublisherInternal*>(this))) {
    sdk::TAnswer none;
    none.mFailure = "the social network is not configured";
    OnUserAnswer(none);
  }
}

namespace {

void StartFriends(CFacebookPublisherInternal* backEnd, const TParams& params, bool& pictures,
                  void (*failed)(CFacebookPublisherInternal*)) {
  const char* online = nullptr;
  const char* picture = nullptr;
  for (const auto& p : params) {
    if (p.first == "OnlineStatus") online = p.second.c_str();
    if (p.first == "ProfilePicture") picture = p.second.c_str();
  }
  const bool withPresence = online && sal::StrCmp(online, "YES") == 0;
  pictures = picture && sal::StrCmp(picture, "YES") == 0;
  if (CFacebookPublisher* publisher = CFacebookPublisherInternal::getFbPublisher()) publisher->SetFriendsRequestPending(true);
  sdk::TParams query;
  query.push_back({TText("q"), TText(withPresence ? kQueryWithPresence : kQueryPlain)});
  if (!sdk::CSdk::Get()->Get("/fql", query, true, backEnd,
                             sdk::TAnswerHandler([](const sdk::TAnswer& answer, void* user) {
                               static_cast<CFacebookPublisherInternal*>(user)->HandleFriendsAnswer(answer);
                             }),
                             backEnd))
    failed(backEnd);
}

}  // namespace

void CFacebookPublisherInternal::HandleFriendsAnswer(const sdk::TAnswer& answer) { OnFriendsAnswer(answer); }
void CFacebookPublisherInternal::HandleInviteAnswer(const sdk::TAnswer& answer) { OnInviteAnswer(answer); }
void CFacebookPublisherInternal::HandleUserAnswer(const sdk::TAnswer& answer) { OnUserAnswer(answer); }

void CFacebookPublisherInternal::SharedFriends(const TParams& params) {
  StartFriends(this, params, mPending.mPictures, [](CFacebookPublisherInternal* backEnd) {
    sdk::TAnswer none;
    none.mFailure = "the social network is not configured";
    backEnd->HandleFriendsAnswer(none);
  });
}

void CFacebookPublisherInternal::SharedInvite(const TParams& params) {
  sdk::TParams dialog;
  const char* message = Param(&params, "Message");
  const char* title = Param(&params, "WindowTitle");
  dialog.push_back({TText("message"), TText(message ? message : "")});
  dialog.push_back({TText("title"), TText(title ? title : "")});
  if (!sdk::CSdk::Get()->Post("/dialog/requests", dialog, true, this,
                              sdk::TAnswerHandler([](const sdk::TAnswer& answer, void* user) {
                                static_cast<CFacebookPublisherInternal*>(user)->HandleInviteAnswer(answer);
                              }),
                              static_cast<CFacebookPublisherInternal*>(this))) {
    sdk::TAnswer none;
    none.mFailure = "the social network is not configured";
    OnInviteAnswer(none);
  }
}

// ---- the SDK back end ----

void CFacebookPublisherInternal_SDK::taskGetUserCredentials() { SharedUserCredentials(); }
void CFacebookPublisherInternal_SDK::taskGetFriends(const TParams& params) { SharedFriends(params); }
void CFacebookPublisherInternal_SDK::taskInvite(const TParams& params) { SharedInvite(params); }

const char* const CFacebookPublisherInternal_SDK::kPermissions[4] = {"email", "friends_online_presence",
                                                                     "publish_stream", "publish_actions"};

CFacebookPublisherInternal_SDK::~CFacebookPublisherInternal_SDK() {
  if (sdk::CSdk::Exists()) sdk::CSdk::Get()->Cancel(this);
}

void CFacebookPublisherInternal::RunAfterLogin(s32 task, const TParams* params, bool showingDialog) {
  if (CFacebookPublisher* publisher = getFbPublisher()) publisher->RaiseAction(publisher->mLoginAction);
  CFacebookPublisher::StampCommunityManager();
  // The parameters may be the pending ones, which the task replaces: a copy runs.
  const TParams copy = params ? *params : TParams();
  doTask(task, params ? &copy : nullptr, showingDialog);
}

void CFacebookPublisherInternal::NotifyLoggedOut() {
  if (CFacebookPublisher* publisher = getFbPublisher()) {
    publisher->RaiseAction(publisher->mLogoutAction);
    publisher->NotifyPublishOk();
  }
}

void CFacebookPublisherInternal::DropActiveSession() {
  sdk::CSdk* client = sdk::CSdk::Get();
  if (sdk::CSession* active = client->GetActiveSession()) active->CloseAndClearTokenInformation();
  client->SetActiveSession(nullptr);
}

void CFacebookPublisherInternal::DropActiveSessionUnless(u32 permissions) {
  sdk::CSession* active = sdk::CSdk::Get()->GetActiveSession();
  // A session another back end left, with its own permissions, is not this one's.
  if (active && active->GetPermissions().size() != permissions) DropActiveSession();
}

void CFacebookPublisherInternal_SDK::setup() {
  mCurrentTask = kIdle;
  DropActiveSessionUnless(4);
}

bool CFacebookPublisherInternal_SDK::isLoggedIn() {
  sdk::CSession* active = sdk::CSdk::Get()->GetActiveSession();
  return active && (active->GetState() == sdk::kCreatedTokenLoaded || active->GetState() == sdk::kOpen);
}

bool CFacebookPublisherInternal_SDK::isDoingNothing() const {
  return CFacebookPublisherInternal::isDoingNothing() && !(mMySession && mMySession->GetState() == sdk::kOpening);
}

void CFacebookPublisherInternal_SDK::createSessionWithCredentials(const TParams& credentials, s32 task,
                                                                  const TParams* params) {
  assignCredentials(credentials);
  sdk::CSdk* client = sdk::CSdk::Get();
  if (!mMySession) {
    sdk::TTexts permissions;
    for (const char* permission : kPermissions) permissions.push_back(TText(permission));
    mMySession = sdk::TSessionPtr(cfg::CreateObject<sdk::CSession>(0, cfg::TMemoryMonitorInfo(), mAPIKey.c_str(), permissions));
    client->SetActiveSession(mMySession.get());
  }
  const s32 state = mMySession->GetState();
  if (state == sdk::kOpen || state == sdk::kOpenTokenExtended) {
    doTask(task, params, true);
    return;
  }
  if (state != sdk::kCreated && state != sdk::kCreatedTokenLoaded) return;  // opening: dropped
  mPending.mTask = task;
  mPending.mHasParams = params != nullptr;
  mPending.mParams = params ? *params : TParams();
  // 2: the login in the SDK's own page.
  mMySession->Open(2, sdk::TSessionHandler(this, &CFacebookPublisherInternal_SDK::OnSession));
}

void CFacebookPublisherInternal_SDK::OnSession(sdk::CSession* session, s32 state, const sdk::TError* error) {
  sessionStateChanged(session, state, error, mPending.mTask, mPending.mHasParams ? &mPending.mParams : nullptr, true);
}

void CFacebookPublisherInternal_SDK::ReleaseSession() {
  DropActiveSession();
  if (mMySession) mMySession->Close();
  mMySession.reset();
}

void CFacebookPublisherInternal_SDK::sessionStateChanged(sdk::CSession* session, s32 state, const sdk::TError* error,
                                                         s32 task, const TParams* params, bool showingDialog) {
  (void)session;
  CFacebookPublisher* publisher = getFbPublisher();
  if (state == sdk::kClosed || state == sdk::kClosedLoginFailed) {
    // A closed session ends the request as done; the task it waited for does not run. A log-in
    // that failed says why, and whoever waits for it hears that it will not come.
    if (state == sdk::kClosedLoginFailed) {
      std::fprintf(stderr, "Facebook: the log-in failed: %s\n",
                   error && !error->mMessage.empty() ? error->mMessage.c_str() : "no reason given");
      if (publisher) publisher->RaiseAction(qot::HashStringNS(CFacebookPublisher::kLoginFailedAction));
    }
    if (publisher) publisher->NotifyPublishOk();
    ReleaseSession();
    return;
  }
  if (state == sdk::kOpen) RunAfterLogin(task, params, showingDialog);
}

void CFacebookPublisherInternal_SDK::logout() {
  if (isLoggedIn()) ReleaseSession();
  NotifyLoggedOut();
}

void CFacebookPublisherInternal_SDK::taskPublish(const TParams& params, bool showingDialog) {
  (void)showingDialog;
  gPublishPending = true;
  if (!sdk::CSdk::Get()->Post("/dialog/feed", Params(params), true, this,
                              sdk::TAnswerHandler(&Forward<CFacebookPublisherInternal_SDK, &CFacebookPublisherInternal_SDK::OnFeedAnswer>),
                              this)) {
    sdk::TAnswer none;
    none.mFailure = "the social network is not configured";
    OnFeedAnswer(none);
  }
}

void CFacebookPublisherInternal_SDK::OnFeedAnswer(const sdk::TAnswer& answer) {
  if (!gPublishPending) return;
  gPublishPending = false;
  if (CFacebookPublisher* publisher = getFbPublisher()) {
    sdk::TError error;
    if (AnswerError(answer, error)) {
      checkIfErrorAndNotify(&error);
    } else {
      publisher->NotifyPublishOk();
      if (sdk::ReadDialogResult(answer.mBody, answer.mSize) == sdk::kDialogCompleted)
        publisher->RaiseAction(publisher->mPostAction);
    }
  }
  mCurrentTask = kIdle;
}

// ---- the combined back end ----

void CFacebookPublisherInternal_Native_And_SDK::taskGetUserCredentials() { SharedUserCredentials(); }
void CFacebookPublisherInternal_Native_And_SDK::taskGetFriends(const TParams& params) { SharedFriends(params); }
void CFacebookPublisherInternal_Native_And_SDK::taskInvite(const TParams& params) { SharedInvite(params); }

CFacebookPublisherInternal_Native_And_SDK::~CFacebookPublisherInternal_Native_And_SDK() {
  if (gComposerOwner == this) gComposerOwner = nullptr;
  if (sdk::CSdk::Exists()) sdk::CSdk::Get()->Cancel(this);
}

sdk::CSession* CFacebookPublisherInternal_Native_And_SDK::TaskSession() { return sdk::CSdk::Get()->GetActiveSession(); }

void CFacebookPublisherInternal_Native_And_SDK::setup() {
  mCurrentTask = kIdle;
  mGrantingAccess = false;
  DropActiveSessionUnless(2);
}

bool CFacebookPublisherInternal_Native_And_SDK::isLoggedIn() {
  sdk::CSession* active = sdk::CSdk::Get()->GetActiveSession();
  if (!active) return false;
  const s32 state = active->GetState();
  return state == sdk::kCreatedTokenLoaded || state == sdk::kOpen || state == sdk::kOpenTokenExtended;
}

void CFacebookPublisherInternal_Native_And_SDK::createSessionWithCredentials(const TParams& credentials, s32 task,
                                                                            const TParams* params) {
  assignCredentials(credentials);
  if (mGrantingAccess) return;  // one login at a time: the request is dropped
  mGrantingAccess = true;
  mPending.mTask = task;
  mPending.mHasParams = params != nullptr;
  mPending.mParams = params ? *params : TParams();
  sdk::CSdk* client = sdk::CSdk::Get();
  sdk::CSession* active = client->GetActiveSession();
  if (active && active->IsOpen()) {
    OnLogin(active, active->GetState() == sdk::kOpenTokenExtended ? sdk::kOpen : active->GetState(), nullptr);
    return;
  }
  if (!active || (active->GetState() != sdk::kCreated && active->GetState() != sdk::kCreatedTokenLoaded)) {
    sdk::TTexts read;
    read.push_back(TText("email"));
    client->SetActiveSession(cfg::CreateObject<sdk::CSession>(0, cfg::TMemoryMonitorInfo(), mAPIKey.c_str(), read));
    active = client->GetActiveSession();
  }
  active->Open(2, sdk::TSessionHandler(this, &CFacebookPublisherInternal_Native_And_SDK::OnLogin));
}

void CFacebookPublisherInternal_Native_And_SDK::OnLogin(sdk::CSession* session, s32 state, const sdk::TError* error) {
  CFacebookPublisher* publisher = getFbPublisher();
  if (!publisher) {
    mGrantingAccess = false;
    return;
  }
  if (error) {
    if (error->mAppDisabledBySettings && CHelper::GetInstance()) {
      // This desktop has no alert view: the alert's texts are said.
      CHelper* helper = CHelper::GetInstance();
      std::fprintf(stderr, "Facebook: %s: %s [%s]\n", helper->Translate(qot::HashStringNS("ID_FB_DISABLED_TITLE")),
                   helper->Translate(qot::HashStringNS("ID_FB_DISABLED_BODY")),
                   helper->Translate(qot::HashStringNS("ID_FB_DISABLED_BUTTON")));
    }
    mGrantingAccess = false;
    std::fprintf(stderr, "Facebook: the log-in failed: %s\n", error->mMessage.empty() ? "no reason given" : error->mMessage.c_str());
    publisher->RaiseAction(qot::HashStringNS(CFacebookPublisher::kLoginFailedAction));
    publisher->NotifyPublishError();
    return;
  }
  if (state != sdk::kOpen) return;
  sdk::TTexts publish;
  publish.push_back(TText("publish_actions"));
  // 20: the friends audience.
  session->RequestNewPublishPermissions(publish, 20,
                                        sdk::TSessionHandler(this, &CFacebookPublisherInternal_Native_And_SDK::OnPublishPermission));
}

void CFacebookPublisherInternal_Native_And_SDK::OnPublishPermission(sdk::CSession* session, s32 state,
                                                                    const sdk::TError* error) {
  (void)state;
  mGrantingAccess = false;
  CFacebookPublisher* publisher = getFbPublisher();
  if (!publisher) return;
  if (error) {
    // Refused: the request ends as done and its task does not run.
    publisher->NotifyPublishOk();
    return;
  }
  sessionStateChanged(session, sdk::kOpen, nullptr, mPending.mTask, mPending.mHasParams ? &mPending.mParams : nullptr,
                      true);
}

void CFacebookPublisherInternal_Native_And_SDK::sessionStateChanged(sdk::CSession* session, s32 state,
                                                                    const sdk::TError* error, s32 task,
                                                                    const TParams* params, bool showingDialog) {
  (void)session, (void)error;
  CFacebookPublisher* publisher = getFbPublisher();
  if (state == sdk::kClosed || state == sdk::kClosedLoginFailed) {
    if (publisher) publisher->NotifyPublishOk();
    DropActiveSession();
    return;
  }
  if (state == sdk::kOpen) RunAfterLogin(task, params, showingDialog);
}

void CFacebookPublisherInternal_Native_And_SDK::logout() {
  if (isLoggedIn()) DropActiveSession();
  NotifyLoggedOut();
}

TText CFacebookPublisherInternal_Native_And_SDK::LinkOfActions(const char* actions) {
  TText text(actions ? actions : "");
  for (const char removed : {'\'', '[', ']', '{', '}'}) {
    TText kept;
    for (char c : text)
      if (c != removed) kept.push_back(c);
    text = kept;
  }
  const char* at = sal::StrStr(text.c_str(), "link:");
  return at ? TText(at + 5) : TText();
}

void CFacebookPublisherInternal_Native_And_SDK::taskPublish(const TParams& params, bool showingDialog) {
  (void)showingDialog;
  const char* description = Param(&params, "description");
  const char* actions = Param(&params, "actions");
  const char* link = Param(&params, "link");
  mComposerText = description ? description : "";
  mComposerLink = actions ? LinkOfActions(actions) : TText();
  // The link's image, when it is one, goes with the post: asked first, the composer opens with its
  // answer (or without an image when there is none).
  if (link && link[0] &&
      sdk::CSdk::Get()->Get(link, sdk::TParams(), false, this,
                            sdk::TAnswerHandler(&Forward<CFacebookPublisherInternal_Native_And_SDK,
                                                         &CFacebookPublisherInternal_Native_And_SDK::OnLinkImage>),
                            this, sdk::kMaxPictureBytes))
    return;
  OpenComposer(nullptr, 0);
}

void CFacebookPublisherInternal_Native_And_SDK::OnLinkImage(const sdk::TAnswer& answer) {
  const bool image = answer.mStatus == 200 && answer.mSize >= 8 && answer.mBody[0] == 0x89 && answer.mBody[1] == 'P';
  OpenComposer(image ? answer.mBody : nullptr, image ? answer.mSize : 0);
}

void CFacebookPublisherInternal_Native_And_SDK::OpenComposer(const u8* image, u32 size) {
  sal::ISocialAccounts* accounts = sal::GetSocialAccounts();
  gComposerOwner = this;
  if (!accounts || !accounts->Compose(mComposerText.c_str(), mComposerLink.c_str(), image, size, &OnComposed, this))
    OnComposed(sal::ISocialAccounts::kCancelled, this);
  mCurrentTask = kIdle;
}

void CFacebookPublisherInternal_Native_And_SDK::OnComposed(s32 result, void* user) {
  if (!user || user != gComposerOwner) return;
  gComposerOwner = nullptr;
  CFacebookPublisher* publisher = getFbPublisher();
  if (!publisher) return;
  if (result == sal::ISocialAccounts::kDone) {
    publisher->NotifyPublishOk();
    publisher->RaiseAction(publisher->mPostAction);
  } else {
    publisher->NotifyPublishError();
  }
}

}  // namespace qoz::social::facebook

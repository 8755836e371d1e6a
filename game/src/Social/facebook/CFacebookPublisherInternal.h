#pragma once
// The Facebook publisher's back ends. The publisher hands each request to one of them as a task code
// with its parameters; the back end logs in when needed, runs the task when idle and ends it with
// one completion event ("FacebookPublish_Ok" or "FacebookPublish_Error") through the publisher.
//
// - CFacebookPublisherInternal: the family's base, the task protocol (mCurrentTask 5 is idle) and
//   what every back end shares: connect, credentials, errors and the picture download.
// - CFacebookPublisherInternal_SDK: everything through the game's own client of the network
//   (SocialSdk.h): its own session, the login, the feed and requests dialogs, Graph requests.
// - CFacebookPublisherInternal_Native_And_SDK: the client's shared session, the publish permission
//   asked after the read login, and posts through the platform's own composer (sal/social_accounts.h).
//
// Pictures come through the asynchronous client: rows, the friends action and the completion keep
// their order, and each picture is stored when it arrives.
#include "Social/facebook/CFacebookPublisher.h"
#include "Social/facebook/SocialSdk.h"

namespace qoz::social::facebook {

class CFacebookPublisherInternal {
 public:
  using TText = dtl::basic_string<char>;
  using TParams = CFacebookPublisher::TParams;
  enum EKind : s32 { kSDK = 0, kNativeAndSDK = 1 };

  CFacebookPublisherInternal() = default;
  virtual ~CFacebookPublisherInternal();
  CFacebookPublisherInternal(const CFacebookPublisherInternal&) = delete;
  CFacebookPublisherInternal& operator=(const CFacebookPublisherInternal&) = delete;

  virtual s32 GetKind() const = 0;
  virtual void setup();
  virtual void taskGetUserCredentials();
  virtual void taskInvite(const TParams& params);
  virtual void taskGetFriends(const TParams& params);
  virtual void taskPublish(const TParams& params, bool showingDialog);
  virtual void createSessionWithCredentials(const TParams& credentials, s32 task, const TParams* params);
  virtual void logout();
  static CFacebookPublisher* getFbPublisher();
  virtual bool isLoggedIn();
  void doTask(s32 task, const TParams* params, bool showingDialog);
  void taskConnect();
  // Starts the picture's download; it is stored when it arrives.
  void taskGetImageForProfileId(const char* id);
  virtual void showError(const sdk::TError* error) { (void)error; }
  void assignCredentials(const TParams& credentials);
  bool checkIfErrorAndNotify(const sdk::TError* error);
  virtual bool isDoingNothing() const { return mCurrentTask == CFacebookPublisher::kTaskNone; }
  virtual void sessionStateChanged(sdk::CSession* session, s32 state, const sdk::TError* error, s32 task,
                                   const TParams* params, bool showingDialog) = 0;
  // Fills the publisher's friend list from the answer of the friends query.
  void addFriendsFrom(const u8* body, u32 size, bool withProfilePicture);
  void AddFriendRows(const dtl::vector<sdk::TFriendRow>& rows, bool withProfilePicture);

  // The answers' handlers (public for the queue's tests and the SDK's callbacks).
  void HandleUserAnswer(const sdk::TAnswer& answer);
  void HandleFriendsAnswer(const sdk::TAnswer& answer);
  void HandleInviteAnswer(const sdk::TAnswer& answer);

  s32 GetCurrentTask() const { return mCurrentTask; }
  const TText& GetAPIKey() const { return mAPIKey; }
  bool HasSecret() const { return !mSecretKey.empty(); }

 protected:
  // The task's parameters, kept while a login or a request is under way.
  struct TPending {
    s32 mTask = CFacebookPublisher::kTaskNone;
    TParams mParams;
    bool mHasParams = false;
    bool mPictures = false;
  };
  // User credentials, the friends query and invitations run alike in every back end.
  void SharedUserCredentials();
  void SharedFriends(const TParams& params);
  void SharedInvite(const TParams& params);
  void OnUserAnswer(const sdk::TAnswer& answer);
  void OnFriendsAnswer(const sdk::TAnswer& answer);
  void OnInviteAnswer(const sdk::TAnswer& answer);
  void OnPictureAnswer(const sdk::TAnswer& answer, const char* id);
  static const char* Param(const TParams* params, const char* key);
  // The answer's error, or none for a 200 answer.
  static bool AnswerError(const sdk::TAnswer& answer, sdk::TError& out);
  virtual sdk::CSession* TaskSession() = 0;
  // The SDK's active session closed, its token cleared, and forgotten; the second only when its
  // permission count is not the one given (a session another back end left).
  static void DropActiveSession();
  static void DropActiveSessionUnless(u32 permissions);
  // An open session: the login action, the community manager's stamp, then the task.
  void RunAfterLogin(s32 task, const TParams* params, bool showingDialog);
  // The log-out's end: its action and the completion.
  static void NotifyLoggedOut();
  virtual const char* LogPrefix() const = 0;

  TText mAPIKey;
  TText mSecretKey;
  s32 mCurrentTask = CFacebookPublisher::kTaskNone;
  TPending mPending;

 private:
  // The pictures asked and not answered: freed with the back end (the SDK forgets their answers).
  struct TPictureAsk;
  dtl::vector<TPictureAsk*> mPictureAsks;
};

class CFacebookPublisherInternal_SDK final : public CFacebookPublisherInternal {
 public:
  ~CFacebookPublisherInternal_SDK() override;
  s32 GetKind() const override { return kSDK; }
  void setup() override;
  bool isLoggedIn() override;
  bool isDoingNothing() const override;
  void createSessionWithCredentials(const TParams& credentials, s32 task, const TParams* params) override;
  void sessionStateChanged(sdk::CSession* session, s32 state, const sdk::TError* error, s32 task,
                           const TParams* params, bool showingDialog) override;
  void logout() override;
  void taskPublish(const TParams& params, bool showingDialog) override;
  void taskGetUserCredentials() override;
  void taskGetFriends(const TParams& params) override;
  void taskInvite(const TParams& params) override;

  sdk::CSession* GetOwnSession() const { return mMySession.get(); }
  static const char* const kPermissions[4];
  void OnFeedAnswer(const sdk::TAnswer& answer);

 protected:
  sdk::CSession* TaskSession() override { return mMySession.get(); }
  const char* LogPrefix() const override { return "[Social/SDK/addFriendsFrom]"; }

 private:
  void OnSession(sdk::CSession* session, s32 state, const sdk::TError* error);
  void ReleaseSession();

  sdk::TSessionPtr mMySession;
};

class CFacebookPublisherInternal_Native_And_SDK final : public CFacebookPublisherInternal {
 public:
  ~CFacebookPublisherInternal_Native_And_SDK() override;
  s32 GetKind() const override { return kNativeAndSDK; }
  void setup() override;
  bool isLoggedIn() override;
  void createSessionWithCredentials(const TParams& credentials, s32 task, const TParams* params) override;
  void sessionStateChanged(sdk::CSession* session, s32 state, const sdk::TError* error, s32 task,
                           const TParams* params, bool showingDialog) override;
  void logout() override;
  void taskPublish(const TParams& params, bool showingDialog) override;
  void taskGetUserCredentials() override;
  void taskGetFriends(const TParams& params) override;
  void taskInvite(const TParams& params) override;

  bool IsGrantingAccess() const { return mGrantingAccess; }
  // The link the composer gets from an "actions" text: the text after the first "link:" once every
  // "'", "[", "]", "{" and "}" is removed; empty without one.
  static TText LinkOfActions(const char* actions);

 protected:
  sdk::CSession* TaskSession() override;
  const char* LogPrefix() const override { return "[Social/Native&SDK/addFriendsFrom]"; }

 private:
  void OnLogin(sdk::CSession* session, s32 state, const sdk::TError* error);
  void OnPublishPermission(sdk::CSession* session, s32 state, const sdk::TError* error);
  void OnLinkImage(const sdk::TAnswer& answer);
  void OpenComposer(const u8* image, u32 size);
  static void OnComposed(s32 result, void* user);

  bool mGrantingAccess = false;
  TText mComposerText, mComposerLink;
};

}  // namespace qoz::social::facebook

#pragma once
// The Facebook publisher: the game's one point of contact with the social network. The request
// queue makes the single instance when its Facebook service is set up, has it read
// "FacebookConfiguration" of the community document and hands it the queued requests one at a time
// (connect, user id and name, friends, post, invitation, log-out). Talking to the network is the
// back end's (CFacebookPublisherInternal.h): the combined one where the platform has a Facebook
// account service, the SDK one otherwise (always on this desktop).
//
// Results reach the game as game-state actions: "FacebookPublish_Ok" or "FacebookPublish_Error",
// queued once per request, the configured actions of "Actions" and a failed log-in's
// "FacebookLoginFailed", raised at once; and as state
// the queue and the friends screens read (user id and name, friends, pictures, the friends-request
// flag). Main thread only.
#include "Social/PriorityQueueRecords.h"
#include "gal/galTexture.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}
namespace qoz::dtl {
class any;
}

namespace qoz::social::facebook {

class CFacebookPublisherInternal;

class CFacebookPublisher {
 public:
  using TText = dtl::basic_string<char>;
  using TName = qot::HashStringNS;

  enum EPopUpTiming : s32 { kPopUpNever = 0, kPopUpWhenQueued = 1, kPopUpWhenExecuted = 2 };
  enum ETask : s32 { kTaskPublish = 0, kTaskUserCredentials = 1, kTaskConnect = 2, kTaskFriends = 3, kTaskInvite = 4,
                     kTaskNone = 5 };
  enum EStatus : s32 { kActive = 0, kOffline = 1, kIdle = 2, kUnknown = 4 };
  // The picture size a configuration may ask; a larger side keeps the pictures' own size.
  static constexpr u32 kMaxPictureSide = 1024;
  // Raised at once when a log-in ends refused or unanswered (its request still ends as done): the
  // screen that waits for the log-in learns it will not come.
  static constexpr const char* kLoginFailedAction = "FacebookLoginFailed";

  struct TFriend {
    TText mName;
    TText mId;
    dtl::vector<u8> mPixels;  // 4 bytes a pixel, premultiplied, width x height of them
    s32 mStatus = kUnknown;
    u32 mWidth = 0;
    u32 mHeight = 0;
    galTexture mTexture;
  };

  // Post attachments, as the queue builds them from its records.
  struct TAttachment {
    virtual ~TAttachment() = default;
    virtual s32 kind() const = 0;
    TText mCaption, mDescription;
  };
  struct TAttachmentNone final : TAttachment {
    TAttachmentNone(const char* caption, const char* description);
    s32 kind() const override { return 0; }
  };
  struct TAttachmentImage final : TAttachment {
    TAttachmentImage(const char* picture, const char* caption, const char* description);
    s32 kind() const override { return 1; }
    TText mPicture;
  };
  struct TAttachmentMP3 final : TAttachment {
    TAttachmentMP3(const char* caption, const char* description, const char* source);
    s32 kind() const override { return 2; }
    TText mSource;
  };
  struct TAttachmentSWF final : TAttachment {
    TAttachmentSWF(const char* source, const char* picture, const char* caption, const char* description);
    s32 kind() const override { return 3; }
    TText mSource, mPicture;
  };

  // The parameters a task takes: names and values in the order they were built.
  using TParams = dtl::vector<dtl::pair<TText, TText>>;

  static CFacebookPublisher* GetInstance();
  static bool Exists();
  // Frees the instance (the process's end and tests); Shutdown first.
  static void DestroyInstance();

  CFacebookPublisher() = default;
  ~CFacebookPublisher();
  CFacebookPublisher(const CFacebookPublisher&) = delete;
  CFacebookPublisher& operator=(const CFacebookPublisher&) = delete;

  // Reads "FacebookConfiguration" of "data/qzb/<file>" (a new own-user record in any case).
  void LoadConfiguration(const char* fileName);
  // The same from a loaded document.
  void LoadConfiguration(const resLock& root);

  bool IsLoggedIn();
  void Connect();
  void Disconnect();
  void RequestUserCredentials();
  void RequestFriends(bool onlineStatus, bool profilePicture);
  void Publish(const TAttachment* attachment, const char* name, const char* link, bool showDialog,
               const char* recipient, const queue::TTextPairs* properties, const queue::TTextPair* actionLink);
  void Invite(const char* windowTitle, const char* message);
  s32 RequestProfilePicture(const char* id);
  void GetFriends(queue::TTextPairs& out) const;
  const char* GetFriendName(const char* id) const;
  galTexture GetFriendTexture(const char* id);
  galTexture GetUserTexture(const char* id);
  void OpenPopUp();
  void ClosePopUp();
  void RaiseAction(const TName& action) const;
  void NotifyPublishOk() const;
  void NotifyPublishError() const;
  void AddFriend(const char* name, const char* id);
  void AddFriendWithStatus(const char* name, const char* id, const char* presence);
  void SetFriendsRequestPending(bool pending);
  // Stamps the community manager's change time (a friends request began or ended, a session opened).
  static void StampCommunityManager();
  void Shutdown();

  // The back end of the moment (null before the first request); the platform's major version.
  CFacebookPublisherInternal* GetBackEnd() const { return mBackEnd; }
  static s32 GetSystemMajorVersion();
  // Where the platform's version is not the one its account service follows (tests), it is set.
  static void SetSystemMajorVersion(s32 major);
  // The picture of the id as the back end downloaded it: stored (scaled to the configured size) as
  // the PNG file <id> of the caches folder. An id that is not all digits never names a file.
  bool StorePicture(const char* id, const u8* png, u32 size);
  // Reads the cached picture into the record and makes its texture.
  void LoadPicture(TFriend& record, bool own);
  static s32 StatusOf(const char* presence);
  // The post parameters Publish builds, in order.
  static void BuildPostParams(const TText& appId, const TAttachment* attachment, const char* name, const char* link,
                              const char* recipient, const queue::TTextPairs* properties,
                              const queue::TTextPair* actionLink, TParams& out);
  const TFriend* FindFriend(const char* id) const;
  const dtl::vector<TFriend>& GetFriendList() const { return mFriends; }
  const TFriend* GetOwnUser() const { return mOwnUser; }

  // The fields, in the publisher's order; the request queue reads and writes some directly.
  TText mUserId;
  TText mUserName;
  TText mAccessToken;
  s32 mTokenExpiry = 0;
  dtl::vector<TFriend> mFriends;
  dtl::vector<TFriend> mSecondFriends;
  TFriend* mOwnUser = nullptr;
  TText mAppId;
  TText mSecret;
  TName mPopUpLayout;
  s32 mPopUpTiming = kPopUpNever;
  bool mPopUpOpen = false;
  TName mLoginAction, mPostAction, mLogoutAction, mIdAction, mFriendsAction, mTimeOutAction, mInvitedAction;
  u32 mUserIdWaitLimit = 0;
  u32 mUserIdWaitElapsed = 0;
  u32 mFriendsWaitLimit = 0;
  u32 mFriendsWaitElapsed = 0;
  u32 mPictureWidth = 0;
  u32 mPictureHeight = 0;
  bool mFriendsRequestPending = false;

 private:
  bool EnsureBackEnd();
  void CreateBackEnd();
  void SessionRequest(s32 task, const TParams* params);
  TFriend* Find(const char* id);
  void Reindex();
  bool UploadPicture(galTexture texture, const dtl::any& parameter);

  CFacebookPublisherInternal* mBackEnd = nullptr;
  // Friends by id: the first record of an id, so that a list of thousands stays linear to fill.
  dtl::map<TText, u32> mIndex;
};

}  // namespace qoz::social::facebook

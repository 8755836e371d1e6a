#pragma once
// The request records of the social request queue: one type per kind of request, each owned by the
// list of its service from the moment it is appended. GetType names the record's kind (the class
// name) so completions can be matched against the request in flight; the Facebook variants all
// answer "TFacebook" there and tell themselves apart through GetSubType.
#include "qot/dtl/pair.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::res {
class EditRes;
}

namespace qoz::social {

class CPriorityQueues;

namespace queue {

using TText = dtl::basic_string<char>;
using TName = qot::HashStringNS;
using TTexts = dtl::vector<TText>;
using TTextPair = dtl::pair<TText, TText>;
using TTextPairs = dtl::vector<TTextPair>;

// Every newly built record may be retried this many times after a failure.
constexpr s32 kRetries = 6;

struct TObject {
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  virtual TName GetType() const = 0;

  s32 mRetries = kRetries;
};

// The record's kind as the interned name of its class.
#define QOZ_QUEUE_RECORD_TYPE(Name)  \
  static TName TypeName();           \
  TName GetType() const override { return TypeName(); }

#define QOZ_QUEUE_EMPTY_RECORD(Name) \
  struct Name final : TObject {      \
    QOZ_QUEUE_RECORD_TYPE(Name)      \
  }

// Login.
QOZ_QUEUE_EMPTY_RECORD(TLoginSequence);
QOZ_QUEUE_EMPTY_RECORD(TCheckGameCenter);
QOZ_QUEUE_EMPTY_RECORD(TConfigGameCenter);
QOZ_QUEUE_EMPTY_RECORD(TLoginGameCenter);
QOZ_QUEUE_EMPTY_RECORD(TCheckGlenwickLite);
QOZ_QUEUE_EMPTY_RECORD(TConfigGlenwickLite);
QOZ_QUEUE_EMPTY_RECORD(TLoginGlenwickLite);
struct TConfigNewAccount final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TConfigNewAccount)
  TName mNick;
};
QOZ_QUEUE_EMPTY_RECORD(TCreateNewAccount);
QOZ_QUEUE_EMPTY_RECORD(TLogoutGameCenter);
QOZ_QUEUE_EMPTY_RECORD(TLogoutGlenwickLite);
QOZ_QUEUE_EMPTY_RECORD(TNickChange);

// Achievements and leaderboards.
struct TAchievementRequest final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TAchievementRequest)
  s32 mCommunity = 0;
};
struct TAchievementReport final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TAchievementReport)
  TName mName;
  float mProgress = 0.0f;  // percent
  s32 mCommunity = 0;
};
// Reached by the executors once every request queued before it has been handled.
QOZ_QUEUE_EMPTY_RECORD(TMark);
struct TLeaderboardRequest final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TLeaderboardRequest)
  TName mName;
  s32 mRangeStart = 0;
  s32 mRangeEnd = 0;
  s32 mTimeScope = 0;  // 0 all time, 1 week, other today
  u8 mGlobal = 0;      // 0: friends only
  s32 mCommunity = 0;
};
struct TLeaderboardReport final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TLeaderboardReport)
  TName mName;
  u32 mScore = 0;
  s32 mCommunity = 0;
};

// Metrics.
struct TMetric final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TMetric)
  ~TMetric() override;
  TText mEvent;
  dtl::vector<float> mValues;
  TTexts mParameters;
  u8 mTimed = 0;
  u8 mTrackLocation = 0;
  res::EditRes* mExtra = nullptr;  // a dictionary, owned; null when none was given
};

// Facebook: every variant completes on the same events, so GetType is "TFacebook" for all of them.
struct TFacebook : TObject {
  static TName TypeName();
  TName GetType() const final { return TypeName(); }
  virtual TName GetSubType() const = 0;
  TText mFirst, mSecond, mThird;
  TTextPair mLink;  // name, address
  TTextPairs mProperties;
};
#define QOZ_QUEUE_FACEBOOK_SUBTYPE(Name) \
  static TName SubTypeName();            \
  TName GetSubType() const override { return SubTypeName(); }

struct TFacebookWithNoAttachment final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookWithNoAttachment)
  TText mA, mB, mExtra;
};
struct TFacebookWithImage final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookWithImage)
  TText mA, mB, mC, mExtra;
};
struct TFacebookWithMP3 final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookWithMP3)
  TText mA, mB, mC, mExtra;
};
struct TFacebookWithSWF final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookWithSWF)
  TText mA, mB, mC, mD, mExtra;
};
struct TFacebookInvite final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookInvite)
  TText mWindowTitle, mMessage;
};
struct TFacebookAskForUserID final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookAskForUserID)
};
struct TFacebookAskForUserFriends final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookAskForUserFriends)
  u8 mOnlineStatus = 0;
  u8 mProfilePicture = 0;
};
struct TFacebookConnect final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookConnect)
};
struct TFacebookDisconnect final : TFacebook {
  QOZ_QUEUE_FACEBOOK_SUBTYPE(TFacebookDisconnect)
};

// Mail, Twitter and the URL services.
struct TMailMessage final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TMailMessage)
  TText mTexts[6];
};
struct TTwitterMessage final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TTwitterMessage)
  TText mText;
  u8 mShortened = 0;
};
struct TTwitterMessageWithImageURL final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TTwitterMessageWithImageURL)
  TText mText;
  TText mImageAddress;
  u8 mShortened = 0;
};
QOZ_QUEUE_EMPTY_RECORD(TTwitterGetUserID);
struct THTTPGet final : TObject {
  QOZ_QUEUE_RECORD_TYPE(THTTPGet)
  TName mAddress;
  s32 mPort = 0;
  TName mServerPath;
  TName mServerFile;
  TName mDestinationFile;
  TName mTimeStamp;
};
struct THTTPCheck final : TObject {
  QOZ_QUEUE_RECORD_TYPE(THTTPCheck)
  TName mAddress;
  u16 mPort = 0;
  TName mServerPath;
  TName mServerFile;
};
QOZ_QUEUE_EMPTY_RECORD(TFriendsRequest);
struct TURLExpander final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TURLExpander)
  TText mAddress;
};
struct TURLShortener final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TURLShortener)
  TText mAddress;
};

// Ads, time and notifications.
QOZ_QUEUE_EMPTY_RECORD(TTapjoy);
QOZ_QUEUE_EMPTY_RECORD(TPlayheaven);
QOZ_QUEUE_EMPTY_RECORD(TNTP);
struct TBrowseURL final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TBrowseURL)
  TText mAddress;
  TTexts mPrefixBlockList;  // URL prefixes the page may not load
  TTexts mFullBlockList;    // whole URLs the page may not load
  bool mOpenBlockedInSystemBrowser = false;
};
struct TLocalNotification final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TLocalNotification)
  TText mKey;
  TText mTexts[5];
  s32 mNumber = 0;
  s32 mDate[6] = {};
  TTexts mLists[2];
};
struct TPushNotification final : TObject {
  QOZ_QUEUE_RECORD_TYPE(TPushNotification)
  TText mTexts[6];
  s32 mNumber = 0;
};

#undef QOZ_QUEUE_EMPTY_RECORD

}  // namespace queue
}  // namespace qoz::social

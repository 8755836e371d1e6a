#pragma once
// The records of the online profile service on "Application": requests that the online storage
// module turns into one REST call each, and the responses it sends back under the request's id.
// Pointers, views and locks in a response live while it is delivered, except the user profiles and
// orders, which pass to the handler (the profiles module keeps or destroys them).
#include "Profile/ProfileTypes.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/StrData.h"
#include "res/resLock.h"

namespace qoz::game {

class CUserProfile;
class COnlineProfileOrder;

constexpr u32 kOnlineProfileIds = 5;

// A platform service's signed statement that the player holds a token, as the service issued it;
// the online service attaches or merges a token only with one. Empty: none given.
struct TTokenProof {
  qot::HashStringCS mSignature;
};

struct TMsgRegisterOnlineProfileRequest {
  s32 mRequestId = 0;
  qot::HashStringCS mDeviceId;
  const CUserProfile* mProfile = nullptr;
};

struct TMsgUpdateOnlineProfileRequest {
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
  const CUserProfile* mProfile = nullptr;
};

struct TMsgGetOnlineProfileRequest {
  s32 mRequestId = 0;
  s32 mKind = 0;  // 0 full profile, 1 reduced profile
  qot::HashStringCS mIds[kOnlineProfileIds];
  s32 mCount = 0;
};

struct TMsgAddTokenOnlineProfileRequest {
  s32 mTokenType = TOKEN_TYPE_NONE;
  qot::HashStringCS mToken;
  qot::HashStringCS mProfileId;
  s32 mRequestId = 0;
  TTokenProof mProof;
};

struct TMsgMergeOnlineProfileRequest {
  s32 mRequestId = 0;
  s32 mChoice = 0;
  qot::HashStringCS mProfileId;
  qot::HashStringCS mOtherProfileId;
  const CUserProfile* mProfile = nullptr;
  // The token that links the two profiles, with its issuer's proof.
  s32 mTokenType = TOKEN_TYPE_NONE;
  qot::HashStringCS mToken;
  TTokenProof mProof;
};

struct TMsgAddFriendsOnlineProfileRequest {
  qot::HashStringCS mProfileId;
  s32 mTokenType = TOKEN_TYPE_NONE;
  const dtl::svector<qot::HashStringCS>* mTokens = nullptr;
  s32 mRequestId = 0;
};

struct TMsgGetFriendsOnlineProfileRequest {
  qot::HashStringCS mProfileId;
  s32 mRequestId = 0;
};

struct TMsgGetOnlineProfileStatsRequest {
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
};

struct TMsgOnlineOrdersProcessedRequest {
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
};

struct TMsgGetOnlineRentingAlertsConfigRequest {
  s32 mRequestId = 0;
};

struct TMsgUpdateOnlineRentalTimeRequest {
  s32 mRequestId = 0;
  qot::HashStringCS mOnlineUserId;
  u32 mExpireDate = 0;
  char mLanguage[8] = {};
  char mItemId[64] = {};
  char mItemName[64] = {};
};

struct TMsgRegisterOnlineProfileResponse {
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
  s32 mResult = 1;  // 0 registered, 1 failed, 2 wrong MAC address
  // The secret the services issued with the profile ("secret"): what this device writes it with.
  qot::HashStringCS mSecret;
};

struct TMsgUpdateOnlineProfileResponse {
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
  s32 mResult = 1;
};

struct TMsgGetOnlineProfileResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;  // 0 read, 1 failed, 2 not found
  qot::HashStringCS mIds[kOnlineProfileIds];
  CUserProfile* mProfiles[kOnlineProfileIds] = {};
  s32 mCount = 0;
};

struct TMsgAddTokenOnlineProfileResponse {
  s32 mResult = 2;  // 0 added, 1 another profile holds it (carried), 2 failed
  qot::HashStringCS mToken;
  s32 mTokenType = TOKEN_TYPE_NONE;
  CUserProfile* mProfile = nullptr;
  qot::HashStringCS mProfileId;
  s32 mRequestId = 0;
};

struct TMsgMergeOnlineProfileResponse {
  s32 mResult = 1;
  s32 mRequestId = 0;
  qot::HashStringCS mProfileId;
};

struct TMsgAddFriendsOnlineProfileResponse {
  s32 mResult = 1;
  s32 mRequestId = 0;
};

using TFriendTokens = dtl::map<ETokenType, dtl::vector<qot::HashStringCS>>;

struct TMsgGetFriendsOnlineProfileResponse {
  s32 mResult = 1;
  s32 mRequestId = 0;
  const TFriendTokens* mTokens = nullptr;
};

struct TMsgGetOnlineProfileStatsResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;
  qot::HashStringCS mProfileId;
  res::StrData mLastIp;
  res::StrData mRegion;
  res::StrData mChartboostCampaign;
  res::StrData mPriceCampaign;
  dtl::svector<COnlineProfileOrder*>* mOrders = nullptr;
  u32 mRegisterTimestamp = 0;
  dtl::svector<dtl::basic_string<char>> mSegments;
};

struct TMsgOnlineOrdersProcessedResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;
};

struct TMsgGetOnlineRentingAlertsConfigResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;
  const resLock* mConfig = nullptr;
};

struct TMsgUpdateOnlineRentalTimeResponse {
  s32 mRequestId = 0;
  s32 mResult = 1;
};

// ---- the profiles module's own (its status change is TMsgOnlineProfileStatusChanged of
// FrontEnd/TutorialMessages.h, the price campaign TMsgSetPriceCampaign of Shop/CShopInventory.h) ----

enum EOnlineProfileStatus : s32 {
  ONLINE_PROFILE_STATUS_NONE = 0,
  ONLINE_PROFILE_STATUS_ERROR = 1,
  ONLINE_PROFILE_STATUS_RETRIEVED = 2,
  ONLINE_PROFILE_STATUS_READY = 3,
};

struct TMsgUserProfileSet {
  s32 mSet = 1;
  CUserProfile* mProfile = nullptr;
};

struct TMsgSetChartboostCampaign {
  res::StrData mCampaign;
};


}  // namespace qoz::game

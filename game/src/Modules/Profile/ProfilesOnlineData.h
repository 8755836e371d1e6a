#pragma once
// What the profiles module keeps of the online copy of the user profile: where the exchange with the
// online profile service stands, the request each answer must carry, and what waits for the player
// or for the service's acknowledgement.
#include "Modules/Profile/OnlineProfileMessages.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::game {

class COnlineProfileOrder;
class CUserProfile;

// How the local profile and its online copy compare.
enum EProfileConflict : s32 {
  PROFILE_CONFLICT_NONE = 0,
  PROFILE_CONFLICT_KEEP_LOCAL = 1,
  PROFILE_CONFLICT_ASK = 2,
  PROFILE_CONFLICT_TAKE_ONLINE = 3,
  PROFILE_CONFLICT_ASK_ONLINE_NEWER = 4,
  PROFILE_CONFLICT_MERGE = 5,
  PROFILE_CONFLICT_UNSUPPORTED_VERSION = 6,
  PROFILE_CONFLICT_ASK_VERSIONS = 7,
  PROFILE_CONFLICT_BOTH_DEPRECATED = 8,
};

enum EProfileErrorType : s32 {
  PROFILE_ERROR_NONE = 0,
  PROFILE_ERROR_REGISTER = 1,
  PROFILE_ERROR_GET = 2,
  PROFILE_ERROR_ADD_TOKEN = 3,
  PROFILE_ERROR_MERGE = 4,
  PROFILE_ERROR_INVALID_MAC = 5,
};

struct TOnlineProfileData {
  static constexpr s32 kNoRequest = -1;
  // Uploads that fail are sent again this many times before the player is told.
  static constexpr u32 kMaxFailedUploads = 5;

  s32 mStatus = ONLINE_PROFILE_STATUS_NONE;
  s32 mError = PROFILE_ERROR_NONE;
  s32 mConflict = PROFILE_CONFLICT_NONE;
  CUserProfile* mOnlineCopy = nullptr;
  qot::HashStringCS mOtherProfileId;
  // 0 none, 1 "local", 2 "online".
  s32 mSelectedSide = 0;
  s32 mPendingProfile = kNoRequest;
  s32 mPendingStats = kNoRequest;
  s32 mPendingUpload = kNoRequest;
  // Token and merge answers are taken only for a request this module sent and still awaits; each
  // token type awaits its own, so two tokens announced together are both kept.
  s32 mPendingTokens[kTokenTypeCount] = {kNoRequest, kNoRequest, kNoRequest, kNoRequest,
                                         kNoRequest, kNoRequest, kNoRequest};
  static_assert(kTokenTypeCount == 7, "one awaited token request a type");
  s32 mPendingMerge = kNoRequest;
  u32 mFailedUploads = 0;
  // A match ended since the last upload: the next one goes up without waiting for its due time.
  bool mUploadAfterMatch = false;
  // In step without the platform's token: when the platform is next asked for it (profile clock, ms).
  static constexpr u64 kTokenLookMs = 1000;
  u64 mNextTokenLook = 0;
  // The last upload answered was refused or failed.
  bool mLastUploadFailed = false;
  dtl::svector<COnlineProfileOrder*> mPendingOrders;
  bool mStatsRetrieved = false;
  // The token that found the other profile, with its proof: a merge carries them.
  s32 mConflictTokenType = TOKEN_TYPE_NONE;
  qot::HashStringCS mConflictToken;
  TTokenProof mConflictProof;
};

// The conflict kind of a local profile and its online copy. device: this device's unique id;
// support: the key support changes count under; maxVersion: the newest profile version this build
// reads; stored: the kind stored before (a merge in progress stays one).
s32 CompareOnlineProfile(const CUserProfile& local, const CUserProfile& online, s32 stored,
                         const qot::HashStringCS& device, const qot::HashStringCS& support, float maxVersion);

}  // namespace qoz::game

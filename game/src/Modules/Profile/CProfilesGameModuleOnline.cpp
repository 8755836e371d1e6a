// The profiles module's half that keeps the user profile in step with its online copy: registering,
// downloading and comparing, the player's choice in a conflict, merges through a login token,
// login tokens, the profile stats with the service's orders, and the scheduled upload with its
// retries. Every exchange is a request record for the online storage module on "Application".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Profile/COnlineStorageModule.h"
#include "App/CTarvockGameApp.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "FrontEnd/TutorialMessages.h"
#include "Shop/CShopInventory.h"
#include "Data/StatIds.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Hud/NotificationMessages.h"
#include "Profile/ProfileMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/GuiServices.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr s32 kSideNone = 0, kSideLocal = 1, kSideOnline = 2;
constexpr s32 kUploadNotification = 6, kUploadedNotification = 7, kFailedNotification = 8;

void RaiseNow(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->RaiseAction(NS(action));
}
void Queue(const char* action) {
  if (CGameStates* states = GetGameStatesService()) states->QueueAction(NS(action), 0);
}

s32 NewRequestId() { return s32(NextRequestId() & 0x7FFFFFFFu); }

void Notify(s32 kind) {
  CChannel* application = ApplicationChannel();
  if (!application) return;
  TMsgShowNotification notification;
  notification.mKind = kind;
  application->SendMessage(notification);
}

void Destroy(CUserProfile*& profile) {
  if (profile) cfg::DestroyObject(0, profile);
  profile = nullptr;
}

const char* GameParamText(const char* name, const char* fallback) {
  const CGameParams* params = CGameParams::Get();
  const char* text = params ? params->GetString(NS(name), fallback) : fallback;
  return text && text[0] ? text : fallback;
}

float GameParam(const char* name) {
  const CGameParams* params = CGameParams::Get();
  return params ? params->GetParam(GetStatId(name)) : 0.0f;
}

void SetSetting(const char* key, const char* text) {
  CGameApp* app = CGameApp::GetInstance();
  CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  if (settings && text) settings->SetString(NS(key), text);
}

void SendGet(CChannel* channel, const qot::HashStringCS& id, s32 requestId, bool delayed) {
  TMsgGetOnlineProfileRequest get;
  get.mRequestId = requestId;
  get.mKind = 0;
  get.mIds[0] = id;
  get.mCount = 1;
  if (delayed) channel->DelayMessage(get, 0);
  else channel->SendMessage(get);
}

}  // namespace

// ---- the comparison ----

s32 CompareOnlineProfile(const CUserProfile& local, const CUserProfile& online, s32 stored,
                         const qot::HashStringCS& device, const qot::HashStringCS& support, float maxVersion) {
  if (online.GetVersion() > maxVersion) return PROFILE_CONFLICT_UNSUPPORTED_VERSION;
  if (online.IsDeprecated() && local.IsDeprecated()) return PROFILE_CONFLICT_BOTH_DEPRECATED;
  if (online.IsDeprecated()) return PROFILE_CONFLICT_KEEP_LOCAL;
  if (local.IsDeprecated()) return PROFILE_CONFLICT_TAKE_ONLINE;
  if (stored == PROFILE_CONFLICT_MERGE) return PROFILE_CONFLICT_MERGE;
  if (local.GetUploadCount(support) < online.GetUploadCount(support)) return PROFILE_CONFLICT_TAKE_ONLINE;
  if (online.GetVersion() != local.GetVersion()) return PROFILE_CONFLICT_ASK_VERSIONS;
  const u32 mine = local.GetUploadCount(device), theirs = online.GetUploadCount(device);
  bool othersAgree = true;
  for (u32 i = 0; i < online.GetUploadCountEntries() && othersAgree; ++i) {
    const qot::HashStringCS key = online.GetUploadCountKey(i);
    if (key == device) continue;
    othersAgree = local.GetUploadCount(key) == online.GetUploadCount(key);
  }
  if (theirs < mine) return othersAgree ? PROFILE_CONFLICT_KEEP_LOCAL : PROFILE_CONFLICT_ASK;
  if (theirs == mine) return othersAgree ? PROFILE_CONFLICT_NONE : PROFILE_CONFLICT_TAKE_ONLINE;
  return PROFILE_CONFLICT_ASK_ONLINE_NEWER;
}

// ---- status ----

void CProfilesGameModule::SetOnlineProfileStatus(s32 status, s32 error) {
  if (status == mOnline.mStatus) return;
  mOnline.mStatus = status;
  mOnline.mError = error;
  std::printf("quillbrawler: online profile \"%s\" status %d error %d\n", mOnlineUserId.c_str(), status, error);
  std::fflush(stdout);
  if (status == ONLINE_PROFILE_STATUS_READY) RaiseNow("TARVOCK_ONLINE_PROFILE_READY");
  if (status == ONLINE_PROFILE_STATUS_ERROR)
    RaiseNow(error == PROFILE_ERROR_MERGE         ? "TARVOCK_ONLINE_PROFILE_ERROR_POPUP"
             : error == PROFILE_ERROR_INVALID_MAC ? "TARVOCK_ONLINE_PROFILE_INVALID_MAC"
                                                  : "TARVOCK_ONLINE_PROFILE_ERROR");
  mProfilesProvider.Changed();
  CChannel* application = ApplicationChannel();
  if (!application) return;
  application->SendMessage(TMsgOnlineProfileStatusChanged{status, mOnlineUserId});
  if (status == ONLINE_PROFILE_STATUS_ERROR) Notify(kFailedNotification);
  if (status == ONLINE_PROFILE_STATUS_ERROR || status == ONLINE_PROFILE_STATUS_READY)
    application->SendMessage(TMsgUserProfileSet{1, mProfile});
}

qot::HashStringCS CProfilesGameModule::GetPlatformToken(s32 type, TTokenProof* proof) const {
  CChannel* application = ApplicationChannel();
  if (!application) return qot::HashStringCS();
  TMsgQueryToken query;
  query.mType = type;
  application->SendMessage(query);
  if (proof) proof->mSignature = query.mProof;
  return query.mToken;
}

void CProfilesGameModule::RegisterOnlineHandlers(CChannel* application) {
  application->RegisterCallback<TMsgRegisterOnlineProfileResponse>(this, &CProfilesGameModule::OnRegisterResponse);
  application->RegisterCallback<TMsgGetOnlineProfileResponse>(this, &CProfilesGameModule::OnGetResponse);
  application->RegisterCallback<TMsgTokenSet>(this, &CProfilesGameModule::OnTokenSet);
  application->RegisterCallback<TMsgAddTokenOnlineProfileResponse>(this, &CProfilesGameModule::OnAddTokenResponse);
  application->RegisterCallback<TMsgMergeOnlineProfileResponse>(this, &CProfilesGameModule::OnMergeResponse);
  application->RegisterCallback<TMsgGetOnlineProfileStatsResponse>(this, &CProfilesGameModule::OnStatsResponse);
  application->RegisterCallback<TMsgOnlineOrdersProcessedResponse>(this,
                                                                    &CProfilesGameModule::OnOrdersProcessedResponse);
  application->RegisterCallback<TMsgUpdateOnlineProfileResponse>(this, &CProfilesGameModule::OnUpdateResponse);
  application->RegisterCallback<TMsgQueryUserProfileData>(this, &CProfilesGameModule::OnQueryUserProfileData);
  application->RegisterCallback<TMsgSetUserProfileData>(this, &CProfilesGameModule::OnSetUserProfileData);
}

void CProfilesGameModule::OnQueryUserProfileData(const TMsgQueryUserProfileData* msg) {
  if (mProfile && msg->mData) mProfile->GetStoredTree(s32(msg->mSlot), msg->mData);
}

void CProfilesGameModule::OnSetUserProfileData(const TMsgSetUserProfileData* msg) {
  if (mProfile && msg->mRoot && msg->mSlot < CUserProfile::kStoredTreeCount)
    mProfile->SetStoredTree(s32(msg->mSlot), const_cast<res::CEditResRef*>(msg->mRoot), s32(msg->mSavePriority));
}

void CProfilesGameModule::EndOnline() {
  mOnlineProvider.SetUserProfile(nullptr);
  Destroy(mOnline.mOnlineCopy);
  for (COnlineProfileOrder* order : mOnline.mPendingOrders) COnlineProfileOrder::Destroy(order);
  mOnline.mPendingOrders.clear();
}

void CProfilesGameModule::SetOnlineCopy(CUserProfile* copy) {
  if (mOnline.mOnlineCopy != copy) {
    mOnlineProvider.SetUserProfile(nullptr);
    Destroy(mOnline.mOnlineCopy);
  }
  mOnline.mOnlineCopy = copy;
}

void CProfilesGameModule::ReplaceUserProfile(CUserProfile* profile) {
  mDeviceProvider.SetUserProfile(nullptr);
  if (mProfile) mProfile->SetActivePlayerProfile(-1);
  cfg::DestroyObject(0, mProfile);
  mProfile = profile;
  CUserProfile::SetDeviceProfile(mProfile);
  mDeviceProvider.SetUserProfile(mProfile);
}

// ---- start, download, comparison ----

void CProfilesGameModule::InitOnlineProfile() {
  CChannel* application = ApplicationChannel();
  if (!application || !mProfile) return;
  const s32 id = NewRequestId();
  mOnline.mPendingProfile = id;
  if (!mOnlineUserId.IsEmpty() && mOnlineSecret.IsEmpty()) {
    // A file of an older build names its online profile without the secret every write to it needs:
    // the local profile registers again, as on a new device (the player's platform token then leads
    // to the older online profile, to be merged).
    std::printf("quillbrawler: online profile \"%s\": no secret to write it with; registering again\n",
                mOnlineUserId.c_str());
    mOnlineUserId = qot::HashStringCS();
  }
  if (!mOnlineUserId.IsEmpty()) {
    application->DelayMessage(TMsgTokenSet{TOKEN_TYPE_USER_ID, mOnlineUserId}, 0);
    SendGet(application, mOnlineUserId, id, false);
    return;
  }
  qot::HashStringCS device;
  GetDeviceUniqueId(device);
  mProfile->CountUpload(device);
  application->SendMessage(TMsgRegisterOnlineProfileRequest{id, device, mProfile});
}

void CProfilesGameModule::EndOnlineProfile() { SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_NONE, PROFILE_ERROR_NONE); }

void CProfilesGameModule::AcceptOnlineUserId(const qot::HashStringCS& id, CChannel* channel) {
  if (id.IsEmpty()) return;
  mOnlineUserId = id;
  mOnline.mStatsRetrieved = false;
  // The next update writes the file with the new "user_id".
  if (mProfile) mProfile->MarkChanged(4);
  if (!channel) return;
  channel->DelayMessage(TMsgTokenSet{TOKEN_TYPE_USER_ID, id}, 0);
  const s32 request = NewRequestId();
  mOnline.mPendingProfile = request;
  SendGet(channel, id, request, true);
}

void CProfilesGameModule::OnRegisterResponse(const TMsgRegisterOnlineProfileResponse* msg, CChannel* channel) {
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_ERROR || msg->mRequestId != mOnline.mPendingProfile) return;
  mOnline.mPendingProfile = TOnlineProfileData::kNoRequest;
  if (msg->mResult == 0) {
    // What this device writes its profile with from now on, and after a merge the profile kept.
    mOnlineSecret = msg->mSecret;
    AcceptOnlineUserId(msg->mProfileId, channel);
  } else if (msg->mResult == 2) SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_ERROR, PROFILE_ERROR_INVALID_MAC);
  else SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_ERROR, PROFILE_ERROR_REGISTER);
}

void CProfilesGameModule::OnGetResponse(const TMsgGetOnlineProfileResponse* msg) {
  if (msg->mRequestId != mOnline.mPendingProfile) return;
  mOnline.mPendingProfile = TOnlineProfileData::kNoRequest;
  // The profile is this module's from now on: taken out of the record, kept or destroyed here.
  CUserProfile* downloaded = msg->mProfiles[0];
  const_cast<TMsgGetOnlineProfileResponse*>(msg)->mProfiles[0] = nullptr;
  if (msg->mResult == 1) {
    Destroy(downloaded);
    SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_ERROR, PROFILE_ERROR_GET);
    return;
  }
  if (msg->mResult == 2) {
    Destroy(downloaded);
    mOnlineUserId = qot::HashStringCS();
    mOnlineSecret = qot::HashStringCS();
    mOnline.mStatsRetrieved = false;
    RaiseNow("TARVOCK_ONLINE_PROFILE_NOT_FOUND");
    return;
  }
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_ERROR || msg->mIds[0] != mOnlineUserId || !downloaded || !mProfile) {
    Destroy(downloaded);
    return;
  }
  SetOnlineCopy(nullptr);
  qot::HashStringCS device;
  GetDeviceUniqueId(device);
  const s32 kind = CompareOnlineProfile(*mProfile, *downloaded, mOnline.mConflict, device,
                                        qot::HashStringCS(GameParamText("online_profile_support_id", "SUPPORT_ID")),
                                        GameParam("user_profile_version"));
  mOnline.mConflict = kind;
  std::printf("quillbrawler: online profile \"%s\" compared: kind %d\n", mOnlineUserId.c_str(), kind);
  std::fflush(stdout);
  if (kind == PROFILE_CONFLICT_NONE) {
    Destroy(downloaded);
    SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_RETRIEVED, PROFILE_ERROR_NONE);
    RaiseNow("TARVOCK_ONLINE_PROFILE_RETRIEVED");
    return;
  }
  SetOnlineCopy(downloaded);
  switch (kind) {
    case PROFILE_CONFLICT_KEEP_LOCAL:
      Resolve("local", false);
      RaiseNow("TARVOCK_ONLINE_PROFILE_RETRIEVED");
      break;
    case PROFILE_CONFLICT_TAKE_ONLINE:
      Resolve("online", false);
      RaiseNow("TARVOCK_ONLINE_PROFILE_RETRIEVED");
      break;
    case PROFILE_CONFLICT_MERGE:
      Resolve("online", false);
      SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
      break;
    case PROFILE_CONFLICT_UNSUPPORTED_VERSION:
      RaiseNow("TARVOCK_ONLINE_PROFILE_UNSUPPORTED_VERSION");
      break;
    case PROFILE_CONFLICT_BOTH_DEPRECATED:
      RaiseNow("TARVOCK_ONLINE_PROFILE_DEPRECATED_PROFILES");
      break;
    default:
      mOnlineProvider.SetUserProfile(mOnline.mOnlineCopy);
      mDeviceProvider.SetUserProfile(mProfile);
      ReportConflict();
      RaiseNow("TARVOCK_ONLINE_PROFILE_CONFLICT");
      break;
  }
}

void CProfilesGameModule::ReportConflict() {
  // What the player is shown of each copy, as the conflict screen reads it.
  const auto side = [](CUserProfileProvider& shown, char* text, s32 size) {
    const qot::HashStringNS level("lvl"), xp("xp"), cash("cash");
    sal::SPrintf(text, size, "level %u, experience %u, coins %u", ClampFloatToUInt(shown.GetValue(level)),
                 ClampFloatToUInt(shown.GetValue(xp)), ClampFloatToUInt(shown.GetValue(cash)));
  };
  char device[96], online[96];
  side(mDeviceProvider, device, s32(sizeof device));
  side(mOnlineProvider, online, s32(sizeof online));
  std::printf("quillbrawler: online profile \"%s\" conflict: this device %s; online %s\n", mOnlineUserId.c_str(),
              device, online);
  std::fflush(stdout);
}

void CProfilesGameModule::Resolve(const char* side, bool withEvent) {
  if (mOnline.mConflict == PROFILE_CONFLICT_NONE || !mOnline.mOnlineCopy || !side) return;
  const bool local = sal::StrCmp(side, "local") == 0;
  if (!local && sal::StrCmp(side, "online") != 0) return;
  mOnlineProvider.SetUserProfile(nullptr);
  if (local) {
    Destroy(mOnline.mOnlineCopy);
  } else {
    CUserProfile* online = mOnline.mOnlineCopy;
    mOnline.mOnlineCopy = nullptr;
    ReplaceUserProfile(online);
  }
  mOnline.mConflict = PROFILE_CONFLICT_NONE;
  SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_RETRIEVED, PROFILE_ERROR_NONE);
  // The local side keeps the player profile that is active and attached: activating it again would
  // only detach and attach it, and the missions module would destroy and restore its objectives.
  const CPlayerProfile* active = mProfile ? mProfile->GetActivePlayerProfile() : nullptr;
  if (mProfile && !(local && active && active->GetAttachedChannel())) mProfile->SetActivePlayerProfile(mProfile->GetActiveIndex());
  Refresh();
  SaveProfile(local);
  if (withEvent) RaiseNow("TARVOCK_ONLINE_PROFILE_CONFLICT_RESOLVED");
}

void CProfilesGameModule::SelectProfileSide(const char* side) {
  if (!side) return;
  if (sal::StrCmp(side, "local") == 0) mOnline.mSelectedSide = kSideLocal;
  else if (sal::StrCmp(side, "online") == 0) mOnline.mSelectedSide = kSideOnline;
  else if (sal::StrCmp(side, "none") == 0) mOnline.mSelectedSide = kSideNone;
}

void CProfilesGameModule::ResolveProfileConflict() {
  if (mOnline.mSelectedSide == kSideNone) return;
  const char* side = mOnline.mSelectedSide == kSideLocal ? "local" : "online";
  if (mOnline.mConflict == PROFILE_CONFLICT_MERGE) Merge(side);
  else Resolve(side, true);
  mOnline.mSelectedSide = kSideNone;
}

// ---- tokens ----

void CProfilesGameModule::CheckPrimaryKeyToken() {
  if (mOnline.mStatus != ONLINE_PROFILE_STATUS_RETRIEVED || !mProfile) return;
  const s32 primary = GetPrimaryTokenType();
  TTokenProof proof;
  const qot::HashStringCS token = primary == TOKEN_TYPE_NONE ? qot::HashStringCS() : GetPlatformToken(primary, &proof);
  if (token.IsEmpty()) {
    SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
    return;
  }
  const qot::HashStringCS held = mProfile->GetToken(primary);
  if (held == token) {
    SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
  } else if (!held.IsEmpty()) {
    char action[96];
    sal::SPrintf(action, s32(sizeof action), "TARVOCK_ONLINE_PROFILE_%s_TOKEN_CONFLICT", TokenTypeName(primary));
    RaiseNow(action);
  } else {
    SendToken(primary, token, proof);
  }
}

void CProfilesGameModule::SendToken(s32 type, const qot::HashStringCS& token, const TTokenProof& proof) {
  CChannel* application = ApplicationChannel();
  if (!application) return;
  const s32 id = mOnline.mPendingTokens[type] = NewRequestId();
  application->SendMessage(TMsgAddTokenOnlineProfileRequest{type, token, mOnlineUserId, id, proof});
}

void CProfilesGameModule::LookForLatePrimaryToken() {
  // The platform's login may end after the download's check found no player yet: its token is then
  // looked for again (once a second) while the profile is in step without one, so that it joins the
  // profile in this run (or finds the player's profile of another device) rather than at the next start.
  // Not in a match: a merge would bring another profile in place of the one playing.
  const s32 primary = GetPrimaryTokenType();
  if (primary == TOKEN_TYPE_NONE || mInMatch || mOnline.mStatus != ONLINE_PROFILE_STATUS_READY || mOnlineUserId.IsEmpty() ||
      mOnline.mConflict != PROFILE_CONFLICT_NONE || mOnline.mPendingTokens[primary] != TOnlineProfileData::kNoRequest ||
      !mProfile->GetToken(primary).IsEmpty())
    return;
  const u64 now = ProfileTimeMs();
  if (now < mOnline.mNextTokenLook) return;
  mOnline.mNextTokenLook = now + TOnlineProfileData::kTokenLookMs;
  TTokenProof proof;
  const qot::HashStringCS token = GetPlatformToken(primary, &proof);
  if (token.IsEmpty()) return;
  std::printf("quillbrawler: online profile \"%s\": the platform's player logged in; its token goes to the profile\n",
              mOnlineUserId.c_str());
  std::fflush(stdout);
  SendToken(primary, token, proof);
}

void CProfilesGameModule::OnTokenSet(const TMsgTokenSet* msg) {
  if (!mProfile) return;
  if (msg->mType == TOKEN_TYPE_PUSH_NOTIFICATION) {
    // An empty address (the device is not registered yet) is nobody's; one the profile holds already
    // changes nothing and is not uploaded again.
    if (msg->mToken.IsEmpty()) return;
    for (u32 i = 0; i < mProfile->GetPushTokenCount(); ++i)
      if (mProfile->GetPushToken(i) == msg->mToken) return;
    mProfile->SetToken(msg->mType, msg->mToken);
    return;
  }
  if (mOnline.mStatus != ONLINE_PROFILE_STATUS_READY || msg->mToken.IsEmpty() || msg->mType == TOKEN_TYPE_USER_ID ||
      msg->mType == GetPrimaryTokenType() || u32(msg->mType) >= kTokenTypeCount)
    return;
  if (mProfile->GetToken(msg->mType) == msg->mToken) return;
  CChannel* application = ApplicationChannel();
  if (!application) return;
  TTokenProof proof;
  // The issuer's proof of the very token announced, when the platform gives one for it.
  if (GetPlatformToken(msg->mType, &proof) != msg->mToken) proof = TTokenProof();
  const s32 id = mOnline.mPendingTokens[msg->mType] = NewRequestId();
  application->SendMessage(TMsgAddTokenOnlineProfileRequest{msg->mType, msg->mToken, mOnlineUserId, id, proof});
}

void CProfilesGameModule::CheckOnlineToken(const char* typeName) {
  const s32 type = TokenTypeFromName(typeName);
  if (type == TOKEN_TYPE_NONE || type == GetPrimaryTokenType()) return;
  const qot::HashStringCS token = GetPlatformToken(type);
  if (token.IsEmpty()) return;
  const TMsgTokenSet announced{type, token};
  OnTokenSet(&announced);
}

void CProfilesGameModule::OnAddTokenResponse(const TMsgAddTokenOnlineProfileResponse* msg) {
  // Only the answer to the request awaited: another profile carried by a stray answer is never
  // adopted.
  s32* awaited = std::find(std::begin(mOnline.mPendingTokens), std::end(mOnline.mPendingTokens), msg->mRequestId);
  if (msg->mRequestId == TOnlineProfileData::kNoRequest || awaited == std::end(mOnline.mPendingTokens)) return;
  *awaited = TOnlineProfileData::kNoRequest;
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_ERROR || !mProfile) return;
  if (msg->mResult == 0) {
    mProfile->SetToken(msg->mTokenType, msg->mToken);
    if (msg->mTokenType == GetPrimaryTokenType()) {
      SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_READY, PROFILE_ERROR_NONE);
      SaveProfile(true);
    }
    return;
  }
  if (msg->mResult == 1) {
    CUserProfile* other = msg->mProfile;
    const_cast<TMsgAddTokenOnlineProfileResponse*>(msg)->mProfile = nullptr;
    SetOnlineCopy(other);
    mOnline.mOtherProfileId = msg->mProfileId;
    mOnline.mConflict = PROFILE_CONFLICT_MERGE;
    mOnline.mConflictTokenType = msg->mTokenType;
    mOnline.mConflictToken = msg->mToken;
    mOnline.mConflictProof = TTokenProof();
    GetPlatformToken(msg->mTokenType, &mOnline.mConflictProof);
    mOnlineProvider.SetUserProfile(mOnline.mOnlineCopy);
    mDeviceProvider.SetUserProfile(mProfile);
    std::printf("quillbrawler: online profile \"%s\": the token is profile \"%s\"'s\n", mOnlineUserId.c_str(),
                msg->mProfileId.c_str());
    std::fflush(stdout);
    RaiseNow(other && other->IsDeprecated() ? "TARVOCK_ONLINE_PROFILE_DEPRECATED_CONFLICT"
                                            : "TARVOCK_ONLINE_PROFILE_CONFLICT");
    return;
  }
  SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_ERROR, PROFILE_ERROR_ADD_TOKEN);
}

// ---- merge ----

void CProfilesGameModule::Merge(const char* side) {
  if (mOnline.mOtherProfileId.IsEmpty() || !mProfile) return;
  if (CChannel* application = ApplicationChannel()) {
    const bool local = sal::StrCmp(side, "local") == 0, online = sal::StrCmp(side, "online") == 0;
    if (local || online) {
      const CUserProfile* sent = mProfile;
      CUserProfile* copy = nullptr;
      const s32 primary = GetPrimaryTokenType();
      const qot::HashStringCS token =
          primary == TOKEN_TYPE_NONE || !mProfile->GetToken(primary).IsEmpty() ? qot::HashStringCS()
                                                                                : GetPlatformToken(primary);
      if (!token.IsEmpty()) {
        res::EditRes tree;
        res::CEditResRef root = tree.GetRoot();
        res::CRes record;
        copy = cfg::CreateObject<CUserProfile>(0);
        if (copy && root.SetType(res::TYPE_DICT) && mProfile->Save(root, 1) && root.ToRes(record) &&
            copy->Load(resLock(&record), 1)) {
          copy->SetToken(primary, token);
          sent = copy;
        }
      }
      TMsgMergeOnlineProfileRequest request;
      request.mRequestId = NewRequestId();
      request.mChoice = online ? 1 : 0;
      request.mProfileId = mOnlineUserId;
      request.mOtherProfileId = mOnline.mOtherProfileId;
      request.mProfile = sent;
      request.mTokenType = mOnline.mConflictTokenType;
      request.mToken = mOnline.mConflictToken;
      request.mProof = mOnline.mConflictProof;
      mOnline.mPendingMerge = request.mRequestId;
      application->SendMessage(request);
      Destroy(copy);
    }
    SetOnlineCopy(nullptr);
    mOnline.mOtherProfileId = qot::HashStringCS();
    SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_NONE, PROFILE_ERROR_NONE);
    mOnline.mStatus = ONLINE_PROFILE_STATUS_NONE;
    mOnline.mError = PROFILE_ERROR_NONE;
    mOnlineUserId = qot::HashStringCS();
    mOnline.mStatsRetrieved = false;
    SaveProfile(false);
  }
  RaiseNow("TARVOCK_ONLINE_MERGE_PROFILE_REQUESTED");
}

void CProfilesGameModule::OnMergeResponse(const TMsgMergeOnlineProfileResponse* msg, CChannel* channel) {
  if (msg->mRequestId != mOnline.mPendingMerge) return;
  mOnline.mPendingMerge = TOnlineProfileData::kNoRequest;
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_ERROR) return;
  if (msg->mResult == 0) AcceptOnlineUserId(msg->mProfileId, channel);
  else SetOnlineProfileStatus(ONLINE_PROFILE_STATUS_ERROR, PROFILE_ERROR_MERGE);
}

// ---- stats and orders ----

void CProfilesGameModule::RetrieveOnlineStats(bool ignoreStatus) {
  if (mOnline.mStatsRetrieved) {
    RaiseNow("ONLINE_PROFILE_STATS_RETRIEVED");
    return;
  }
  CChannel* application = ApplicationChannel();
  if (mOnlineUserId.IsEmpty() || (!ignoreStatus && mOnline.mStatus != ONLINE_PROFILE_STATUS_READY) ||
      mOnline.mPendingStats != TOnlineProfileData::kNoRequest || !application) {
    RaiseNow("ONLINE_PROFILE_STATS_ERROR");
    return;
  }
  mOnline.mPendingStats = NewRequestId();
  application->SendMessage(TMsgGetOnlineProfileStatsRequest{mOnline.mPendingStats, mOnlineUserId});
}

void CProfilesGameModule::OnStatsResponse(const TMsgGetOnlineProfileStatsResponse* msg, CChannel* channel) {
  if (msg->mRequestId != mOnline.mPendingStats) return;
  mOnline.mPendingStats = TOnlineProfileData::kNoRequest;
  if (msg->mResult != 0) {
    RaiseNow("ONLINE_PROFILE_STATS_ERROR");
    return;
  }
  mOnline.mStatsRetrieved = true;
  if (msg->mRegion.mStr) SetSetting("Region", dtl::string(msg->mRegion.mStr, msg->mRegion.mLength).c_str());
  if (msg->mLastIp.mStr) SetSetting("client_ip", dtl::string(msg->mLastIp.mStr, msg->mLastIp.mLength).c_str());
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_READY && channel) {
    channel->SendMessage(TMsgSetChartboostCampaign{msg->mChartboostCampaign});
    channel->SendMessage(TMsgSetPriceCampaign{msg->mPriceCampaign.mStr, msg->mPriceCampaign.mLength});
    if (msg->mOrders && !msg->mOrders->empty()) {
      for (COnlineProfileOrder* order : mOnline.mPendingOrders) COnlineProfileOrder::Destroy(order);
      mOnline.mPendingOrders.clear();
      // Taken out of the record: the storage module destroys only what is left in it.
      for (COnlineProfileOrder* order : *msg->mOrders) mOnline.mPendingOrders.push_back(order);
      msg->mOrders->clear();
      mOnline.mPendingStats = NewRequestId();
      channel->DelayMessage(TMsgOnlineOrdersProcessedRequest{mOnline.mPendingStats, mOnlineUserId}, 1);
    }
    channel->SendMessage(TMsgProfileStatsChanged{msg->mRegisterTimestamp, msg->mSegments});
    mProfileStats.mRegisterDate = msg->mRegisterTimestamp;
    mProfileStats.mSegments = msg->mSegments;
  }
  std::printf("quillbrawler: online profile \"%s\": stats retrieved, %u orders\n", mOnlineUserId.c_str(),
              mOnline.mPendingOrders.size());
  std::fflush(stdout);
  RaiseNow("ONLINE_PROFILE_STATS_RETRIEVED");
}

void CProfilesGameModule::OnOrdersProcessedResponse(const TMsgOnlineOrdersProcessedResponse* msg) {
  if (msg->mRequestId != mOnline.mPendingStats) return;
  mOnline.mPendingStats = TOnlineProfileData::kNoRequest;
  if (msg->mResult == 0)
    for (COnlineProfileOrder* order : mOnline.mPendingOrders) {
      order->Apply();
      std::printf("quillbrawler: online profile \"%s\": order %d of %u applied\n", mOnlineUserId.c_str(),
                  order->mKind, order->mAmount);
    }
  std::fflush(stdout);
  for (COnlineProfileOrder* order : mOnline.mPendingOrders) COnlineProfileOrder::Destroy(order);
  mOnline.mPendingOrders.clear();
}

// ---- primary token queries ----

void CProfilesGameModule::QueryPrimaryTokenChanged(const char* typeName) {
  if (mOnline.mStatus != ONLINE_PROFILE_STATUS_READY) return Queue("TARVOCK_PrimaryToken_PROFILE_OFFLINE");
  const s32 primary = GetPrimaryTokenType();
  if (primary == TOKEN_TYPE_NONE) return Queue("TARVOCK_PrimaryToken_ERROR");
  const s32 type = !typeName || !typeName[0] ? primary : TokenTypeFromName(typeName);
  if (type == TOKEN_TYPE_NONE) return Queue("TARVOCK_PrimaryToken_ERROR");
  if (type != primary) return Queue("TARVOCK_PrimaryToken_NOT_PRIMARY");
  const qot::HashStringCS token = GetPlatformToken(type);
  const bool changed = !token.IsEmpty() && mProfile && token != mProfile->GetToken(type);
  Queue(changed ? "TARVOCK_PrimaryToken_CHANGED" : "TARVOCK_PrimaryToken_NOT_CHANGED");
}

void CProfilesGameModule::CheckPrimaryTokenIsAvailable() {
  const s32 primary = GetPrimaryTokenType();
  const bool available = primary != TOKEN_TYPE_NONE && !GetPlatformToken(primary).IsEmpty();
  Queue(available ? "TARVOCK_PrimaryToken_Available" : "TARVOCK_PrimaryToken_NOT_Available");
}

// ---- uploads ----

void CProfilesGameModule::SendUpload() {
  CChannel* application = ApplicationChannel();
  if (!application) return;
  // What goes up is on this device's disk first, counted: a copy the services took but this device
  // never saved would carry the older file's count, and that file would pass for in step at the next
  // start (a program killed before its delayed save) and replace the copy online.
  if (mLastLocalSave < GetChangeStamp() && SaveAllowed()) SaveProfile(true);
  mOnline.mPendingUpload = NewRequestId();
  application->SendMessage(TMsgUpdateOnlineProfileRequest{mOnline.mPendingUpload, mOnlineUserId, mProfile});
}

void CProfilesGameModule::UpdateOnline() {
  if (!mProfile) return;
  // What a match paid goes up as the results show, whatever the schedule says: a player who stops
  // playing there would otherwise leave it on this device until its next start. It waits for an
  // upload still unanswered, so that the newer profile is the last one stored.
  const bool afterMatch = mOnline.mUploadAfterMatch && mOnline.mPendingUpload == TOnlineProfileData::kNoRequest;
  if (!mOnlineUserId.IsEmpty() && mOnline.mStatus == ONLINE_PROFILE_STATUS_READY &&
      (mProfile->IsUploadDue() || afterMatch) && SaveAllowed()) {
    SendUpload();
    Notify(kUploadNotification);
    mProfile->ResetUploadTimer();
    mOnline.mUploadAfterMatch = false;
  }
  LookForLatePrimaryToken();
  if (mOnline.mStatus == ONLINE_PROFILE_STATUS_READY && mOnline.mPendingUpload == TOnlineProfileData::kNoRequest &&
      mOnline.mFailedUploads >= 1 && mOnline.mFailedUploads < TOnlineProfileData::kMaxFailedUploads)
    SendUpload();
}

bool CProfilesGameModule::FlushUploadBeforeExit(IGameModule& storage, u32 maxMs) {
  const auto unsent = [this] {
    return mOnline.mPendingUpload != TOnlineProfileData::kNoRequest || mOnline.mUploadAfterMatch ||
           (mOnline.mFailedUploads >= 1 && mOnline.mFailedUploads < TOnlineProfileData::kMaxFailedUploads);
  };
  if (!mProfile || mOnlineUserId.IsEmpty() || mOnline.mStatus != ONLINE_PROFILE_STATUS_READY || !unsent()) return true;
  // Real time: the engine's clock may be one that only the frames move.
  using TClock = std::chrono::steady_clock;
  const TClock::time_point begin = TClock::now();
  TClock::time_point last = begin;
  while (unsent() && SaveAllowed()) {
    const TClock::time_point now = TClock::now();
    if (now - begin >= std::chrono::milliseconds(maxMs)) break;
    // Sends what is due and retries what failed, as each frame does.
    UpdateOnline();
    qot::NetUpdate();
    qot::CQueueManager::Update(qot::GetQueueManager());
    storage.Update(u32(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count()));
    last = now;
    sal::SleepMs(1);
  }
  return !unsent() && !mOnline.mLastUploadFailed;
}

void CProfilesGameModule::OnUpdateResponse(const TMsgUpdateOnlineProfileResponse* msg) {
  if (msg->mRequestId != mOnline.mPendingUpload) return;
  mOnline.mPendingUpload = TOnlineProfileData::kNoRequest;
  mOnline.mLastUploadFailed = msg->mResult != 0;
  if (msg->mResult == 0) {
    mOnline.mFailedUploads = 0;
    std::printf("quillbrawler: online profile \"%s\": uploaded\n", mOnlineUserId.c_str());
    std::fflush(stdout);
    Notify(kUploadedNotification);
    return;
  }
  if (++mOnline.mFailedUploads >= TOnlineProfileData::kMaxFailedUploads) {
    Notify(kFailedNotification);
    mOnline.mFailedUploads = 0;
  }
}

}  // namespace qoz::game

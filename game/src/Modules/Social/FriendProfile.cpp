#include "Modules/Social/FriendProfile.h"

#include <cstring>

#include "Modules/Social/CFriendProfileProvider.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Social/CCommunityManagerModule.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

CFriendProfile::TClock gClock = nullptr;

// Networks by index: 0 Game Center, 1 Facebook, 2 Weibo (the token types 1, 2, 3).
s32 IndexOfMask(u32 mask) {
  switch (mask) {
    case CFriendProfile::kGameCenter: return 0;
    case CFriendProfile::kFacebook: return 1;
    case CFriendProfile::kWeibo: return 2;
    default: return -1;
  }
}

bool SystemAtLeast5() { return social::facebook::CFacebookPublisher::GetSystemMajorVersion() >= 5; }

}  // namespace

struct CFriendProfile::TData {
  struct TNetwork {
    qot::HashStringCS mId;
    s32 mPictureState = kNoPicture;
    u32 mPictureWait = 0;
    galTexture mPicture;
  };
  social::CCommunityManagerModule* mCommunity = nullptr;
  TNetwork mNetworks[kNetworks];
  qot::HashStringCS mUserId;
  CUserProfile* mOnlineProfile = nullptr;

  TNetwork* Network(u32 mask) {
    const s32 i = IndexOfMask(mask);
    return i < 0 ? nullptr : &mNetworks[i];
  }
  const TNetwork* Network(u32 mask) const { return const_cast<TData*>(this)->Network(mask); }
  void DropProfile() {
    if (mOnlineProfile) cfg::DestroyObject(0, mOnlineProfile);
    mOnlineProfile = nullptr;
  }
};

CFriendProfile::CFriendProfile(social::CCommunityManagerModule* community) {
  mData = cfg::CreateObject<TData>(0);
  if (mData) mData->mCommunity = community;
}

CFriendProfile::~CFriendProfile() {
  if (!mData) return;
  mData->DropProfile();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CFriendProfile::SetClock(TClock clock) { gClock = clock; }
s64 CFriendProfile::Now() { return gClock ? gClock() : sal::GetUnixTime(); }


bool CFriendProfile::HasProfileNetworkIdAt(s64 now) const {
  if (!mData || !mData->mOnlineProfile || !IsFreshAt(now)) return false;
  for (s32 type = 1; type <= s32(kNetworks); ++type)
    if (!mData->mOnlineProfile->GetToken(type).IsEmpty()) return true;
  return false;
}

bool CFriendProfile::HasFlag(u32 mask) const {
  if (!mData) return false;
  if (mask == kOnlineProfile) return IsFresh();
  return mask != 0 && (mFlags & mask) == mask;
}

qot::HashStringCS CFriendProfile::GetToken(s32 tokenType) const {
  if (!mData) return qot::HashStringCS();
  if (tokenType == 0) return IsFresh() ? mData->mUserId : qot::HashStringCS();
  const u32 flag = FlagOf(tokenType);
  if (!flag) return qot::HashStringCS();
  if (mFlags & flag) return mData->Network(flag)->mId;
  if (IsFresh() && mData->mOnlineProfile) return mData->mOnlineProfile->GetToken(tokenType);
  return qot::HashStringCS();
}

const qot::HashStringCS& CFriendProfile::GetUserId() const {
  static const qot::HashStringCS kNone;
  return mData ? mData->mUserId : kNone;
}

qot::HashStringCS CFriendProfile::GetNetworkId(s32 tokenType) const {
  const TData::TNetwork* network = mData ? mData->Network(FlagOf(tokenType)) : nullptr;
  return network ? network->mId : qot::HashStringCS();
}

const CUserProfile* CFriendProfile::GetOnlineProfile() const { return mData ? mData->mOnlineProfile : nullptr; }

void CFriendProfile::SetOnlineProfile(const qot::HashStringCS& userId, const CUserProfile* source) {
  if (!mData) return;
  mData->DropProfile();
  if (source) {
    // The copy goes through the profile's own tree, so it owns nothing of the sender's.
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    res::CRes record;
    CUserProfile* copy = cfg::CreateObject<CUserProfile>(0);
    if (copy && root.SetType(res::TYPE_DICT) && source->Save(root, 1) && root.ToRes(record) &&
        copy->Load(resLock(&record), 1))
      mData->mOnlineProfile = copy;
    else if (copy)
      cfg::DestroyObject(0, copy);
  }
  mData->mUserId = userId;
  mReceived = Now();
  mFlags |= kOnlineProfile;
}

void CFriendProfile::TakeOnlineProfile(const qot::HashStringCS& userId, CUserProfile* owned) {
  if (!mData) {
    if (owned) cfg::DestroyObject(0, owned);
    return;
  }
  mData->DropProfile();
  mData->mOnlineProfile = owned;
  mData->mUserId = userId;
  mReceived = Now();
  mFlags |= kOnlineProfile;
}

void CFriendProfile::SetNetworkId(s32 tokenType, const qot::HashStringCS& id) {
  const u32 flag = FlagOf(tokenType);
  if (!mData || !flag || id.IsEmpty() || std::strlen(id.c_str()) > kMaxIdLength) return;
  TData::TNetwork& network = *mData->Network(flag);
  network.mId = id;
  mFlags |= flag;
  // Game Center has player photos from system version 5 on.
  if (flag == kGameCenter && !SystemAtLeast5()) network.mPictureState = kNoPicture;
  else network.mPictureState = IsCachedPictureFresh(flag) ? kAvailable : kNotCached;
}

bool CFriendProfile::IsCachedPictureFresh(u32 mask) const {
  const TData::TNetwork* network = mData ? mData->Network(mask) : nullptr;
  if (!network || network->mId.IsEmpty() || !mData->mCommunity) return false;
  if (mask == kGameCenter) return mData->mCommunity->IsGameCenterPhotoFresh(network->mId.c_str());
  if (mask == kFacebook) return mData->mCommunity->IsFacebookPictureFresh(network->mId.c_str());
  return false;
}

bool CFriendProfile::RequestPicture(u32 mask) {
  TData::TNetwork* network = mData ? mData->Network(mask) : nullptr;
  if (!network) return false;
  if (HasFlag(mask) && mData->mCommunity && network->mPictureState == kNotCached && !IsCachedPictureFresh(mask)) {
    if (mask == kGameCenter) mData->mCommunity->RequestGameCenterPhoto(network->mId.c_str());
    else if (mask == kFacebook) mData->mCommunity->RequestFacebookPicture(network->mId.c_str());
    else network->mPicture = galTexture();
    network->mPictureState = kRequested;
    network->mPictureWait = 0;
  }
  return !network->mPicture.IsEmpty();
}

void CFriendProfile::UpdatePictures(u32 elapsedMs) {
  if (!mData) return;
  for (u32 i = 0; i < kNetworks; ++i) {
    TData::TNetwork& network = mData->mNetworks[i];
    if (network.mPictureState != kRequested) continue;
    const char* id = network.mId.c_str();
    social::CCommunityManagerModule* community = mData->mCommunity;
    if (!community) network.mPicture = galTexture();
    else if (i == 0) network.mPicture = community->GetGameCenterPhoto(id);
    else if (i == 1) network.mPicture = community->GetFacebookPicture(id);
    else network.mPicture = community->GetWeiboPicture(id);
    if (!network.mPicture.IsEmpty()) network.mPictureState = kAvailable;
    network.mPictureWait = network.mPictureWait + elapsedMs < network.mPictureWait ? ~0u : network.mPictureWait + elapsedMs;
    if (network.mPictureWait >= kPictureWaitMs && network.mPicture.IsEmpty()) network.mPictureState = kFailed;
  }
}

bool CFriendProfile::GetPicture(u32 mask, galTexture& out) const {
  if (!mData) return false;
  if (mask == kOnlineProfile) return false;
  const TData::TNetwork* network = mData->Network(mask);
  if (!network) return false;
  out = network->mPicture;
  return !out.IsEmpty();
}

s32 CFriendProfile::GetPictureState(u32 mask) const {
  const TData::TNetwork* network = mData ? mData->Network(mask) : nullptr;
  return network ? network->mPictureState : kNoPicture;
}

const char* CFriendProfile::GetNetworkName() const {
  if (!mData || !mData->mCommunity) return "";
  const char* name = nullptr;
  if (mFlags & kFacebook) name = mData->mCommunity->GetFacebookFriendName(mData->mNetworks[1].mId.c_str());
  else if (mFlags & kGameCenter) name = mData->mCommunity->GetFriendName(mData->mNetworks[0].mId.c_str());
  return name ? name : "";
}

const char* CFriendProfile::GetPlayerName() const {
  if (!IsFresh() || !mData->mOnlineProfile) return "";
  const CPlayerProfile* player = mData->mOnlineProfile->GetActivePlayerProfileConst();
  // The name the player shows is his alias (the character's own name when he gave none).
  const char* alias = player ? player->GetAlias() : nullptr;
  const char* name = alias && alias[0] ? alias : player ? player->GetName() : nullptr;
  return name ? name : "";
}

u32 CFriendProfile::GetLevel() const {
  if (!IsFresh() || !mData->mOnlineProfile) return 1;
  const CPlayerProfile* player = mData->mOnlineProfile->GetActivePlayerProfileConst();
  CPlayerProgression* progression = CPlayerProgression::Get();
  if (!player || !progression) return 1;
  return progression->GetLevelForXP(ClampFloatToUInt(player->GetStat(STAT_EXPERIENCE_POINTS, 0.0f)));
}

float CFriendProfile::GetNumber(const qot::HashStringNS& key) const {
  return CFriendProfileProvider::GetProfileFloat(this, key);
}

bool CFriendProfile::GetPicture(const qot::HashStringNS& key, galTexture& out) const {
  return CFriendProfileProvider::GetProfileImage(this, key, out);
}

float CFriendProfile::GetLocalUserValue(const qot::HashStringNS& key) {
  return CFriendProfileProvider::GetLocalSocialFloat(key);
}

}  // namespace qoz::game

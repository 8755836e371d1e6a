#include "Profile/CUserProfile.h"

#include <math.h>

#include "App/AppMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TText = qot::HashStringCS;

constexpr const char* kStoredTrees[CUserProfile::kStoredTreeCount] = {"achievements", "tutorials", "events",
                                                                      "iap_status", "item_metadata"};
// The tokens kept in the array, in its order.
constexpr s32 kKeptTokens[4] = {TOKEN_TYPE_GAME_CENTER, TOKEN_TYPE_FACEBOOK, TOKEN_TYPE_WEIBO, TOKEN_TYPE_COM91};

s32 TokenSlot(s32 type) {
  for (s32 i = 0; i < 4; ++i)
    if (kKeptTokens[i] == type) return i;
  return -1;
}

}  // namespace

const char* CUserProfile::GetStoredTreeName(s32 index) {
  return u32(index) < kStoredTreeCount ? kStoredTrees[index] : "";
}

bool CUserProfile::TTextOrder::operator()(const TText& a, const TText& b) const {
  return a != b && sal::StrCmp(a.c_str(), b.c_str()) < 0;
}

CUserProfile::TData::TData() : mUserStats("UserStats"), mCoinWallets(COIN_TYPE_PREMIUM) {}

// ---- profile stats ----

bool TProfileStats::Serialize(res::CEditResRef& dictionary) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!tree) return false;
  dictionary.AddPair(TName("register_date"), mRegisterDate);
  res::CEditResRef segments = tree->NewCell(res::TYPE_ARRAY);
  for (const auto& segment : mSegments) segments.Add(res::StrData(segment.c_str(), segment.size()));
  return dictionary.AddPairCell(TName("segments"), segments).ok;
}

bool TProfileStats::UnSerialize(const resLock& dictionary) {
  const resLock date = dictionary.DictFind("register_date");
  const resLock segments = dictionary.DictFind("segments");
  mRegisterDate = ResReadUInt(date, 0);
  for (u32 i = 0; segments.GetType() == res::TYPE_ARRAY && i < segments.GetSize(); ++i)
    mSegments.push_back(dtl::basic_string<char>(segments.Item(i).AsString("")));
  return date.IsValid() || segments.IsValid();
}

// ---- life ----

namespace {

WeakPtr<CUserProfile>& DeviceProfile() {
  static WeakPtr<CUserProfile> lProfile;
  return lProfile;
}

}  // namespace

void CUserProfile::SetDeviceProfile(CUserProfile* profile) { DeviceProfile() = profile; }

CUserProfile* CUserProfile::GetDeviceProfile() { return DeviceProfile().Get(); }

CPlayerProfile* CUserProfile::GetActiveDevicePlayerProfile() {
  CUserProfile* profile = GetDeviceProfile();
  return profile ? profile->GetActivePlayerProfile() : nullptr;
}

CUserProfile::CUserProfile() : mData(cfg::CreateObject<TData>(0)) {
  if (!mData) return;
  mData->mLastChange = ProfileTimeMs();
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgGlobalDataLoaded>(this, &CUserProfile::OnGlobalDataLoaded);
}

CUserProfile::~CUserProfile() {
  DestroyProfiles();
  cfg::DestroyObject(0, mData);
}

void CUserProfile::DestroyProfiles() {
  if (!mData) return;
  for (CPlayerProfile* profile : mData->mProfiles) cfg::DestroyObject(0, profile);
  mData->mProfiles.clear();
  mData->mActive = -1;
}

// ---- the save tree ----

bool CUserProfile::Load(const resLock& dictionary, s32 full) {
  if (!mData) return false;
  if (dictionary.IsEmpty()) return mData->mDeprecated;
  TData& d = *mData;
  d.mVersion = ResReadFloat(dictionary.DictFind("version"), 0.0f);
  const CGameParams* params = CGameParams::Get();
  const float minimum = params ? params->GetFloat(TName("minimum_profile_version"), 0.0f) : 0.0f;
  if (d.mVersion < minimum) d.mDeprecated = true;
  for (s32 i = 0; i < 4; ++i) {
    const resLock token = dictionary.DictFind(TokenTypeName(kKeptTokens[i]));
    if (token.IsValid()) d.mTokens[i] = TText(token.GetType() == res::TYPE_STRING ? token.AsString("") : "");
  }
  if (d.mDeprecated) return true;

  const resLock stats = dictionary.DictFind("user_stats");
  if (stats.IsValid()) d.mUserStats.Load(stats);
  DestroyProfiles();
  const resLock profiles = dictionary.DictFind("profiles");
  if (profiles.GetType() != res::TYPE_ARRAY) return false;
  for (u32 i = 0; i < profiles.GetSize(); ++i) {
    CPlayerProfile* profile = cfg::CreateObject<CPlayerProfile>(0);
    if (!profile) continue;
    if (profile->Load(profiles.Item(i), 1) && d.mProfiles.push_back(profile)) continue;
    cfg::DestroyObject(0, profile);
  }
  d.mActive = ResReadInt(dictionary.DictFind("active"), d.mActive);
  d.mCoinWallets.Load(dictionary, full);
  // Lists of a tree are put in order first and entered in that order: entering them one by one in
  // the tree's order would shift the sorted storage for every entry of a long list.
  const resLock push = dictionary.DictFind("push_notification");
  dtl::vector<TText> tokens;
  for (u32 i = 0; push.GetType() == res::TYPE_ARRAY && i < push.GetSize(); ++i) {
    const char* token = push.Item(i).AsString(nullptr);
    if (token && *token) tokens.push_back(TText(token));
  }
  dtl::heap_sort(tokens.begin(), tokens.end(), TTextOrder());
  for (const TText& token : tokens) d.mPushTokens.insert(token);
  if (full == 1) {
    const resLock reward = dictionary.DictFind("daily_reward");
    d.mDailyReward = ResReadUInt(reward.DictFind("daily_reward_reward"), d.mDailyReward);
    d.mDailyRewardDay = ResReadUInt(reward.DictFind("daily_reward_date_day"), d.mDailyRewardDay);
    d.mDailyRewardMonth = ResReadUInt(reward.DictFind("daily_reward_date_month"), d.mDailyRewardMonth);
    d.mDailyRewardYear = ResReadUInt(reward.DictFind("daily_reward_date_year"), d.mDailyRewardYear);
    for (u32 i = 0; i < kStoredTreeCount; ++i) {
      const resLock tree = dictionary.DictFind(kStoredTrees[i]);
      if (tree.IsValid()) d.mStoredTrees[i] = res::CRes(tree);
    }
    const resLock counts = dictionary.DictFind("upload_count");
    // A device named twice keeps its last count: the order of the tree breaks ties.
    struct TCount {
      TText mDevice;
      u32 mCount;
      u32 mOrder;
    };
    dtl::vector<TCount> read;
    for (u32 i = 0; counts.GetType() == res::TYPE_DICT && i < counts.GetSize(); ++i)
      read.push_back(TCount{TText(counts.DictKey(i).AsString("")), ResReadUInt(counts.DictVal(i), 0), i});
    const TTextOrder order;
    dtl::heap_sort(read.begin(), read.end(), [&order](const TCount& a, const TCount& b) {
      return order(a.mDevice, b.mDevice) || (a.mDevice == b.mDevice && a.mOrder < b.mOrder);
    });
    for (const TCount& entry : read) d.mUploadCounts.set(entry.mDevice, entry.mCount);
  }
  TUIntPair words;
  if (ResReadUIntPair(dictionary.DictFind("upload_date_time"), &words)) {
    d.mUploadDate.mWords[0] = words.first;
    d.mUploadDate.mWords[1] = words.second;
  }
  return true;
}

bool CUserProfile::Save(res::CEditResRef& dictionary, s32 full) const {
  res::EditRes* tree = dictionary.GetRes();
  if (!mData || !tree) return false;
  const TData& d = *mData;
  const bool isFull = full == 1;
  dictionary.AddPair(TName("version"), d.mVersion);
  res::CEditResRef stats = tree->NewCell(res::TYPE_DICT);
  d.mUserStats.Save(stats);
  dictionary.AddPairCell(TName("user_stats"), stats);
  dictionary.AddPair(TName("active"), d.mActive);
  res::CEditResRef profiles = tree->NewCell(res::TYPE_ARRAY);
  for (u32 i = 0; i < d.mProfiles.size(); ++i) {
    if (!isFull && s32(i) != d.mActive) continue;
    res::CEditResRef profile = tree->NewCell(res::TYPE_DICT);
    // A profile that cannot be written whole is left out; its cell stays unattached.
    if (d.mProfiles[i]->Save(profile, full)) profiles.AddCell(profile);
  }
  dictionary.AddPairCell(TName("profiles"), profiles);
  if (!d.mCoinWallets.Save(dictionary, full)) return false;
  if (isFull) {
    res::CEditResRef reward = tree->NewCell(res::TYPE_DICT);
    reward.AddPair(TName("daily_reward_reward"), d.mDailyReward);
    reward.AddPair(TName("daily_reward_date_day"), d.mDailyRewardDay);
    reward.AddPair(TName("daily_reward_date_month"), d.mDailyRewardMonth);
    reward.AddPair(TName("daily_reward_date_year"), d.mDailyRewardYear);
    dictionary.AddPairCell(TName("daily_reward"), reward);
  }
  for (s32 i = 0; i < 4; ++i)
    if (!d.mTokens[i].IsEmpty())
      dictionary.AddPair(TName(TokenTypeName(kKeptTokens[i])), res::StrData(d.mTokens[i].c_str(), d.mTokens[i].GetLength()));
  if (!d.mPushTokens.empty()) {
    res::CEditResRef push = tree->NewCell(res::TYPE_ARRAY);
    for (const TText& token : d.mPushTokens) push.Add(res::StrData(token.c_str(), token.GetLength()));
    dictionary.AddPairCell(TName("push_notification"), push);
  }
  if (isFull)
    for (u32 i = 0; i < kStoredTreeCount; ++i)
      if (d.mStoredTrees[i].GetRoot())
        dictionary.AddPair(TName(kStoredTrees[i]), resLock(const_cast<res::CRes*>(&d.mStoredTrees[i])));
  ResWriteUIntPair(TUIntPair(d.mUploadDate.mWords[0], d.mUploadDate.mWords[1]), TName("upload_date_time"), dictionary);
  if (isFull && !d.mUploadCounts.empty()) {
    res::CEditResRef counts = tree->NewCell(res::TYPE_DICT);
    for (const auto& entry : d.mUploadCounts)
      counts.AddPair(res::StrData(entry.first.c_str(), entry.first.GetLength()), entry.second);
    dictionary.AddPairCell(TName("upload_count"), counts);
  }
  return true;
}

// ---- player profiles ----

s32 CUserProfile::AddPlayerProfile(const resLock& dictionary) {
  if (!mData) return -1;
  CPlayerProfile* profile = cfg::CreateObject<CPlayerProfile>(0);
  if (!profile) return -1;
  if (!profile->Load(dictionary, 1) || !mData->mProfiles.push_back(profile)) {
    cfg::DestroyObject(0, profile);
    return -1;
  }
  MarkChanged(1);
  return s32(mData->mProfiles.size() - 1);
}

s32 CUserProfile::RemovePlayerProfile(s32 index) {
  if (!mData || u32(index) >= mData->mProfiles.size()) return -1;
  const s32 formerActive = mData->mActive;
  SetActivePlayerProfile(-1);
  cfg::DestroyObject(0, mData->mProfiles[u32(index)]);
  mData->mProfiles.erase(mData->mProfiles.begin() + index);
  if (formerActive == index || u32(formerActive) > mData->mProfiles.size()) return -1;
  const s32 active = formerActive > index ? formerActive - 1 : formerActive;
  SetActivePlayerProfile(active);
  return active;
}

void CUserProfile::SetActivePlayerProfile(s32 index) {
  if (!mData) return;
  CChannel* application = ApplicationChannel();
  if (CPlayerProfile* active = GetActivePlayerProfile()) active->SetActive(false, application);
  if (u32(index) >= mData->mProfiles.size()) {
    mData->mActive = -1;
    return;
  }
  mData->mActive = index;
  mData->mProfiles[u32(index)]->SetActive(true, application);
  MarkChanged(2);
}

CPlayerProfile* CUserProfile::GetActivePlayerProfile() { return mData ? GetPlayerProfile(mData->mActive) : nullptr; }

const CPlayerProfile* CUserProfile::GetActivePlayerProfileConst() const {
  return mData ? GetPlayerProfile(mData->mActive) : nullptr;
}

s32 CUserProfile::SelectPlayerProfileByName(const char* name) {
  if (!mData || !name) return -1;
  for (u32 i = 0; i < mData->mProfiles.size(); ++i) {
    const char* own = mData->mProfiles[i]->GetName();
    if (own && sal::StrICmp(own, name) == 0) {
      SetActivePlayerProfile(s32(i));
      return s32(i);
    }
  }
  return -1;
}

s32 CUserProfile::MovePlayerProfileToFront(s32 index) {
  if (!mData || u32(index) >= mData->mProfiles.size()) return -1;
  auto& profiles = mData->mProfiles;
  CPlayerProfile* moved = profiles[u32(index)];
  profiles[u32(index)] = profiles[0];
  profiles[0] = moved;
  // The index follows the active profile either way: the first one, when it was active, now sits
  // where the moved one was.
  if (mData->mActive == index) mData->mActive = 0;
  else if (mData->mActive == 0) mData->mActive = index;
  MarkChanged(0);
  return 0;
}

CPlayerProfile* CUserProfile::GetPlayerProfile(s32 index) const {
  return mData && u32(index) < mData->mProfiles.size() ? mData->mProfiles[u32(index)] : nullptr;
}

// ---- stats, rewards and tokens ----

float CUserProfile::GetUserStat(u32 statId) const { return mData ? mData->mUserStats.GetStat(statId, 0.0f) : 0.0f; }

void CUserProfile::AddUserStat(u32 statId, float amount) {
  if (!mData || !isfinite(amount)) return;
  mData->mUserStats.AddToStat(statId, amount, nullptr);
  MarkChanged(StatSaveClass(statId));
}

void CUserProfile::SetUserStat(u32 statId, float value) {
  if (!mData || !isfinite(value)) return;
  mData->mUserStats.DefineStat(statId, value, 1.0f, 0);
  MarkChanged(StatSaveClass(statId));
}

void CUserProfile::AddStats(const CStatsTable* stats) {
  if (!mData || !stats) return;
  mData->mUserStats.AddStats(*stats);
  MarkChanged(4);
}

void CUserProfile::GetDailyRewardDate(u32* day, u32* month, u32* year) const {
  if (day) *day = mData ? mData->mDailyRewardDay : 0;
  if (month) *month = mData ? mData->mDailyRewardMonth : 0;
  if (year) *year = mData ? mData->mDailyRewardYear : 0;
}

void CUserProfile::SetDailyReward(u32 reward, u32 day, u32 month, u32 year) {
  if (!mData) return;
  mData->mDailyReward = reward;
  mData->mDailyRewardDay = day;
  mData->mDailyRewardMonth = month;
  mData->mDailyRewardYear = year;
  MarkChanged(0);
}

TText CUserProfile::GetToken(s32 type) const {
  const s32 slot = TokenSlot(type);
  return mData && slot >= 0 ? mData->mTokens[slot] : TText("");
}

void CUserProfile::SetToken(s32 type, const TText& token) {
  if (!mData) return;
  if (type == TOKEN_TYPE_PUSH_NOTIFICATION) {
    mData->mPushTokens.insert(token);
  } else {
    const s32 slot = TokenSlot(type);
    if (slot < 0) return;
    mData->mTokens[slot] = token;
  }
  MarkChanged(4);
}

TText CUserProfile::GetPushToken(u32 index) const {
  return mData && index < mData->mPushTokens.size() ? mData->mPushTokens[index] : TText("");
}

bool CUserProfile::GetStoredTree(s32 index, res::CRes* out) const {
  if (!mData || !out || u32(index) >= kStoredTreeCount) return false;
  *out = mData->mStoredTrees[index];
  return true;
}

void CUserProfile::SetStoredTree(s32 index, res::CEditResRef* data, s32 saveClass) {
  if (!mData || !data || u32(index) >= kStoredTreeCount) return;
  res::CRes& tree = mData->mStoredTrees[index];
  tree.Clear();
  if (!data->IsEmpty()) data->ToRes(tree);
  MarkChanged(saveClass);
}

void CUserProfile::SetVersion(float version) {
  if (!mData) return;
  mData->mVersion = version;
  MarkChanged(0);
}

// ---- uploads and the schedule ----

void CUserProfile::CountUpload(const TText& deviceId) {
  if (!mData) return;
  mData->mUploadDate = ProfileUtcDate();
  ++mData->mUploadCounts[deviceId];
}

u32 CUserProfile::GetUploadCount(const TText& deviceId) const {
  const u32* count = mData ? mData->mUploadCounts.get(deviceId) : nullptr;
  return count ? *count : 0;
}

TText CUserProfile::GetUploadCountKey(u32 index) const {
  return mData && index < mData->mUploadCounts.size() ? mData->mUploadCounts.at_index(index).first : TText("");
}

u64 CUserProfile::GetLastChangeTime() const {
  if (!mData) return 0;
  const CPlayerProfile* active = GetActivePlayerProfileConst();
  const u64 own = mData->mLastChange;
  return active && active->GetLastChangeTime() > own ? active->GetLastChangeTime() : own;
}

void CUserProfile::MarkChanged(s32 saveClass) {
  if (!mData) return;
  const u64 now = ProfileTimeMs();
  // As a player profile's: the stamp always moves on, so a change just after a save stays newer.
  mData->mLastChange = now > mData->mLastChange ? now : mData->mLastChange + 1;
  const u64 due = now + SaveClassDelay(saveClass);
  if (due < mData->mUploadDue) mData->mUploadDue = due;
}

bool CUserProfile::IsUploadDue() const {
  if (!mData) return false;
  const CPlayerProfile* active = GetActivePlayerProfileConst();
  return ProfileTimeMs() >= mData->mUploadDue || (active && active->IsUploadDue());
}

void CUserProfile::ResetUploadTimer() {
  if (!mData) return;
  mData->mUploadDue = ProfileTimeMs() + SaveClassDelay(0);
  if (CPlayerProfile* active = GetActivePlayerProfile()) active->ResetUploadTimer();
}

void CUserProfile::OnGlobalDataLoaded(const TMsgGlobalDataLoaded*) {
  if (!mData || mData->mCoinWallets.GetWalletCount() != 0) return;
  const CGameParams* params = CGameParams::Get();
  const float coins = params ? params->GetParam(STAT_PREMIUM_COINS) : 0.0f;
  if (coins > 0.0f) mData->mCoinWallets.AddCoins(ClampFloatToUInt(coins), COIN_SOURCE_GAME_PREMIUM);
}

// ---- the root of the save tree ----

bool WriteProfileSaveTree(res::CEditResRef& root, const TProfileStats& stats, const char* userId,
                          const CUserProfile* profile) {
  res::EditRes* tree = root.GetRes();
  if (!tree) return false;
  res::CEditResRef statsCell = tree->NewCell(res::TYPE_DICT);
  stats.Serialize(statsCell);
  root.AddPairCell(TName("profile_stats"), statsCell);
  if (userId && *userId) root.AddPair(TName("user_id"), res::StrData(userId));
  if (profile && !profile->IsDeprecated()) {
    res::CEditResRef profileCell = tree->NewCell(res::TYPE_DICT);
    profile->Save(profileCell, 1);
    if (profileCell.GetSize() > 0) root.AddPairCell(TName("profile"), profileCell);
  }
  return true;
}

bool ReadProfileSaveTree(const resLock& root, TProfileStats* stats, TText* userId, CUserProfile* profile) {
  if (stats) stats->UnSerialize(root.DictFind("profile_stats"));
  const resLock user = root.DictFind("user_id");
  if (userId) *userId = TText(user.GetType() == res::TYPE_STRING ? user.AsString("") : "");
  const resLock dictionary = root.DictFind("profile");
  return profile && dictionary.IsValid() && profile->Load(dictionary, 1);
}

}  // namespace qoz::game

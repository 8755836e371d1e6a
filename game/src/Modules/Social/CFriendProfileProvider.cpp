#include "Modules/Social/CFriendProfileProvider.h"

#include <cstring>

#include "Modules/Social/FriendProfile.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/GameTranslate.h"
#include "Data/StatIds.h"
#include "Social/CCommunityManagerModule.h"
#include "Profile/CUserProfile.h"
#include "Social/IGameCenter.h"
#include "Social/facebook/CFacebookPublisher.h"
#include "qot/dtl/map.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TKey = gui::IInformationProvider::TKey;
using CS = qot::HashStringCS;

// One buffer for every list's level text: the view reads it before it asks the next row.
char gLevelText[64];

// A community manager marked removed counts as absent.
social::CCommunityManagerModule* Community() { return script::FindPresent<social::CCommunityManagerModule>(); }

bool SystemAtLeast5() { return social::facebook::CFacebookPublisher::GetSystemMajorVersion() >= 5; }

float Flag(bool on) { return on ? 1.0f : 0.0f; }

bool Available(const CFriendProfile* profile, u32 mask) {
  return profile->GetPictureState(mask) == CFriendProfile::kAvailable;
}

}  // namespace

struct CFriendProfileProvider::TData {
  s32 mCurrent = 0;
  dtl::vector<CFriendProfile*> mRows;
  // By the user id's identity: a look-up is a search.
  dtl::map<CS, u32> mCooldowns;
  s32 mHighlighted = -1;
};

CFriendProfileProvider::CFriendProfileProvider() { mData = cfg::CreateObject<TData>(0); }

CFriendProfileProvider::~CFriendProfileProvider() {
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

s32 CFriendProfileProvider::GetCount() { return mData ? s32(mData->mRows.size()) : 0; }

void CFriendProfileProvider::SetCurrentItem(s32 index) {
  if (mData) mData->mCurrent = index;
}

CFriendProfile* CFriendProfileProvider::GetRow(u32 row) const {
  return mData && row < mData->mRows.size() ? mData->mRows[row] : nullptr;
}

CFriendProfile* CFriendProfileProvider::Current() const {
  return mData && mData->mCurrent >= 0 ? GetRow(u32(mData->mCurrent)) : nullptr;
}

void CFriendProfileProvider::Clear() {
  if (mData) mData->mRows.clear();
  MarkChanged();
}

void CFriendProfileProvider::Add(CFriendProfile* profile) {
  if (mData) mData->mRows.push_back(profile);
  MarkChanged();
}

void CFriendProfileProvider::SetRows(const dtl::vector<CFriendProfile*>& rows) {
  if (mData) mData->mRows = rows;
  MarkChanged();
}

CFriendProfile* CFriendProfileProvider::GetSelectedProfile() const { return mHighlighted >= 0 ? GetRow(u32(mHighlighted)) : nullptr; }

void CFriendProfileProvider::SetHighlighted() {
  if (mData) mData->mHighlighted = mHighlighted;
  MarkChanged();
}

void CFriendProfileProvider::ClearHighlighted() {
  if (mData) mData->mHighlighted = -1;
  MarkChanged();
}

s32 CFriendProfileProvider::GetHighlightedRow() const { return mData ? mData->mHighlighted : -1; }

CFriendProfile* CFriendProfileProvider::GetHighlightedProfile() const {
  const s32 row = GetHighlightedRow();
  return row >= 0 ? GetRow(u32(row)) : nullptr;
}

void CFriendProfileProvider::StartInviteCooldown() {
  const CFriendProfile* profile = Current();
  if (!profile) return;
  CGameParams* params = CGameParams::Get();
  const float seconds = params ? params->GetParam(STAT_FRIEND_INVITE_COOLDOWN) : 0.0f;
  // A parameter that is no number, negative or beyond the counter's range waits nothing or the most.
  u32 ms = 0;
  if (seconds > 0.0f) ms = seconds * 1000.0f >= 4294967295.0f ? ~0u : u32(seconds * 1000.0f);
  mData->mCooldowns[profile->GetUserId()] = ms;
  MarkChanged();
}

u32 CFriendProfileProvider::GetCooldown(const qot::HashStringCS& userId) const {
  if (!mData) return 0;
  const auto found = mData->mCooldowns.find(userId);
  return found == mData->mCooldowns.end() ? 0 : found->second;
}

void CFriendProfileProvider::Tick(u32 elapsedMs) {
  if (!mData) return;
  for (auto& entry : mData->mCooldowns) {
    if (entry.second == 0) continue;
    if (entry.second > elapsedMs) {
      entry.second -= elapsedMs;
      continue;
    }
    entry.second = 0;
    MarkChanged();
  }
}

float CFriendProfileProvider::GetValue(const TKey& key) {
  CFriendProfile* profile = Current();
  if (key == TKey("selected")) return Flag(profile && mData->mCurrent == mData->mHighlighted);
  if (!profile) return 0.0f;
  if (key == TKey("invite_cooldown")) return Flag(GetCooldown(profile->GetUserId()) != 0);
  return GetProfileFloat(profile, key);
}

const char* CFriendProfileProvider::GetText(const TKey& key) {
  if (key == TKey("Phrase_Not_having_The_Game")) return TranslateGameText("ID_ALIAS_WHEN_NOT_HAVING_THE_GAME");
  const CFriendProfile* profile = Current();
  if (key == TKey("Player_name")) return profile ? profile->GetPlayerName() : "";
  if (key == TKey("Player_p_name")) return profile ? profile->GetNetworkName() : "";
  if (key == TKey("Player_lvl_string")) {
    if (!profile || !profile->GetOnlineProfile() || !profile->GetOnlineProfile()->GetActivePlayerProfileConst())
      return "";
    sal::SPrintf(gLevelText, s32(sizeof gLevelText), "%s %d", TranslateGameText("level"), int(profile->GetLevel()));
    return gLevelText;
  }
  return key.c_str();
}

s32 CFriendProfileProvider::GetTexture(const TKey& key, galTexture& out) {
  return GetProfileImage(Current(), key, out) ? 1 : 0;
}

float CFriendProfileProvider::GetProfileFloat(const CFriendProfile* profile, const TKey& key) {
  if (!profile) return 0.0f;
  if (key == TKey("Player_lvl")) return float(profile->GetLevel());
  if (key == TKey("ios_5_or_greater")) return Flag(SystemAtLeast5());
  if (key == TKey("has_the_game")) return Flag(profile->HasOnlineProfile());
  if (key == TKey("facebook")) return Flag(profile->HasFlag(CFriendProfile::kFacebook));
  if (key == TKey("game_center")) return Flag(profile->HasFlag(CFriendProfile::kGameCenter));
  if (key == TKey("weibo")) return Flag(profile->HasFlag(CFriendProfile::kWeibo));
  if (key == TKey("has_facebook_image")) return Flag(Available(profile, CFriendProfile::kFacebook));
  if (key == TKey("has_gamecenter_image")) return Flag(Available(profile, CFriendProfile::kGameCenter));
  if (key == TKey("has_primary_friend_image"))
    return Flag(Available(profile, CFriendProfile::kFacebook) || Available(profile, CFriendProfile::kWeibo));
  if (key == TKey("has_secondary_friend_image"))
    return Flag(Available(profile, CFriendProfile::kGameCenter) && SystemAtLeast5());
  return 0.0f;
}

bool CFriendProfileProvider::GetProfileImage(const CFriendProfile* profile, const TKey& key, galTexture& out) {
  if (!profile) return false;
  // The network whose picture the key shows, when that picture has come.
  u32 mask = 0;
  if (key == TKey("primary_friend_image")) {
    if (Available(profile, CFriendProfile::kFacebook)) mask = CFriendProfile::kFacebook;
    else if (Available(profile, CFriendProfile::kWeibo)) mask = CFriendProfile::kWeibo;
  } else if (key == TKey("secondary_friend_image") || key == TKey("gamecenter_image")) {
    if (Available(profile, CFriendProfile::kGameCenter)) mask = CFriendProfile::kGameCenter;
  } else if (key == TKey("facebook_image")) {
    if (Available(profile, CFriendProfile::kFacebook)) mask = CFriendProfile::kFacebook;
  }
  return mask != 0 && profile->GetPicture(mask, out);
}

float CFriendProfileProvider::GetLocalSocialFloat(const TKey& key) {
  social::CCommunityManagerModule* community = Community();
  if (!community) return 0.0f;
  if (key == TKey("facebook")) return Flag(community->IsFacebookLoggedIn());
  if (key == TKey("weibo")) return Flag(community->IsWeiboLoggedIn());
  if (key == TKey("game_center")) return Flag(community->IsGameCenterLoggedIn());
  if (key == TKey("has_facebook_image")) return Flag(community->IsFacebookPictureFresh(community->GetFacebookUserId()));
  if (key == TKey("has_gamecenter_image")) {
    char id[256] = "";
    social::GameCenter_GetPlayerID(id, s32(sizeof id));
    return Flag(id[0] && community->IsGameCenterPhotoFresh(id));
  }
  return 0.0f;
}

}  // namespace qoz::game

#include "Modules/Social/CFriendsGameModule.h"

#include <cstdio>
#include <cstring>

#include "App/AppMessages.h"
#include "Modules/Social/CFriendProfileProvider.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Social/FriendProfile.h"
#include "Modules/Multiplayer/InvitationMessages.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameTranslate.h"
#include "Game/CChannel.h"
#include "Game/OnlineMessages.h"
#include "Game/WeakPtr.h"
#include "Hud/OverlayMessages.h"
#include "Profile/CPlayerLevelBarProvider.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileTypes.h"
#include "Social/CCommunityManagerModule.h"
#include "gui/guiAPI.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "qot/dtl/algorithm.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/qotNetInt64.h"
#include "sal/clock.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using social::CCommunityManagerModule;

// The avatar's player id: low word -14, high word 0x8FFFFFFF.
constexpr u64 kAvatarPlayerId = (u64(0x8FFFFFFFu) << 32) | u64(0xFFFFFFF2u);

const char* const kStatusTexts[] = {"No data",
                                    "Downloading",
                                    "Downloaded",
                                    "Adding to online profile",
                                    "Added to online profile",
                                    "Failed to add to online profile",
                                    "Retrieving from online profile",
                                    "Retrieved from online profile",
                                    "Failed to retrieve from online profile"};

// Push tokens come inside friends' online profiles: only a token of plain characters (hexadecimal
// device tokens, the gateway's ids) may become a push address.
bool IsUsablePushToken(const CS& token) {
  const char* text = token.c_str();
  if (!text || !text[0]) return false;
  u32 length = 0;
  for (const char* c = text; *c; ++c, ++length) {
    if (length >= CFriendsGameModule::kMaxPushTokenLength) return false;
    const char ch = *c;
    const bool plain = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '-' ||
                       ch == '_' || ch == '.' || ch == ':';
    if (!plain) return false;
  }
  return true;
}

CProfilesGameModule* Profiles() {
  CProfilesGameModule* profiles = script::FindPresent<CProfilesGameModule>();
  return profiles;
}

bool ProfilesReady() {
  CProfilesGameModule* profiles = Profiles();
  return profiles && profiles->GetOnlineProfileStatus() == ONLINE_PROFILE_STATUS_READY;
}

s32 NewRequestId() { return s32(NextRequestId() & 0x7FFFFFFFu); }

// The community manager's answers.
class CCommunitySource final : public CFriendsGameModule::ISocialSource {
 public:
  CCommunityManagerModule* mCommunity = nullptr;
  bool IsLoggedIn(s32 type) override {
    if (type == TOKEN_TYPE_FACEBOOK) return mCommunity->IsFacebookLoggedIn();
    if (type == TOKEN_TYPE_GAME_CENTER) return mCommunity->IsGameCenterLoggedIn();
    return mCommunity->IsWeiboLoggedIn();
  }
  void RequestFriends(s32 type) override {
    if (type == TOKEN_TYPE_FACEBOOK) mCommunity->RequestFacebookFriends(true, false);
    else if (type == TOKEN_TYPE_GAME_CENTER) mCommunity->RequestFriends();
  }
  bool IsRequestingFriends(s32 type) override {
    if (type == TOKEN_TYPE_FACEBOOK) return mCommunity->IsFacebookFriendsRequestPending();
    if (type == TOKEN_TYPE_GAME_CENTER) return mCommunity->IsRequestingFriends();
    return false;
  }
  void GetFriends(s32 type, social::queue::TTextPairs& out) override {
    if (type == TOKEN_TYPE_FACEBOOK) mCommunity->GetFacebookFriends(out);
    else if (type == TOKEN_TYPE_GAME_CENTER) mCommunity->GetFriends(out);
    else mCommunity->GetWeiboFriends(out);
  }
  void MarkChanged() override { mCommunity->StampProvider(); }
};

// Friends by an interned id's identity, sorted by (id, place in the list): the first friend of an id
// in list order answers, so that a list of thousands fills, merges and drops without walks. The ids'
// texts are the friends' own: a friend that goes leaves the index before he is destroyed.
class CFriendIndex {
 public:
  struct TEntry {
    const char* mKey;
    u32 mOrder;
    CFriendProfile* mProfile;
  };
  static bool Less(const TEntry& a, const TEntry& b) {
    return a.mKey != b.mKey ? a.mKey < b.mKey : a.mOrder < b.mOrder;
  }
  void Clear() { mEntries.clear(); }
  CFriendProfile* Find(const CS& id) const {
    if (id.IsEmpty()) return nullptr;
    const u32 i = LowerBound(id.c_str());
    return i < mEntries.size() && mEntries[i].mKey == id.c_str() ? mEntries[i].mProfile : nullptr;
  }
  // The place of the id's first entry; -1 when it has none.
  s64 OrderOf(const CS& id) const {
    if (id.IsEmpty()) return -1;
    const u32 i = LowerBound(id.c_str());
    return i < mEntries.size() && mEntries[i].mKey == id.c_str() ? s64(mEntries[i].mOrder) : -1;
  }
  bool Contains(const CS& id) const {
    if (id.IsEmpty()) return false;
    const u32 i = LowerBound(id.c_str());
    return i < mEntries.size() && mEntries[i].mKey == id.c_str();
  }
  // Nothing when the id has a friend already.
  void Add(const CS& id, CFriendProfile* profile, u32 order) {
    if (id.IsEmpty()) return;
    const u32 i = LowerBound(id.c_str());
    if (i < mEntries.size() && mEntries[i].mKey == id.c_str()) return;
    mEntries.insert(mEntries.begin() + i, TEntry{id.c_str(), order, profile});
  }
  // The entry of the id when it is that friend's; whether it was.
  bool Erase(const CS& id, const CFriendProfile* profile) {
    if (id.IsEmpty()) return false;
    const u32 i = LowerBound(id.c_str());
    if (i >= mEntries.size() || mEntries[i].mKey != id.c_str() || mEntries[i].mProfile != profile) return false;
    mEntries.erase(mEntries.begin() + i);
    return true;
  }
  // From entries in any order: sorted, the first of each id kept.
  void Build(dtl::vector<TEntry>& entries) {
    if (!entries.empty()) dtl::heap_sort(entries.data(), entries.data() + entries.size(), &Less);
    mEntries.clear();
    mEntries.reserve(entries.size());
    for (const TEntry& entry : entries)
      if (mEntries.empty() || mEntries.back().mKey != entry.mKey) mEntries.push_back(entry);
  }

 private:
  u32 LowerBound(const char* key) const {
    const TEntry* first = mEntries.data();
    const TEntry* found = dtl::lower_bound(first, first + mEntries.size(), key,
                                           [](const TEntry& entry, const char* k) { return entry.mKey < k; });
    return u32(found - first);
  }
  dtl::vector<TEntry> mEntries;
};

}  // namespace

struct CFriendsGameModule::TData final : gui::IGameDataProvider, CWeakRefTarget {
  using TScriptFunction = script::TMemberScriptFunction<TData>;
  static const TScriptFunction kScriptFunctions[15];

  u32 mChangeTime = 1;
  dtl::vector<CFriendProfile*> mFriends;
  TFriendTokens mFriendTokens;
  dtl::vector<CS> mPendingIds;
  // The lists' rows as a refill builds them (kept to keep its memory).
  dtl::vector<CFriendProfile*> mRowsScratch;
  // The friends with a picture requested (state 2), in the order they were asked.
  dtl::vector<CFriendProfile*> mDownloading;
  // The first id still to ask.
  u32 mPendingHead = 0;
  s32 mProfileRequest = -1;
  u32 mListChangeTime = 0;
  CCommunityManagerModule* mCommunity = nullptr;
  CCommunitySource mCommunitySource;
  ISocialSource* mOwnSource = nullptr;
  // The source of the moment: null without a community manager and without a source of one's own.
  ISocialSource* mSocial = nullptr;
  // By token type 1..3 (index 0 Game Center, 1 Facebook, 2 Weibo).
  s32 mStatus[3] = {kNoData, kNoData, kNoData};
  s32 mAddRequest[3] = {-1, -1, -1};
  u32 mPicturePassTime = 0;
  s32 mPicturePhase = 0;
  CFriendProfileProvider mFriendsProvider;
  CFriendProfileProvider mFloatingProvider;
  CFriendProfileProvider mAvatarProvider;
  CPlayerLevelBarProvider* mXPBar = nullptr;
  s32 mDoorPhase = kDoorsClosed;
  bool mAvatarOutdated = false;
  CS mShownAvatarId;
  // The player profile registered with the profiles module under the avatar's id; it is a friend's,
  // so it goes from there when his profile is replaced or he is dropped.
  const CPlayerProfile* mAvatarPlayer = nullptr;
  resFileId mPopUp;
  CS mPendingInvitationId;
  // The friends by network id (index 0 Game Center, 1 Facebook, 2 Weibo) and by user id: the first
  // friend of an id in list order, so that a list of thousands fills and merges without walks.
  CFriendIndex mByNetwork[3];
  CFriendIndex mByUser;
  // Places in the list for the indexes' order; only ever grows between rebuilds.
  u32 mNextOrder = 0;
  gui::CGameDataManager* mManager = nullptr;
  bool mRegistered = false;

  TData() {
    // A friend's bar tells nobody of the levels it shows: they are not the player's level-ups.
    mXPBar = cfg::CreateObject<CPlayerLevelBarProvider>(0, cfg::TMemoryMonitorInfo(), NS("AvatarFriendXPBarProvider"),
                                                        s32(CPlayerLevelBarProvider::kWhole), nullptr);
  }
  ~TData() override {
    for (CFriendProfile* profile : mFriends) cfg::DestroyObject(0, profile);
    mFriends.clear();
    if (mXPBar) cfg::DestroyObject(0, mXPBar);
  }

  s32& Status(s32 type) { return mStatus[type - 1]; }
  void Touch() { mChangeTime = u32(sal::GetTimeMs()) | 1u; }
  void SetStatus(s32 type, s32 status) {
    Status(type) = status;
    Touch();
  }

  // ---- the provider ----
  NS GetName() override { return NS(kProviderName); }
  void OnRegister(gui::CGameDataManager* manager) override { mManager = manager; }
  u32 GetChangeStamp() override { return mChangeTime; }
  const char* GetString(const gui::CGameDataQuery& query) override {
    if (query.mKey == NS("Fb_FriendsListStatus")) return GetListStatusText(mStatus[1]);
    if (query.mKey == NS("GC_FriendsListStatus")) return GetListStatusText(mStatus[0]);
    if (query.mKey == NS("Weibo_FriendsListStatus")) return GetListStatusText(mStatus[2]);
    return query.mKey.c_str();
  }
  bool GetBool(const gui::CGameDataQuery& query) override {
    const bool facebook = mSocial && mSocial->IsLoggedIn(TOKEN_TYPE_FACEBOOK);
    const bool gameCenter = mSocial && mSocial->IsLoggedIn(TOKEN_TYPE_GAME_CENTER);
    if (query.mKey == NS("IsLoadingFriends")) {
      if (mSocial && (mSocial->IsRequestingFriends(TOKEN_TYPE_FACEBOOK) || mSocial->IsRequestingFriends(TOKEN_TYPE_GAME_CENTER)))
        return true;
      for (s32 status : mStatus)
        if (status >= kAdding && status <= kRetrieving) return true;
      return !mFriendTokens.empty() && mProfileRequest != -1;
    }
    if (query.mKey == NS("connected_and_have_not_friends_with_game")) {
      if (!facebook && !gameCenter) return false;
      for (const CFriendProfile* profile : mFriends)
        if (profile->HasFlag(CFriendProfile::kOnlineProfile)) return false;
      return true;
    }
    if (query.mKey == NS("no_connected")) return !facebook && !gameCenter;
    return false;
  }

  // ---- the list ----
  CFriendProfile* FindByNetworkId(s32 type, const CS& id) const {
    return type >= 1 && type <= 3 ? mByNetwork[type - 1].Find(id) : nullptr;
  }
  CFriendProfile* FindByUserId(const CS& id) const { return mByUser.Find(id); }
  // A friend appended to the list, or given a new id.
  void Index(CFriendProfile* profile) {
    const u32 order = mNextOrder++;
    for (s32 type = 1; type <= 3; ++type) mByNetwork[type - 1].Add(profile->GetNetworkId(type), profile, order);
    mByUser.Add(profile->GetUserId(), profile, order);
  }
  void Reindex() {
    dtl::vector<CFriendIndex::TEntry> entries[4];
    for (auto& list : entries) list.reserve(mFriends.size());
    for (u32 f = 0; f < mFriends.size(); ++f) {
      CFriendProfile* profile = mFriends[f];
      for (s32 type = 1; type <= 3; ++type) {
        const CS id = profile->GetNetworkId(type);
        if (!id.IsEmpty()) entries[type - 1].push_back({id.c_str(), f, profile});
      }
      if (!profile->GetUserId().IsEmpty()) entries[3].push_back({profile->GetUserId().c_str(), f, profile});
    }
    for (s32 i = 0; i < 3; ++i) mByNetwork[i].Build(entries[i]);
    mByUser.Build(entries[3]);
    mNextOrder = mFriends.size();
  }
  // One friend leaves the indexes (before he is destroyed). A network id has one friend; a user id
  // that another friend also holds goes to the first of them.
  void Unindex(CFriendProfile* profile) {
    for (s32 type = 1; type <= 3; ++type) mByNetwork[type - 1].Erase(profile->GetNetworkId(type), profile);
    const CS user = profile->GetUserId();
    if (!mByUser.Erase(user, profile)) return;
    for (u32 f = 0; f < mFriends.size(); ++f)
      if (mFriends[f] != profile && mFriends[f]->GetUserId() == user) {
        mByUser.Add(user, mFriends[f], f);
        break;
      }
  }
  CFriendProfile* NewFriend() {
    CFriendProfile* profile = cfg::CreateObject<CFriendProfile>(0, cfg::TMemoryMonitorInfo(), mCommunity);
    if (profile) mFriends.push_back(profile);
    return profile;
  }
  static bool IsDownloading(const CFriendProfile& profile) {
    for (u32 mask : {CFriendProfile::kGameCenter, CFriendProfile::kFacebook, CFriendProfile::kWeibo})
      if (profile.GetPictureState(mask) == CFriendProfile::kRequested) return true;
    return false;
  }
  void Downloading(CFriendProfile* profile) {
    for (const CFriendProfile* known : mDownloading)
      if (known == profile) return;
    mDownloading.push_back(profile);
  }
  // A friend's player that goes (his profile replaced, or he is dropped) is shown nowhere after:
  // the level bar and the profiles module's avatar player take the replacement (null: none).
  void PlayerGoes(const CPlayerProfile* player, const CPlayerProfile* replacement) {
    if (!player) return;
    if (mXPBar && mXPBar->GetProfile() == player) mXPBar->SetProfile(replacement);
    if (player != mAvatarPlayer) return;
    ForgetAvatarPlayer();
    if (!replacement) return;
    if (CProfilesGameModule* profiles = Profiles()) {
      profiles->SetPlayerProfile(AvatarPlayerId(), replacement);
      mAvatarPlayer = replacement;
    }
  }
  void ForgetAvatarPlayer() {
    CProfilesGameModule* profiles = Profiles();
    if (mAvatarPlayer && profiles && profiles->FindPlayerProfile(AvatarPlayerId()) == mAvatarPlayer)
      profiles->UnregisterPlayerProfile(AvatarPlayerId());
    mAvatarPlayer = nullptr;
  }
  static qotNetInt64 AvatarPlayerId() { return qotNetInt64(static_cast<unsigned long long>(kAvatarPlayerId)); }
  static const CPlayerProfile* ActivePlayer(const CFriendProfile* profile) {
    const CUserProfile* online = profile ? profile->GetOnlineProfile() : nullptr;
    return online ? online->GetActivePlayerProfileConst() : nullptr;
  }
  void Destroy(CFriendProfile* profile) {
    PlayerGoes(ActivePlayer(profile), nullptr);
    for (u32 i = 0; i < mDownloading.size(); ++i)
      if (mDownloading[i] == profile) {
        mDownloading.erase(mDownloading.begin() + i);
        break;
      }
    // The providers hold rows of the list: they are refilled by every caller that drops a friend,
    // and the avatar friend goes with him.
    if (mAvatarProvider.GetRow(0) == profile) {
      mAvatarProvider.Clear();
      mShownAvatarId = CS();
      if (mXPBar) mXPBar->SetProfile(nullptr);
    }
    cfg::DestroyObject(0, profile);
  }
  void RemoveWhere(bool (*drop)(const CFriendProfile&, u32), u32 value) {
    u32 kept = 0;
    for (u32 i = 0; i < mFriends.size(); ++i) {
      if (drop(*mFriends[i], value)) Destroy(mFriends[i]);
      else mFriends[kept++] = mFriends[i];
    }
    mFriends.resize(kept);
    Reindex();
  }
  void RefreshProviders() {
    dtl::vector<CFriendProfile*>& rows = mRowsScratch;
    rows.clear();
    const s64 now = CFriendProfile::Now();
    for (CFriendProfile* profile : mFriends)
      if (profile->IsFreshAt(now) && profile->HasNetworkIdAt(now)) rows.push_back(profile);
    mFriendsProvider.SetRows(rows);
    mFloatingProvider.SetRows(rows);
    LogRowsWithTheGame();
    script::Raise("TARVOCK_FRIENDS_DATA_UPDATED");
  }
  // The rows of friends who play, as the list shows them (the name and level of their game's
  // profile, never a network's name or id), when they changed; the first kLoggedRows of them.
  static constexpr u32 kLoggedRows = 10;
  dtl::basic_string<char> mLoggedRows;
  void LogRowsWithTheGame() {
    dtl::basic_string<char> line;
    u32 shown = 0, playing = 0;
    for (CFriendProfile* profile : mRowsScratch) {
      if (!HasGame(profile)) continue;
      ++playing;
      if (shown == kLoggedRows) continue;
      ++shown;
      char level[16];
      std::snprintf(level, sizeof level, "%u", unsigned(profile->GetLevel()));
      const char* name = profile->GetPlayerName();
      line.append(" [");
      line.append(name ? name : "");
      line.append(" level ");
      line.append(level);
      line.append("]");
    }
    if (line == mLoggedRows) return;
    mLoggedRows = line;
    std::printf("friends module: \"FriendsProvider\": %u of %d rows with the game:%s\n", playing,
                mFriendsProvider.GetCount(), line.c_str());
    std::fflush(stdout);
  }
  // The network's list as the community has it, cut to the bound.
  void CopyList(s32 type, social::queue::TTextPairs& out) const {
    out.clear();
    if (mSocial) mSocial->GetFriends(type, out);
    if (out.size() > kMaxFriendsPerNetwork) out.resize(kMaxFriendsPerNetwork);
  }
  void ListLoaded(s32 type) {
    if (!mSocial) return;
    social::queue::TTextPairs pairs;
    CopyList(type, pairs);
    mSocial->MarkChanged();
    SetStatus(type, kDownloaded);
    // Each id once, at its first place in the list; the indexes are built again once at the end.
    dtl::vector<CS> ids;
    ids.reserve(pairs.size());
    dtl::vector<CFriendIndex::TEntry> entries;
    entries.reserve(pairs.size());
    for (u32 i = 0; i < pairs.size(); ++i) {
      ids.push_back(CS(pairs[i].second.c_str()));
      const CS& id = ids.back();
      if (!id.IsEmpty() && std::strlen(id.c_str()) <= CFriendProfile::kMaxIdLength) entries.push_back({id.c_str(), i, nullptr});
    }
    CFriendIndex first;
    first.Build(entries);
    bool added = false;
    for (u32 i = 0; i < ids.size(); ++i) {
      if (first.OrderOf(ids[i]) != s64(i)) continue;
      CFriendProfile* profile = FindByNetworkId(type, ids[i]);
      if (!profile) profile = NewFriend();
      if (!profile) continue;
      profile->SetNetworkId(type, ids[i]);
      added = true;
    }
    if (added) mListChangeTime = u32(sal::GetTimeMs());
    Reindex();
    RefreshProviders();
    // Counts only: a friend's name or id stays out of the log.
    std::printf("friends module: %s list loaded: %u friends taken, %u friends in all, %d listed with the game\n",
                type == TOKEN_TYPE_FACEBOOK ? "Facebook" : "Game Center", u32(entries.size()), u32(mFriends.size()),
                mFriendsProvider.GetCount());
    std::fflush(stdout);
    UpdateScreenState();
    script::Raise("ReLoadFriends_OnFriendsStates");
  }
  void FacebookFriends() { ListLoaded(TOKEN_TYPE_FACEBOOK); }
  void GameCenterFriends() { ListLoaded(TOKEN_TYPE_GAME_CENTER); }

  // ---- the friends screen's state ----
  void CheckSocialFriendsStatus() {
    if (!mSocial) {
      script::Raise("FRIENDS_NO_SOCIAL_NETWORKS");
      return;
    }
    u32 supported = 0, loggedIn = 0;
    for (s32 type = 0; type <= 6; ++type) {
      if (!IsTokenTypeSupported(type)) continue;
      ++supported;
      if (type >= TOKEN_TYPE_GAME_CENTER && type <= TOKEN_TYPE_WEIBO && mSocial->IsLoggedIn(type)) ++loggedIn;
    }
    bool friends = !mFriendTokens.empty();
    for (const CFriendProfile* profile : mFriends) friends = friends || profile->HasFlag(CFriendProfile::kOnlineProfile);
    if (friends && supported > 0 && loggedIn == supported) script::Raise("FRIENDS_WITH_FRIENDS");
    else if (friends && loggedIn > 0) script::Raise("FRIENDS_WITH_FRIENDS_HALF_CONNECTED");
    else script::Raise("FRIENDS_NO_SOCIAL_NETWORKS");
  }
  void CheckSocialFriendsStatusWhenPopup() {
    if (!mPopUp.IsEmpty()) CheckSocialFriendsStatus();
  }
  void UpdateScreenState() {
    CGameStates* states = script::States();
    if (!states) return;
    const NS state = states->GetCurrentState();
    if (state == NS("Friends_half_connected") || state == NS("Friends_full_connected") ||
        state == NS("Friends_no_logged") || state == NS("Friends_logged_no_friends"))
      CheckSocialFriendsStatus();
    else if (state == NS("Multiplayer_SelectMode"))
      CheckSocialFriendsStatusWhenPopup();
  }

  // ---- logouts ----
  static bool OnlyFlags(const CFriendProfile& profile, u32 flags) { return profile.HasExactFlags(flags); }
  void GameCenterLogout() {
    if (!mSocial) return;
    mSocial->MarkChanged();
    SetStatus(TOKEN_TYPE_GAME_CENTER, kNoData);
    RemoveWhere(&OnlyFlags, CFriendProfile::kGameCenter);
    mListChangeTime = u32(sal::GetTimeMs());
    RefreshProviders();
    UpdateScreenState();
  }
  void SocialLogout(s32 type) {
    if (!mSocial || type < 1 || type > 3) return;
    SetStatus(type, kNoData);
    if (type != TOKEN_TYPE_WEIBO) {
      RemoveWhere(&OnlyFlags, CFriendProfile::FlagOf(type));
      mListChangeTime = u32(sal::GetTimeMs());
      RefreshProviders();
    }
    UpdateScreenState();
  }

  // ---- the online profile ----
  void AddOnlineFriends() {
    CProfilesGameModule* profiles = Profiles();
    CChannel* application = script::Channel("Application");
    if (!mSocial || !ProfilesReady() || !application) {
      script::Raise("TARVOCK_AddOnlineFriends_FAILED");
      return;
    }
    const CUserProfile* user = profiles->GetUserProfile();
    const CS name = profiles->GetOnlineUserId();
    social::queue::TTextPairs lists[3];
    bool sent[3] = {false, false, false};
    for (s32 type = TOKEN_TYPE_GAME_CENTER; type <= TOKEN_TYPE_WEIBO; ++type) {
      const s32 i = type - 1;
      if (Status(type) <= kDownloading || mAddRequest[i] != -1) continue;
      SetStatus(type, kAdding);
      CopyList(type, lists[i]);
      const CS own = user ? user->GetToken(type) : CS();
      dtl::svector<CS> ids;
      for (const auto& pair : lists[i]) {
        const CS id(pair.second.c_str());
        if (id.IsEmpty() || id == own || std::strlen(id.c_str()) > CFriendProfile::kMaxIdLength) continue;
        ids.push_back(id);
      }
      TMsgAddFriendsOnlineProfileRequest request;
      request.mProfileId = name;
      request.mTokenType = type;
      request.mTokens = &ids;
      request.mRequestId = mAddRequest[i] = NewRequestId();
      sent[i] = true;
      application->SendMessage(request);
    }
    // A friend none of the lists just read holds goes. The lists' ids are interned once and searched.
    dtl::vector<CS> held[3];
    CFriendIndex listed[3];
    for (s32 i = 0; i < 3; ++i) {
      held[i].reserve(lists[i].size());
      dtl::vector<CFriendIndex::TEntry> entries;
      entries.reserve(lists[i].size());
      for (const auto& pair : lists[i]) {
        held[i].push_back(CS(pair.second.c_str()));
        if (!held[i].back().IsEmpty()) entries.push_back({held[i].back().c_str(), 0, nullptr});
      }
      listed[i].Build(entries);
    }
    u32 kept = 0;
    for (u32 f = 0; f < mFriends.size(); ++f) {
      CFriendProfile* profile = mFriends[f];
      bool found = false;
      for (s32 type = TOKEN_TYPE_GAME_CENTER; type <= TOKEN_TYPE_WEIBO && !found; ++type) {
        const CS id = profile->GetNetworkId(type);
        found = !id.IsEmpty() && listed[type - 1].Contains(id);
      }
      if (found) mFriends[kept++] = profile;
      else Destroy(profile);
    }
    mFriends.resize(kept);
    Reindex();
    RefreshProviders();
    if (!sent[0] && !sent[1]) {
      script::Raise("TARVOCK_AddOnlineFriends_FAILED");
      return;
    }
    mProfileRequest = -1;
    script::Raise("TARVOCK_AddOnlineFriends_SUCCESS");
  }
  void OnAddFriendsResponse(const TMsgAddFriendsOnlineProfileResponse* msg) {
    for (s32 i = 0; i < 3; ++i) {
      if (mAddRequest[i] == -1 || mAddRequest[i] != msg->mRequestId) continue;
      SetStatus(i + 1, msg->mResult == 0 ? kAdded : kAddFailed);
      mAddRequest[i] = -1;
    }
  }
  void OnGetFriendsResponse(const TMsgGetFriendsOnlineProfileResponse* msg) {
    if (mProfileRequest == -1 || msg->mRequestId != mProfileRequest) return;
    mProfileRequest = -1;
    mFriendTokens.clear();
    const bool ok = msg->mResult == 0;
    for (s32 type = TOKEN_TYPE_GAME_CENTER; type <= TOKEN_TYPE_WEIBO; ++type)
      if (Status(type) == kRetrieving) SetStatus(type, ok ? kRetrieved : kRetrieveFailed);
    CGameStates* states = script::States();
    if (ok && msg->mTokens) {
      // The stored ids are the service's: as many as a network may hold, each within the id bound.
      for (const auto& entry : *msg->mTokens) {
        dtl::vector<CS>& ids = mFriendTokens[entry.first];
        for (const CS& id : entry.second) {
          if (ids.size() >= kMaxFriendsPerNetwork) break;
          if (!id.IsEmpty() && std::strlen(id.c_str()) <= CFriendProfile::kMaxIdLength) ids.push_back(id);
        }
      }
    }
    if (states) states->QueueAction(NS(ok ? "TARVOCK_GetOnlineFriends_SUCCESS" : "TARVOCK_GetOnlineFriends_FAILED"), 0);
  }
  void RefreshFriendProfiles() {
    CFriendIndex pending;
    dtl::vector<CFriendIndex::TEntry> entries;
    entries.reserve(mPendingIds.size() - mPendingHead);
    for (u32 i = mPendingHead; i < mPendingIds.size(); ++i) entries.push_back({mPendingIds[i].c_str(), 0, nullptr});
    pending.Build(entries);
    for (const auto& entry : mFriendTokens)
      for (const CS& id : entry.second) {
        if (id.IsEmpty() || pending.Contains(id)) continue;
        mPendingIds.push_back(id);
        pending.Add(id, nullptr, 0);
      }
  }
  void OnGetOnlineProfileResponse(const TMsgGetOnlineProfileResponse* msg) {
    if (mProfileRequest == -1 || msg->mRequestId != mProfileRequest) return;
    mProfileRequest = -1;
    auto* response = const_cast<TMsgGetOnlineProfileResponse*>(msg);
    const s32 count = msg->mCount < 0 ? 0 : msg->mCount > s32(kOnlineProfileIds) ? s32(kOnlineProfileIds) : msg->mCount;
    if (msg->mResult != 0) {
      RefreshProviders();
      return;
    }
    bool merged = false;
    for (s32 i = 0; i < count; ++i) {
      // The response's profile is the handler's: the friend keeps it as his own copy.
      if (Merge(msg->mIds[i], response->mProfiles[i])) merged = true;
      else if (response->mProfiles[i]) cfg::DestroyObject(0, response->mProfiles[i]);
      response->mProfiles[i] = nullptr;
    }
    // The lists are rebuilt once for the answer's friends.
    if (merged) RefreshProviders();
  }
  // Whether the friend took the profile.
  bool Merge(const CS& userId, CUserProfile* online) {
    if (userId.IsEmpty() || !online || std::strlen(userId.c_str()) > CFriendProfile::kMaxIdLength) return false;
    CFriendProfile* candidate = nullptr;
    CFriendProfile* duplicate = nullptr;
    const CS facebook = online->GetToken(TOKEN_TYPE_FACEBOOK);
    if (!facebook.IsEmpty()) candidate = FindByNetworkId(TOKEN_TYPE_FACEBOOK, facebook);
    const CS weibo = online->GetToken(TOKEN_TYPE_WEIBO);
    if (!weibo.IsEmpty()) candidate = FindByNetworkId(TOKEN_TYPE_WEIBO, weibo);
    const CS gameCenter = online->GetToken(TOKEN_TYPE_GAME_CENTER);
    if (!gameCenter.IsEmpty())
      if (CFriendProfile* byGameCenter = FindByNetworkId(TOKEN_TYPE_GAME_CENTER, gameCenter)) {
        if (!candidate || candidate == byGameCenter) candidate = byGameCenter;
        else duplicate = byGameCenter;
      }
    if (!candidate) candidate = FindByUserId(userId);
    if (!candidate) candidate = NewFriend();
    if (!candidate) return false;
    // A friend known under another user id is found under the new one only.
    const bool renamed = !candidate->GetUserId().IsEmpty() && candidate->GetUserId() != userId;
    const CPlayerProfile* previous = ActivePlayer(candidate);
    candidate->TakeOnlineProfile(userId, online);
    PlayerGoes(previous, online->GetActivePlayerProfileConst());
    if (mXPBar) mXPBar->SetProfile(online->GetActivePlayerProfileConst());
    if (renamed) Reindex();
    else mByUser.Add(userId, candidate, mNextOrder++);
    if (duplicate) {
      u32 kept = 0;
      for (u32 f = 0; f < mFriends.size(); ++f)
        if (mFriends[f] != duplicate) mFriends[kept++] = mFriends[f];
      mFriends.resize(kept);
      Unindex(duplicate);
      Destroy(duplicate);
    }
    mListChangeTime = u32(sal::GetTimeMs());
    return true;
  }
  void OnQueryFriendProfile(const TMsgQueryFriendProfile* msg) {
    auto* query = const_cast<TMsgQueryFriendProfile*>(msg);
    query->mAnswer = msg->mUserId.IsEmpty() ? nullptr : FindByUserId(msg->mUserId);
  }
  void OnAppFocusChanged(const TMsgOnAppFocusChanged* msg) { (void)msg; }

  // ---- per frame ----
  void Update(u32 ms) {
    CChannel* application = script::Channel("Application");
    if (ProfilesReady() && application) {
      if (mProfileRequest == -1 && mPendingHead < mPendingIds.size()) {
        TMsgGetOnlineProfileRequest request;
        request.mRequestId = mProfileRequest = NewRequestId();
        request.mKind = 1;
        u32 n = 0;
        while (n < kOnlineProfileIds && mPendingHead + n < mPendingIds.size()) {
          request.mIds[n] = mPendingIds[mPendingHead + n];
          ++n;
        }
        // From the front; the ids move down once per fifty requests, not at each.
        mPendingHead += n;
        if (mPendingHead >= mPendingIds.size()) {
          mPendingIds.clear();
          mPendingHead = 0;
        } else if (mPendingHead >= 250) {
          mPendingIds.erase(mPendingIds.begin(), mPendingIds.begin() + mPendingHead);
          mPendingHead = 0;
        }
        request.mCount = s32(n);
        application->SendMessage(request);
      }
      const bool outstanding =
          mProfileRequest != -1 || mAddRequest[0] != -1 || mAddRequest[1] != -1 || mAddRequest[2] != -1;
      bool added = false;
      for (s32 status : mStatus) added = added || status == kAdded;
      if (!outstanding && added) {
        for (s32 type = TOKEN_TYPE_GAME_CENTER; type <= TOKEN_TYPE_WEIBO; ++type)
          if (Status(type) == kAdded) SetStatus(type, kRetrieving);
        TMsgGetFriendsOnlineProfileRequest request;
        request.mProfileId = Profiles()->GetOnlineUserId();
        request.mRequestId = mProfileRequest = NewRequestId();
        application->SendMessage(request);
      }
    }
    if (mSocial)
      for (s32 type : {TOKEN_TYPE_FACEBOOK, TOKEN_TYPE_GAME_CENTER, TOKEN_TYPE_WEIBO})
        if (Status(type) == kNoData && mSocial->IsLoggedIn(type)) {
          SetStatus(type, kDownloading);
          mSocial->RequestFriends(type);
        }
    // Only a requested picture moves: the friends with one in flight are the ones the pass asked.
    u32 waiting = 0;
    for (CFriendProfile* profile : mDownloading) {
      profile->UpdatePictures(ms);
      if (IsDownloading(*profile)) mDownloading[waiting++] = profile;
    }
    mDownloading.resize(waiting);
    PicturePass(ms);
    mFloatingProvider.Tick(ms);
  }
  void PicturePass(u32 ms) {
    static constexpr u32 kOrder[] = {CFriendProfile::kFacebook, CFriendProfile::kGameCenter, CFriendProfile::kWeibo};
    if (mPicturePhase == 0) {
      for (u32 f = 0; f < mFriends.size() && mPicturePhase == 0; ++f) {
        CFriendProfile* profile = mFriends[f];
        if (!profile->HasFlag(CFriendProfile::kOnlineProfile)) continue;
        for (u32 mask : kOrder) {
          if (mPicturePhase != 0 || profile->GetPictureState(mask) != CFriendProfile::kNotCached) continue;
          profile->RequestPicture(mask);
          if (profile->GetPictureState(mask) == CFriendProfile::kRequested) Downloading(profile);
          if (profile->GetPictureState(mask) != CFriendProfile::kAvailable) mPicturePhase = 1;
        }
      }
    } else if (mPicturePhase == 1) {
      if (mDownloading.empty()) {
        RefreshProviders();
        mPicturePhase = 2;
      }
    } else {
      mPicturePassTime += ms;
      if (mPicturePassTime >= kPicturePauseMs) {
        mPicturePhase = 0;
        mPicturePassTime = 0;
      }
    }
  }

  // ---- the screen actions ----
  CFriendProfileProvider* ProviderNamed(const NS& name) {
    if (name == NS("FriendsProvider")) return &mFriendsProvider;
    if (name == NS("FloatingFriendsProvider")) return &mFloatingProvider;
    if (name == NS("AvatarFriendProvider")) return &mAvatarProvider;
    return nullptr;
  }
  void FriendSelected(const CPropTable& arguments) {
    CFriendProfileProvider* provider = ProviderNamed(GetPropHashString(NS("provider"), arguments, NS()));
    if (!provider) return;
    const NS action = GetPropHashString(NS("action"), arguments, NS());
    if (action == NS("reset")) {
      provider->ClearHighlighted();
      mDoorPhase = kDoorsClosed;
      if (provider == &mAvatarProvider) {
        mShownAvatarId = CS();
        if (mXPBar) mXPBar->SetProfile(nullptr);
      }
    } else if (action == NS("set")) {
      provider->SetHighlighted();
    } else if (action == NS("avatar_update_request")) {
      AvatarUpdate(provider->GetHighlightedProfile());
    } else if (action == NS("is_avatar_outdated")) {
      if (mAvatarOutdated) script::Raise("AVATAR_OUTDATED");
    }
  }
  void AvatarUpdate(CFriendProfile* target) {
    if (!target) return;
    const bool differs = target->GetToken(TOKEN_TYPE_USER_ID) != mShownAvatarId;
    if (mDoorPhase == kDoorsOpening) {
      if (differs) mAvatarOutdated = true;
    } else if (mDoorPhase == kDoorsOpen) {
      if (differs) {
        guiAPI::Get().SendAction(NS("close_doors"));
        mDoorPhase = kDoorsClosing;
      }
    } else if (mDoorPhase == kDoorsClosed) {
      mAvatarOutdated = false;
      if (!differs) return;
      const CUserProfile* online = target->HasFlag(CFriendProfile::kOnlineProfile) ? target->GetOnlineProfile() : nullptr;
      const CPlayerProfile* player = online ? online->GetActivePlayerProfileConst() : nullptr;
      CProfilesGameModule* profiles = Profiles();
      if (!player || !profiles) {
        mShownAvatarId = CS();
        return;
      }
      profiles->SetPlayerProfile(AvatarPlayerId(), player);
      mAvatarPlayer = player;
      mShownAvatarId = target->GetToken(TOKEN_TYPE_USER_ID);
      if (mXPBar) mXPBar->SetProfile(player);
      mAvatarProvider.Clear();
      mAvatarProvider.Add(target);
      script::Raise("UPDATE_AVATAR");
      guiAPI::Get().SendAction(NS("open_doors"));
      mDoorPhase = kDoorsOpening;
    }
  }
  void DoorAnimation(const CPropTable& arguments) {
    if (GetPropHashString(NS("action"), arguments, NS()) != NS("set_state")) return;
    const NS state = GetPropHashString(NS("state"), arguments, NS());
    if (state == NS("open")) mDoorPhase = kDoorsOpen;
    else if (state == NS("closed")) mDoorPhase = kDoorsClosed;
    else if (state == NS("opening")) mDoorPhase = kDoorsOpening;
    else if (state == NS("closing")) mDoorPhase = kDoorsClosing;
  }
  static bool HasGame(const CFriendProfile* profile) {
    return profile && profile->HasFlag(CFriendProfile::kOnlineProfile) && profile->GetOnlineProfile();
  }
  void FriendInvited(const CPropTable& arguments) {
    const NS provider = GetPropHashString(NS("provider"), arguments, NS());
    if (provider == NS("FriendsProvider")) {
      CFriendProfile* profile = mFriendsProvider.GetSelectedProfile();
      if (HasGame(profile)) mPendingInvitationId = profile->GetToken(TOKEN_TYPE_USER_ID);
      return;
    }
    if (provider != NS("FloatingFriendsProvider")) return;
    CFriendProfile* profile = mFloatingProvider.GetSelectedProfile();
    CChannel* application = script::Channel("Application");
    if (!HasGame(profile) || !application) return;
    const CS userId = profile->GetToken(TOKEN_TYPE_USER_ID);
    TMsgQueryPlayerInLocalSquad query;
    query.mNetId = qotNetInt64(-1ll);
    query.mUserId = userId;
    application->SendMessage(query);
    if (query.mInSquad) {
      script::Raise("TARVOCK_FRIEND_ALREADY_IN_PARTY");
      return;
    }
    const CUserProfile* online = profile->GetOnlineProfile();
    const NS source = GetPropHashString(NS("source"), arguments, NS());
    for (u32 i = 0; i < online->GetPushTokenCount(); ++i) {
      const CS token = online->GetPushToken(i);
      if (!IsUsablePushToken(token)) continue;
      TMsgSendInvitation invitation;
      invitation.mUserId = userId;
      invitation.mToken = token;
      invitation.mPlace = source;
      application->SendMessage(invitation);
    }
    // The cool-down is the selected row's.
    mFloatingProvider.SetCurrentItem(mFloatingProvider.GetHighlightObject());
    mFloatingProvider.StartInviteCooldown();
    application->SendMessage(TMsgNotifyFriendInvited{userId});
    script::Raise("TARVOCK_FRIEND_INVITED_OK");
  }
  void SelectPendingInvitation(const CPropTable& arguments) {
    if (mPendingInvitationId.IsEmpty()) {
      const NS action = GetPropHashString(NS("IfNotPending"), arguments, NS());
      if (!action.IsEmpty()) script::Raise(action);
      return;
    }
    for (s32 row = 0; row < mFloatingProvider.GetCount(); ++row) {
      CFriendProfile* profile = mFloatingProvider.GetRow(u32(row));
      if (!profile || profile->GetToken(TOKEN_TYPE_USER_ID) != mPendingInvitationId) continue;
      mPendingInvitationId = CS();
      mFloatingProvider.SetHighlightObject(row);
      const NS action = GetPropHashString(NS("IfPending"), arguments, NS());
      if (!action.IsEmpty()) script::Raise(action);
      return;
    }
  }
  void ChangeMPPopUp(const CPropTable& arguments) {
    if (!mPopUp.IsEmpty() && mPopUp == resFileId(kInvitePopUp)) return;
    CloseMPPopUp();
    resFileId file = GetPropFileId(NS("file"), arguments, resFileId());
    if (file.IsEmpty()) {
      const char* path = GetPropString(NS("file"), arguments, "");
      if (path && path[0]) file = resFileId(path);
    }
    if (file.IsEmpty()) return;
    mPopUp = file;
    guiAPI::Get().OpenPopup(file.GetFileId());
  }
  void CloseMPPopUp() {
    if (mPopUp.IsEmpty()) return;
    guiAPI::Get().ClosePopup(mPopUp.GetFileId());
    mPopUp = resFileId();
  }
  void IsShowingMPPopUpScript() { script::Raise(mPopUp.IsEmpty() ? "TARVOCK_IsShowingMPPopUp_NO" : "TARVOCK_IsShowingMPPopUp_YES"); }
  void FriendSpammed(const CPropTable& arguments) {
    if (GetPropHashString(NS("provider"), arguments, NS()) != NS("FriendsProvider") || !mCommunity) return;
    const CFriendProfile* profile = mFriendsProvider.GetSelectedProfile();
    if (!profile) return;
    if (profile->HasExactFlags(CFriendProfile::kFacebook)) {
      CGameParams* params = CGameParams::Get();
      const char* appUrl = params ? params->GetString(NS("FACEBOOK_APP_URL_BITLYED"), "") : "";
      const char* storeUrl = params ? params->GetString(NS("FACEBOOK_STORE_URL"), "") : "";
      // The translations share no buffer: each is kept before the next is asked.
      const dtl::basic_string<char> description(TranslateGameText("ID_SPAM_FACEBOOK_DESCRIPTION"));
      const dtl::basic_string<char> message(TranslateGameText("ID_SPAM_FACEBOOK_MESSAGE"));
      const dtl::basic_string<char> title(TranslateGameText("ID_SPAM_FACEBOOK_TITLE"));
      const social::queue::TTextPair link(social::queue::TText("The Quillbrawler"), social::queue::TText(appUrl ? appUrl : ""));
      mCommunity->PostToFacebook(description.c_str(), message.c_str(), title.c_str(), storeUrl ? storeUrl : "",
                                 storeUrl ? storeUrl : "", profile->GetNetworkId(TOKEN_TYPE_FACEBOOK).c_str(), &link,
                                 nullptr);
    } else if (profile->HasExactFlags(CFriendProfile::kGameCenter)) {
      const dtl::basic_string<char> subject(TranslateGameText("ID_SPAM_MAIL_SUBJECT"));
      const dtl::basic_string<char> body(TranslateGameText("ID_SPAM_MAIL_BODY"));
      mCommunity->QueueMail(subject.c_str(), body.c_str(), "", "", "", "");
    }
  }
};

const CFriendsGameModule::TData::TScriptFunction CFriendsGameModule::TData::kScriptFunctions[15] = {
    {"FacebookFriends", &TData::FacebookFriends, nullptr},
    {"GameCenterFriends", &TData::GameCenterFriends, nullptr},
    {"TARVOCK_FriendSelected", nullptr, &TData::FriendSelected},
    {"TARVOCK_DoorAnimation", nullptr, &TData::DoorAnimation},
    {"TARVOCK_CheckSocialFriendsStatus", &TData::CheckSocialFriendsStatus, nullptr},
    {"TARVOCK_CheckSocialFriendsStatus_WhenPopup", &TData::CheckSocialFriendsStatusWhenPopup, nullptr},
    {"TARVOCK_FriendInvited", nullptr, &TData::FriendInvited},
    {"TARVOCK_ChangeMPPopUp", nullptr, &TData::ChangeMPPopUp},
    {"TARVOCK_CloseMPPopUp", &TData::CloseMPPopUp, nullptr},
    {"TARVOCK_IsShowingMPPopUp", &TData::IsShowingMPPopUpScript, nullptr},
    {"TARVOCK_GC_Logout", &TData::GameCenterLogout, nullptr},
    {"TARVOCK_SelectPendingInvitation", nullptr, &TData::SelectPendingInvitation},
    {"TARVOCK_FriendSpammed", nullptr, &TData::FriendSpammed},
    {"TARVOCK_RefreshFriendProfiles", &TData::RefreshFriendProfiles, nullptr},
    {"TARVOCK_AddOnlineFriends", &TData::AddOnlineFriends, nullptr},
};

CFriendsGameModule::CFriendsGameModule() {
  mData = cfg::CreateObject<TData>(0);
  if (mData)
    if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mData);
}

CFriendsGameModule::~CFriendsGameModule() {
  if (!mData) return;
  if (mData->mRegistered) End();
  gui::CGameDataManager* manager = mData->mManager;
  if (manager && GetGameDataManager() == manager) manager->UnregisterProvider(mData);
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

int CFriendsGameModule::Init() {
  if (!mData) return 0;
  TData& d = *mData;
  if (CChannel* application = script::Channel("Application")) {
    application->RegisterCallback<TMsgOnAppFocusChanged>(&d, &TData::OnAppFocusChanged);
    application->RegisterCallback<TMsgAddFriendsOnlineProfileResponse>(&d, &TData::OnAddFriendsResponse);
    application->RegisterCallback<TMsgGetFriendsOnlineProfileResponse>(&d, &TData::OnGetFriendsResponse);
    application->RegisterCallback<TMsgGetOnlineProfileResponse>(&d, &TData::OnGetOnlineProfileResponse);
    application->RegisterCallback<TMsgQueryFriendProfile>(&d, &TData::OnQueryFriendProfile);
  }
  if (CGameStates* states = script::States())
    for (const TData::TScriptFunction& f : TData::kScriptFunctions)
      states->RegisterTrigger(NS(f.mName), f.mPlain ? gut::TTriggerCallback(gut::TTriggerCallback::TPlain(&d, f.mPlain))
                                                    : gut::TTriggerCallback(gut::TTriggerCallback::TWithTable(&d, f.mWithTable)));
  gui::IInformationProvider::Register(NS("FriendsProvider"), &d.mFriendsProvider);
  gui::IInformationProvider::Register(NS("FloatingFriendsProvider"), &d.mFloatingProvider);
  gui::IInformationProvider::Register(NS("AvatarFriendProvider"), &d.mAvatarProvider);
  d.mCommunity = script::FindPresent<CCommunityManagerModule>();
  d.mCommunitySource.mCommunity = d.mCommunity;
  d.mSocial = d.mOwnSource ? d.mOwnSource : d.mCommunity ? &d.mCommunitySource : nullptr;
  d.mDoorPhase = kDoorsClosed;
  d.mAvatarOutdated = false;
  d.mShownAvatarId = CS();
  d.mFriendTokens.clear();
  d.mRegistered = true;
  std::printf("friends module: started %s; lists: Facebook \"%s\", Game Center \"%s\", Weibo \"%s\"\n",
              d.mCommunity ? "with the community manager" : "without a community manager",
              GetListStatusText(d.mStatus[1]), GetListStatusText(d.mStatus[0]), GetListStatusText(d.mStatus[2]));
  std::fflush(stdout);
  return 1;
}

void CFriendsGameModule::End() {
  if (!mData) return;
  TData& d = *mData;
  gui::IInformationProvider::Unregister(&d.mFriendsProvider);
  gui::IInformationProvider::Unregister(&d.mFloatingProvider);
  gui::IInformationProvider::Unregister(&d.mAvatarProvider);
  if (CGameStates* states = script::States())
    for (const TData::TScriptFunction& f : TData::kScriptFunctions) states->UnregisterTrigger(NS(f.mName));
  if (CChannel* application = script::Channel("Application")) application->RemoveAllCallbacks(&d);
  // The friends' players are not the profiles module's to keep.
  d.ForgetAvatarPlayer();
  d.mRegistered = false;
}

void CFriendsGameModule::Update(u32 ms) {
  if (mData) mData->Update(ms);
}

void CFriendsGameModule::OnSocialLogout(s32 tokenType) {
  if (mData) mData->SocialLogout(tokenType);
}

void CFriendsGameModule::SetSocialSource(ISocialSource* source) {
  if (!mData) return;
  mData->mOwnSource = source;
  mData->mSocial = source ? source : mData->mCommunity ? &mData->mCommunitySource : nullptr;
}

bool CFriendsGameModule::IsShowingMPPopUp() const { return mData && !mData->mPopUp.IsEmpty(); }

void CFriendsGameModule::CloseMPPopUp() {
  if (mData) mData->CloseMPPopUp();
}

u32 CFriendsGameModule::GetFriendCount() const { return mData ? mData->mFriends.size() : 0; }
CFriendProfile* CFriendsGameModule::GetFriend(u32 index) const {
  return mData && index < mData->mFriends.size() ? mData->mFriends[index] : nullptr;
}
s32 CFriendsGameModule::GetListStatus(s32 tokenType) const {
  return mData && tokenType >= 1 && tokenType <= 3 ? mData->mStatus[tokenType - 1] : kNoData;
}
const char* CFriendsGameModule::GetListStatusText(s32 status) {
  return status >= 0 && status <= kRetrieveFailed ? kStatusTexts[status] : "";
}
CFriendProfileProvider& CFriendsGameModule::GetFriendsProvider() { return mData->mFriendsProvider; }
CFriendProfileProvider& CFriendsGameModule::GetFloatingFriendsProvider() { return mData->mFloatingProvider; }
CFriendProfileProvider& CFriendsGameModule::GetAvatarFriendProvider() { return mData->mAvatarProvider; }
s32 CFriendsGameModule::GetDoorPhase() const { return mData ? mData->mDoorPhase : kDoorsClosed; }
const qot::HashStringCS& CFriendsGameModule::GetShownAvatarId() const { return mData->mShownAvatarId; }
const qot::HashStringCS& CFriendsGameModule::GetPendingInvitationId() const { return mData->mPendingInvitationId; }
u32 CFriendsGameModule::GetPendingProfileIdCount() const {
  return mData ? mData->mPendingIds.size() - mData->mPendingHead : 0;
}
s32 CFriendsGameModule::GetProfileRequestId() const { return mData ? mData->mProfileRequest : -1; }

}  // namespace qoz::game

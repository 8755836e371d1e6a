#include "App/CFriendsGameModule.h"

#include <cstring>

#include "App/AppMessages.h"
#include "App/CFriendProfileProvider.h"
#include "App/CPlayerProgressionModule.h"
#include "App/CProfilesGameModule.h"
#include "App/FriendProfile.h"
#include "App/InvitationMessages.h"
#include "App/MetricsMessages.h"
#include "App/OnlineProfileMessages.h"
#include "App/ScriptFunctionSupport.h"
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

}  // namespace

struct CFriendsGameModule::TData final : gui::IGameDataProvider, CWeakRefTarget {
  using TTrigger = void (TData::*)();
  using TTriggerWithTable = void (TData::*)(const CPropTable&);
  struct TScriptFunction {
    const char* mName;
    TTrigger mPlain;
    TTriggerWithTable mWithTable;
  };
  static const TScriptFunction kScriptFunctions[15];

  u32 mChangeTime = 1;
  dtl::vector<CFriendProfile*> mFriends;
  TFriendTokens mFriendTokens;
  dtl::vector<CS> mPendingIds;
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
  resFileId mPopUp;
  CS mPendingInvitationId;
  // The friends by network id (index 0 Game Center, 1 Facebook, 2 Weibo) and by user id: the first
  // friend of an id in list order, so that a list of thousands fills and merges without walks.
  dtl::map<CS, CFriendProfile*> mByNetwork[3];
  dtl::map<CS, CFriendProfile*> mByUser;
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
    if (type < 1 || type > 3 || id.IsEmpty()) return nullptr;
    const auto found = mByNetwork[type - 1].find(id);
    return found == mByNetwork[type - 1].end() ? nullptr : found->second;
  }
  CFriendProfile* FindByUserId(const CS& id) const {
    if (id.IsEmpty()) return nullptr;
    const auto found = mByUser.find(id);
    return found == mByUser.end() ? nullptr : found->second;
  }
  // A later friend of the same id does not replace the first.
  void Index(CFriendProfile* profile) {
    for (s32 type = 1; type <= 3; ++type) {
      const CS id = profile->GetNetworkId(type);
      if (!id.IsEmpty() && !mByNetwork[type - 1].contains(id)) mByNetwork[type - 1].insert(id, profile);
    }
    const CS& user = profile->GetUserId();
    if (!user.IsEmpty() && !mByUser.contains(user)) mByUser.insert(user, profile);
  }
  void Reindex() {
    for (auto& index : mByNetwork) index.clear();
    mByUser.clear();
    for (CFriendProfile* profile : mFriends) Index(profile);
  }
  CFriendProfile* NewFriend() {
    CFriendProfile* profile = cfg::CreateObject<CFriendProfile>(0, cfg::TMemoryMonitorInfo(), mCommunity);
    if (profile) mFriends.push_back(profile);
    return profile;
  }
  void Destroy(CFriendProfile* profile) {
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
    dtl::vector<CFriendProfile*> rows;
    rows.reserve(mFriends.size());
    const s64 now = CFriendProfile::Now();
    for (CFriendProfile* profile : mFriends)
      if (profile->IsFreshAt(now) && profile->HasNetworkIdAt(now)) rows.push_back(profile);
    mFriendsProvider.SetRows(rows);
    mFloatingProvider.SetRows(rows);
    script::Raise("TARVOCK_FRIENDS_DATA_UPDATED");
  }
  void AddByNetworkId(s32 type, const CS& id) {
    if (id.IsEmpty() || std::strlen(id.c_str()) > CFriendProfile::kMaxIdLength) return;
    CFriendProfile* profile = FindByNetworkId(type, id);
    if (!profile) profile = NewFriend();
    if (!profile) return;
    profile->SetNetworkId(type, id);
    Index(profile);
    mListChangeTime = u32(sal::GetTimeMs());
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
    for (const auto& pair : pairs) AddByNetworkId(type, CS(pair.second.c_str()));
    RefreshProviders();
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
    // A friend none of the lists just read holds goes.
    u32 kept = 0;
    for (u32 f = 0; f < mFriends.size(); ++f) {
      CFriendProfile* profile = mFriends[f];
      bool listed = false;
      for (s32 type = TOKEN_TYPE_GAME_CENTER; type <= TOKEN_TYPE_WEIBO && !listed; ++type) {
        const CS id = profile->GetNetworkId(type);
        if (id.IsEmpty()) continue;
        for (const auto& pair : lists[type - 1])
          if (id == CS(pair.second.c_str())) {
            listed = true;
            break;
          }
      }
      if (listed) mFriends[kept++] = profile;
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
    for (const auto& entry : mFriendTokens)
      for (const CS& id : entry.second) {
        bool pending = false;
        for (const CS& p : mPendingIds) pending = pending || p == id;
        if (!pending) mPendingIds.push_back(id);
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
    candidate->TakeOnlineProfile(userId, online);
    if (mXPBar) mXPBar->SetProfile(online->GetActivePlayerProfileConst());
    if (duplicate) {
      u32 kept = 0;
      for (u32 f = 0; f < mFriends.size(); ++f)
        if (mFriends[f] != duplicate) mFriends[kept++] = mFriends[f];
      mFriends.resize(kept);
      Destroy(duplicate);
      Reindex();
    } else if (renamed) {
      Reindex();
    } else {
      Index(candidate);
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
      if (mProfileRequest == -1 && !mPendingIds.empty()) {
        TMsgGetOnlineProfileRequest request;
        request.mRequestId = mProfileRequest = NewRequestId();
        request.mKind = 1;
        u32 n = 0;
        while (n < kOnlineProfileIds && n < mPendingIds.size()) {
          request.mIds[n] = mPendingIds[n];
          ++n;
        }
        mPendingIds.erase(mPendingIds.begin(), mPendingIds.begin() + n);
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
    for (CFriendProfile* profile : mFriends) profile->UpdatePictures(ms);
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
          if (profile->GetPictureState(mask) != CFriendProfile::kAvailable) mPicturePhase = 1;
        }
      }
    } else if (mPicturePhase == 1) {
      bool waiting = false;
      for (const CFriendProfile* profile : mFriends)
        for (u32 mask : kOrder) waiting = waiting || profile->GetPictureState(mask) == CFriendProfile::kRequested;
      if (!waiting) {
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
      profiles->SetPlayerProfile(qotNetInt64(static_cast<unsigned long long>(kAvatarPlayerId)), player);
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
u32 CFriendsGameModule::GetPendingProfileIdCount() const { return mData ? mData->mPendingIds.size() : 0; }
s32 CFriendsGameModule::GetProfileRequestId() const { return mData ? mData->mProfileRequest : -1; }

}  // namespace qoz::game

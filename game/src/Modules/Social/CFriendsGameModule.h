#pragma once
// "FriendsModule": the game module behind the friends screens. It builds one list of friends from
// the player's Facebook and Game Center friends (Weibo goes the same paths but has no service here:
// never logged in, no friends), stores their ids in the player's online profile, fetches their online
// profiles (five ids a request) and merges a friend's Facebook and Game Center entries by the tokens
// his profile holds, downloads their pictures (one request a pass, a second between passes), and
// feeds the friend lists "FriendsProvider", "FloatingFriendsProvider" and "AvatarFriendProvider", the
// friend's level bar "AvatarFriendXPBarProvider" and the GUI data provider "FriendsModuleProvider".
// Its screen actions highlight a friend and show his avatar behind the doors, invite him to the
// party (each of his push tokens, then a cool-down), open the multiplayer pop-up, and invite a
// friend without the game by a Facebook post or a mail.
//
// "TARVOCK_EnableCommunity" makes it, right after the connection checker. Friend lists, ids and
// online profiles are outside data: at most kMaxFriendsPerNetwork friends a network are taken, ids
// are bounded by the friend profile, and a push token is checked before an invitation uses it.
#include "Social/PriorityQueueRecords.h"
#include "gut/IGameModule.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CFriendProfile;
class CFriendProfileProvider;

class CFriendsGameModule final : public IGameModule {
 public:
  static constexpr const char* kName = "FriendsModule";
  static constexpr const char* kProviderName = "FriendsModuleProvider";
  static constexpr u32 kMaxFriendsPerNetwork = 5000;
  static constexpr u32 kMaxPushTokenLength = 200;
  static constexpr u32 kPicturePauseMs = 1000;
  // The friends-invitation pop-up: while it is the open one, no other replaces it.
  static constexpr const char* kInvitePopUp = "data/gui/ui/popup_friends_invite.ui";

  enum EListStatus : s32 {
    kNoData = 0,
    kDownloading = 1,
    kDownloaded = 2,
    kAdding = 3,
    kAdded = 4,
    kAddFailed = 5,
    kRetrieving = 6,
    kRetrieved = 7,
    kRetrieveFailed = 8,
  };
  enum EDoorPhase : s32 { kDoorsClosed = 0, kDoorsOpen = 1, kDoorsClosing = 2, kDoorsOpening = 3 };

  // What the module asks of the networks' sessions and lists (token types 1 Game Center, 2 Facebook,
  // 3 Weibo). By default the community manager's answers; a tool or test may put its own in place.
  class ISocialSource {
   public:
    virtual ~ISocialSource() = default;
    virtual bool IsLoggedIn(s32 tokenType) = 0;
    virtual void RequestFriends(s32 tokenType) = 0;
    virtual bool IsRequestingFriends(s32 tokenType) = 0;
    // The network's friends as (name, id).
    virtual void GetFriends(s32 tokenType, social::queue::TTextPairs& out) = 0;
    // The social services' state changed (the community manager's change stamp moves).
    virtual void MarkChanged() = 0;
  };

  struct TData;

  // Registers "FriendsModuleProvider" with the GUI's data manager.
  CFriendsGameModule();
  ~CFriendsGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CFriendsGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The player logged out of a network (1 Game Center, 2 Facebook, 3 Weibo): its list loads again at
  // the next login, and the friends known only through it go.
  void OnSocialLogout(s32 tokenType);
  // Null restores the community manager's (the module does not own the source).
  void SetSocialSource(ISocialSource* source);
  bool IsShowingMPPopUp() const;
  void CloseMPPopUp();

  // ---- what the screens and tests read ----
  u32 GetFriendCount() const;
  CFriendProfile* GetFriend(u32 index) const;
  s32 GetListStatus(s32 tokenType) const;
  static const char* GetListStatusText(s32 status);
  CFriendProfileProvider& GetFriendsProvider();
  CFriendProfileProvider& GetFloatingFriendsProvider();
  CFriendProfileProvider& GetAvatarFriendProvider();
  s32 GetDoorPhase() const;
  const qot::HashStringCS& GetShownAvatarId() const;
  const qot::HashStringCS& GetPendingInvitationId() const;
  u32 GetPendingProfileIdCount() const;
  s32 GetProfileRequestId() const;

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game

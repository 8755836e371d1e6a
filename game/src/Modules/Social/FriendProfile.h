#pragma once
// One friend as the friends module knows him: his ids on the social networks (Game Center, Facebook,
// Weibo), each network's picture download, and a private copy of his online profile (the same
// user-profile tree the player's own save holds) with the time it came. The online profile is fresh
// for one day (86,400 s) after it came; a stale one stops answering what needs freshness (his user
// id, name and level) but he still counts as having the game.
//
// A friend's ids and profile come from outside (the networks, the online service): an id longer
// than kMaxIdLength bytes is not taken.
//
// The party and lobby screens ask a friend's profile (found by user id through TMsgQueryFriendProfile
// on "Application") for numbers, his social-network name and pictures by key.
#include "gal/galTexture.h"
#include "qot/strings/HashString.h"

namespace qoz::social {
class CCommunityManagerModule;
}

namespace qoz::game {

class CUserProfile;

class CFriendProfile {
 public:
  // The online profile's bit, and one bit a network: 1 << (token type + 1).
  enum EFlag : u32 { kOnlineProfile = 1u, kGameCenter = 4u, kFacebook = 8u, kWeibo = 16u };
  enum EPictureState : s32 { kNoPicture = 0, kNotCached = 1, kRequested = 2, kAvailable = 3, kFailed = 4 };
  static constexpr s64 kFreshSeconds = 86400;
  static constexpr u32 kPictureWaitMs = 4000;
  static constexpr u32 kMaxIdLength = 256;
  static constexpr u32 kNetworks = 3;

  // The network's flag for token types 1..3; 0 for any other.
  static u32 FlagOf(s32 tokenType) { return tokenType >= 1 && tokenType <= 3 ? 1u << (tokenType + 1) : 0u; }

  explicit CFriendProfile(social::CCommunityManagerModule* community);
  ~CFriendProfile();
  CFriendProfile(const CFriendProfile&) = delete;
  CFriendProfile& operator=(const CFriendProfile&) = delete;

  u32 GetFlags() const { return mFlags; }
  bool HasExactFlags(u32 flags) const { return GetFlags() == flags; }
  // Fresh or not.
  bool HasOnlineProfile() const { return (GetFlags() & kOnlineProfile) != 0; }
  // For the online-profile bit the profile must also be fresh.
  bool HasFlag(u32 mask) const;
  bool IsFresh() const { return IsFreshAt(Now()); }
  // A receive time ahead of the clock counts as fresh.
  bool IsFreshAt(s64 now) const { return (mFlags & kOnlineProfile) && now - mReceived < kFreshSeconds + 1; }
  // A network id from a list, or while the profile is fresh at that time, from its tokens.
  bool HasNetworkIdAt(s64 now) const {
    return (mFlags & (kGameCenter | kFacebook | kWeibo)) != 0 || HasProfileNetworkIdAt(now);
  }
  // The user id (type 0) only while the profile is fresh; a network's id when its flag is set, else
  // the fresh online profile's token of that type.
  qot::HashStringCS GetToken(s32 tokenType) const;
  // The stored ids as they are, for finding a friend (no freshness asked).
  const qot::HashStringCS& GetUserId() const;
  qot::HashStringCS GetNetworkId(s32 tokenType) const;
  // Null when none or when the copy failed.
  const CUserProfile* GetOnlineProfile() const;
  // A deep copy of the source (null: none); the flag is set and the receive time is now either way.
  void SetOnlineProfile(const qot::HashStringCS& userId, const CUserProfile* source);
  // The same with a profile that becomes the friend's own (null: none).
  void TakeOnlineProfile(const qot::HashStringCS& userId, CUserProfile* owned);
  // Types 1..3; an empty or over-long id changes nothing.
  void SetNetworkId(s32 tokenType, const qot::HashStringCS& id);
  bool IsCachedPictureFresh(u32 mask) const;
  // Starts the network's download when it is due; whether the entry has a texture.
  bool RequestPicture(u32 mask);
  void UpdatePictures(u32 elapsedMs);
  bool GetPicture(u32 mask, galTexture& out) const;
  s32 GetPictureState(u32 mask) const;
  // The Facebook name, else the Game Center alias; "" otherwise.
  const char* GetNetworkName() const;
  // The fresh online profile's active player's name; "" otherwise.
  const char* GetPlayerName() const;
  // The active player's level of the fresh online profile; 1 without one.
  u32 GetLevel() const;

  // ---- what the party and lobby screens ask ----
  float GetNumber(const qot::HashStringNS& key) const;
  const char* GetSocialName() const { return GetNetworkName(); }
  bool GetPicture(const qot::HashStringNS& key, galTexture& out) const;
  // The local user's own number for a friend-profile key.
  static float GetLocalUserValue(const qot::HashStringNS& key);

  // The clock of freshness (Unix seconds, UTC); null restores the system's. Tests drive it.
  using TClock = s64 (*)();
  static void SetClock(TClock clock);
  static s64 Now();

  struct TData;

 private:
  bool HasProfileNetworkIdAt(s64 now) const;

  TData* mData = nullptr;
  // The flags and the receive time (Unix seconds) beside the handle: the lists ask them of every
  // friend at each refill.
  u32 mFlags = 0;
  s64 mReceived = 0;
};

// Answered while the message is delivered: the profile lives as long as the friends module keeps
// the friend, so a reader asks again rather than keeping it.
struct TMsgQueryFriendProfile {
  qot::HashStringCS mUserId;
  CFriendProfile* mAnswer = nullptr;
};

}  // namespace qoz::game

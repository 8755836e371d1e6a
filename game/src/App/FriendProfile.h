#pragma once
// What the party and lobby screens ask of the friends module about one player: a friend's profile
// (numbers, social-network name and pictures by key) found by user id through TMsgQueryFriendProfile
// on "Application", and the local user's own numbers. The friends module answers both; until it is
// there nobody answers the query and the local user's values are 0.
#include "gal/galTexture.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CFriendProfile {
 public:
  using TLocalUserValue = float (*)(const qot::HashStringNS& key);

  virtual ~CFriendProfile() = default;
  virtual float GetNumber(const qot::HashStringNS& key) const = 0;
  // The empty text when the friend has no social-network name.
  virtual const char* GetSocialName() const = 0;
  // Whether a picture was set.
  virtual bool GetPicture(const qot::HashStringNS& key, galTexture& out) const = 0;

  // The local user's number for a friend-profile key: the installed source's, else 0.
  static float GetLocalUserValue(const qot::HashStringNS& key) { return sLocalUserValue ? sLocalUserValue(key) : 0.0f; }
  // The friends module installs its source and removes it (null) as it ends.
  static void SetLocalUserValueSource(TLocalUserValue source) { sLocalUserValue = source; }

 private:
  static inline TLocalUserValue sLocalUserValue = nullptr;
};

// Answered while the message is delivered: the profile lives as long as the friends module keeps
// the friend, so a reader asks again rather than keeping it.
struct TMsgQueryFriendProfile {
  qot::HashStringCS mUserId;
  CFriendProfile* mAnswer = nullptr;
};

}  // namespace qoz::game

#pragma once
// The player's Game Center friends as the social layer shows them: each friend's display name,
// identifier and picture, the picture a GUI texture. Refilled from the community module's friends
// list when a friends request succeeded; pictures come with the friend's extra information or from
// the photo cache the Game Center bridge fills (a friend without one has his photo downloaded at
// each refresh). Answers by identifier go to the first friend of that identifier.
//
// What the community sends is bounded before use: at most kMaxFriends friends, names cut to
// kMaxText bytes at a character boundary, an identifier longer than that skips its friend, and a
// picture of other than 4 bytes a pixel, larger than kMaxPictureSide a side or with fewer bytes than
// it needs is not taken (the record has no picture).
#include "gal/galTexture.h"
#include "qot/dtl/any.h"
#include "qot/dtl/map.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class comFriendsList;
class resLock;
}

namespace qoz::social {

class CFriends {
 public:
  static constexpr u32 kMaxFriends = 1000;
  static constexpr u32 kMaxText = 256;
  static constexpr u32 kMaxPictureSide = 1024;

  struct TFriend {
    dtl::basic_string<char> mName;
    dtl::basic_string<char> mId;
    u32 mWidth = 0;
    u32 mHeight = 0;
    dtl::vector<u8> mPixels;
    galTexture mTexture;

    ~TFriend();
    // Takes the picture when the record has none: false for no bytes or a record that holds
    // pixels already (so a reloaded photo never replaces a picture).
    bool SetImage(u32 width, u32 height, u32 bytesPerPixel, const u8* pixels);
    // The texture's loader: "User" uploads the record's pixels.
    bool LoadTexture(galTexture texture, const dtl::any& parameter);
  };

  static CFriends* GetInstance();
  static bool Exists();
  static void DestroyInstance();

  CFriends() = default;
  ~CFriends();
  CFriends(const CFriends&) = delete;
  CFriends& operator=(const CFriends&) = delete;

  // Creates the local player's record and reads "FriendsConfiguration" of "data/qzb/<file>" (or of
  // the community document's root).
  void Load(const char* fileName);
  void Load(const resLock& root);
  // From the community module's Game Center friends list.
  void Refresh();
  void RefreshFrom(const comFriendsList& list);
  void RaiseActionWhenFriends() const;
  void SetRequestPending(bool pending);
  bool IsRequestPending() const { return mRequestPending; }
  u32 GetFriendList(dtl::vector<dtl::pair<qot::HashStringCS, qot::HashStringCS>>& out) const;
  const char* GetFriendName(const char* id) const;
  galTexture GetFriendImage(const char* id);
  galTexture GetLocalPlayerImage(const char* id);
  bool ReloadFriendImage(const char* id);
  u32 GetResizeWidth() const { return mResizeWidth; }
  u32 GetResizeHeight() const { return mResizeHeight; }
  const qot::HashStringNS& GetActionWhenFriends() const { return mActionWhenFriends; }

  u32 GetCount() const { return mFriends.size(); }
  TFriend* GetFriend(u32 index) const { return index < mFriends.size() ? mFriends[index] : nullptr; }
  TFriend* GetLocalPlayer() const { return mLocalPlayer; }
  // A photo was written to the cache: views of the friends read them again.
  void OnPhotoCached(const char* id);
  // Moves whenever what the friends show may have changed (the list, a photo).
  u32 GetChangeStamp() const { return mStamp; }

 private:
  void Clear();
  TFriend* Find(const char* id) const;
  // The cached photo given to the record (which takes it only while it has no pixels).
  static bool LoadCachedInto(TFriend& record);
  void Touch();

  dtl::vector<TFriend*> mFriends;
  TFriend* mLocalPlayer = nullptr;
  qot::HashStringNS mActionWhenFriends;
  u32 mResizeWidth = 0;
  u32 mResizeHeight = 0;
  bool mRequestPending = false;
  // Identifier -> index of its first friend, so that every look-up costs a search, not a walk.
  dtl::map<dtl::basic_string<char>, u32> mIndex;
  u32 mStamp = 1;
};

}  // namespace qoz::social

#include "Social/CFriendsProvider.h"

#include "Social/CFriends.h"

namespace qoz::social {

namespace {

CFriends::TFriend* Current(s32 index) {
  return CFriends::Exists() && index >= 0 ? CFriends::GetInstance()->GetFriend(u32(index)) : nullptr;
}

}  // namespace

s32 CFriendsProvider::GetCount() { return CFriends::Exists() ? s32(CFriends::GetInstance()->GetCount()) : 0; }

const char* CFriendsProvider::GetText(const TKey& key) {
  const CFriends::TFriend* record = Current(mCurrent);
  if (key == TKey("name")) return record ? record->mName.c_str() : "";
  if (key == TKey("id")) return record ? record->mId.c_str() : "";
  return key.c_str();
}

s32 CFriendsProvider::GetTexture(const TKey& key, galTexture& out) {
  const CFriends::TFriend* record = Current(mCurrent);
  if (key != TKey("picture") || !record) return 0;
  out = CFriends::GetInstance()->GetFriendImage(record->mId.c_str());
  return out.IsEmpty() ? 0 : 1;
}

u32 CFriendsProvider::GetChangeStamp() const {
  const u32 friends = CFriends::Exists() ? CFriends::GetInstance()->GetChangeStamp() : 0;
  return friends > mStamp ? friends : mStamp;
}

}  // namespace qoz::social

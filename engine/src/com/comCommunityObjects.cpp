#include "com/comCommunityObjects.h"

namespace qoz {

const dtl::vector<comAchievement>* comAchievementMgr::GetAchievements() const {
  return mObject ? mObject->GetAchievements() : nullptr;
}
dtl::listener_list<comAchievementMgr::TResultDelegate>* comAchievementMgr::GetListeners() const {
  return mObject ? &mObject->GetListeners() : nullptr;
}

dtl::listener_list<comFriends::TResultDelegate>* comFriends::GetListeners() const {
  return mObject ? &mObject->GetListeners() : nullptr;
}

const dtl::vector<comLeaderboardCategory>* comLeaderboardMgr::GetCategories() const {
  return mObject ? mObject->GetCategories() : nullptr;
}
const dtl::vector<comLeaderboardRange>* comLeaderboardMgr::GetRanges() const {
  return mObject ? mObject->GetRanges() : nullptr;
}
const dtl::vector<comLeaderboardTimeScope>* comLeaderboardMgr::GetTimeScopes() const {
  return mObject ? mObject->GetTimeScopes() : nullptr;
}
const dtl::vector<comLeaderboardPlayerScope>* comLeaderboardMgr::GetPlayerScopes() const {
  return mObject ? mObject->GetPlayerScopes() : nullptr;
}
dtl::listener_list<comLeaderboardMgr::TResultDelegate>* comLeaderboardMgr::GetListeners() const {
  return mObject ? &mObject->GetListeners() : nullptr;
}

comUser comSession::GetLocalUser() const { return mObject ? mObject->GetLocalUser() : comUser(); }
dtl::listener_list<comSession::TResultDelegate>* comSession::GetListeners() const {
  return mObject ? &mObject->GetListeners() : nullptr;
}

namespace com {

void CSession::Notify(ESessionResult result, const qot::HashStringNS& text) {
  comSession self(this);
  mListeners.call_each(self, result, text);
}

}  // namespace com
}  // namespace qoz

// The community query results: one document (binary resource or text form) read as the result of
// "RequestAchievementProgress", "RequestFriends" and "RequestLeaderboard", each list made by its
// builder over a system that keeps its users; then every getter walked to its counts and one past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzOneFileSystem.h"
#include "FuzzResDocument.h"
#include "FuzzResRuntime.h"
#include "com/comQueryResults.h"
#include "com/comSystem.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;

fuzz::COneFileSystem gFiles;

struct TUser : com::IUser {
  qot::HashStringNS mId;
  qot::HashStringCS mName;
  qot::HashStringNS GetId() const override { return mId; }
  qot::HashStringCS GetName() const override { return mName; }
};

// Users by id, as a back end keeps them.
struct TSystem : com::CSystem {
  dtl::vector<comUser> mUsers;
  comUser* FindUser(const qot::HashStringNS& id) override {
    for (comUser& u : mUsers)
      if (u.GetId() == id) return &u;
    return nullptr;
  }
  comUser* CreateUser(const qot::HashStringNS& id, const resLock&) override {
    return AddUser(id, qot::HashStringCS(), false, resLock());
  }
  comUser* AddUser(const qot::HashStringNS& id, const qot::HashStringCS& name, bool, const resLock&) override {
    TUser* made = cfg::CreateObject<TUser>(0);
    if (!made) return nullptr;
    const comUser user(made);
    made->Init();
    made->mId = id;
    made->mName = name;
    return mUsers.push_back(user);
  }
  bool UpdateUser(comUser&, const resLock&) override { return true; }
  bool SetUserFields(comUser& user, const qot::HashStringCS& name, bool, const resLock&) override {
    static_cast<TUser*>(user.Get())->mName = name;
    return true;
  }
};

comQuery Finished(const char* name, const res::CRes& result) {
  com::CComQuery* made = cfg::CreateObject<com::CComQuery>(0);
  const comQuery query(made);
  made->Start(0, qot::HashStringNS(name), &result, comQueryMgr());
  made->SetResult(result);
  made->SetFinished();
  return query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzz::StartResources(gFiles);
  if (!started) abort();
  res::CRes document;
  if (!fuzzres::ReadDocument(data, size, document)) return 0;
  TSystem* system = cfg::CreateObject<TSystem>(0);
  const comSystem hold(system);

  com::CAchievementProgressList* progress = cfg::CreateObject<com::CAchievementProgressList>(0);
  const comAchievementProgressList progressList(progress);
  progress->InitFromQuery(Finished("RequestAchievementProgress", document));
  for (u32 i = 0; i <= progressList.GetCount(); ++i) (void)progressList.GetItem(i).GetProgress();

  com::CFriendsList* friends = cfg::CreateObject<com::CFriendsList>(0);
  const comFriendsList friendsList(friends);
  friends->InitFromQuery(Finished("RequestFriends", document), system);
  for (u32 i = 0; i < friendsList.GetCount(); ++i)
    if (!friendsList.GetFriend(i)) abort();
  if (friendsList.GetFriend(friendsList.GetCount())) abort();

  com::CLeaderboardPage* page = cfg::CreateObject<com::CLeaderboardPage>(0);
  const comLeaderboardPage leaderboard(page);
  page->InitFromQuery(Finished("RequestLeaderboard", document), system);
  if (leaderboard.GetNumColumns() < 0 || leaderboard.GetNumColumns() > com::CLeaderboardPage::kMaxColumns) abort();
  for (s32 i = 0; i <= leaderboard.GetNumColumns(); ++i) (void)leaderboard.GetColumnText(u32(i)).c_str();
  for (s32 i = 0; i <= leaderboard.GetRowCount(); ++i) {
    const comScore row = leaderboard.GetRow(u32(i));
    if (const dtl::vector<u64>* values = row.GetValues())
      if (values->size() != row.GetFormattedValues()->size()) abort();
  }
  (void)leaderboard.IsMyPlayerInRows();
  return 0;
}

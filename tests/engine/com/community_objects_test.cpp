// The community objects' handles and bases: neutral answers of empty handles, the started flag,
// forwarding to the back end's object, and the login session's listener pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ComTest.h"
#include "com/comCommunityObjects.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct CommunityObjects : test::ComTest {};

// A back end's session in miniature: counts its stops, reports a fixed user.
struct Session : CSession {
  int stops = 0;
  int* destroyed = nullptr;
  comUser user;
  ~Session() override {
    Session::Stop();
    if (destroyed) ++*destroyed;
  }
  void Stop() override {
    ++stops;
    CSession::Stop();
  }
  qot::HashStringNS GetType() const override { return qot::HashStringNS("GCenter"); }
  comUser GetLocalUser() const override { return user; }
};

struct Achievements : CAchievementMgr {
  dtl::vector<comAchievement> list;
  const dtl::vector<comAchievement>* GetAchievements() const override { return &list; }
};

struct Leaderboards : CLeaderboardMgr {
  dtl::vector<comLeaderboardCategory> categories;
  dtl::vector<comLeaderboardRange> ranges;
  dtl::vector<comLeaderboardTimeScope> times;
  dtl::vector<comLeaderboardPlayerScope> players;
  const dtl::vector<comLeaderboardCategory>* GetCategories() const override { return &categories; }
  const dtl::vector<comLeaderboardRange>* GetRanges() const override { return &ranges; }
  const dtl::vector<comLeaderboardTimeScope>* GetTimeScopes() const override { return &times; }
  const dtl::vector<comLeaderboardPlayerScope>* GetPlayerScopes() const override { return &players; }
};

TEST_F(CommunityObjects, EmptyHandlesAnswerNeutrally) {
  const comAchievementMgr achievements;
  const comFriends friends;
  const comLeaderboardMgr leaderboards;
  const comSession session;
  EXPECT_FALSE(achievements.IsValid() || friends.IsValid() || leaderboards.IsValid() || session.IsValid());
  EXPECT_EQ(achievements.GetAchievements(), nullptr);
  EXPECT_EQ(achievements.GetListeners(), nullptr);
  EXPECT_EQ(friends.GetListeners(), nullptr);
  EXPECT_EQ(leaderboards.GetCategories(), nullptr);
  EXPECT_EQ(leaderboards.GetRanges(), nullptr);
  EXPECT_EQ(leaderboards.GetTimeScopes(), nullptr);
  EXPECT_EQ(leaderboards.GetPlayerScopes(), nullptr);
  EXPECT_EQ(leaderboards.GetListeners(), nullptr);
  EXPECT_FALSE(session.GetLocalUser().IsValid());
  EXPECT_EQ(session.GetListeners(), nullptr);
  EXPECT_TRUE(session == static_cast<const CSession*>(nullptr));
}

TEST_F(CommunityObjects, HandlesForwardToTheirObject) {
  Achievements* a = cfg::CreateObject<Achievements>(0);
  const comAchievementMgr achievements(a);
  a->list.push_back(comAchievement(cfg::CreateObject<CAchievement>(0)));
  ASSERT_NE(achievements.GetAchievements(), nullptr);
  EXPECT_EQ(achievements.GetAchievements()->size(), 1u);

  Leaderboards* l = cfg::CreateObject<Leaderboards>(0);
  const comLeaderboardMgr leaderboards(l);
  l->ranges.push_back(comLeaderboardRange(cfg::CreateObject<CLeaderboardRange>(0)));
  l->players.resize(2);
  EXPECT_EQ(leaderboards.GetCategories(), &l->categories);
  EXPECT_EQ(leaderboards.GetRanges()->size(), 1u);
  EXPECT_EQ(leaderboards.GetTimeScopes(), &l->times);
  EXPECT_EQ(leaderboards.GetPlayerScopes()->size(), 2u);
  EXPECT_EQ(leaderboards.GetListeners(), &l->GetListeners());

  const comFriends friends(cfg::CreateObject<CFriends>(0));
  ASSERT_NE(friends.GetListeners(), nullptr);
  EXPECT_TRUE(friends.GetListeners()->empty());

  Session* s = cfg::CreateObject<Session>(0);
  s->user = comUser(cfg::CreateObject<IUser>(0));
  const comSession session(s);
  EXPECT_EQ(session.GetLocalUser(), s->user);
  EXPECT_TRUE(session == s);
  EXPECT_FALSE(session == static_cast<const CSession*>(nullptr));
  EXPECT_EQ(s->GetType(), qot::HashStringNS("gcenter"));
}

TEST_F(CommunityObjects, InitStopsAStartedObjectFirst) {
  int destroyed = 0;
  Session* s = cfg::CreateObject<Session>(0);
  s->destroyed = &destroyed;
  comSession session(s);
  EXPECT_FALSE(s->IsStarted());
  ASSERT_TRUE(s->Init());
  EXPECT_TRUE(s->IsStarted());
  EXPECT_EQ(s->stops, 1);
  ASSERT_TRUE(s->Init());
  EXPECT_EQ(s->stops, 2);
  EXPECT_TRUE(s->IsStarted());
  s->Stop();
  EXPECT_FALSE(s->IsStarted());
  comSession copy = session;
  session.Reset();
  EXPECT_EQ(destroyed, 0);
  copy = comSession();
  EXPECT_EQ(destroyed, 1);
}

// The listener pass of a session's Notify: each listener present when it starts and still there at
// its turn is called once; one added meanwhile waits; a listener may drop the last outside handle.
TEST_F(CommunityObjects, SessionNotifyPassesOverTheListeners) {
  struct Listener {
    std::string* trace;
    const char* name;
    std::function<void()> then;
    void On(comSession& session, ESessionResult result, const qot::HashStringNS& text) {
      *trace += name;
      *trace += std::to_string(int(result));
      *trace += text.c_str();
      *trace += session.IsValid() ? " " : "? ";
      if (then) then();
    }
    comSession::TResultDelegate Delegate() { return comSession::TResultDelegate(this, &Listener::On); }
  };
  int destroyed = 0;
  Session* s = cfg::CreateObject<Session>(0);
  s->destroyed = &destroyed;
  comSession session(s);
  std::string trace;
  Listener a{&trace, "a", nullptr}, b{&trace, "b", nullptr}, c{&trace, "c", nullptr}, late{&trace, "late", nullptr};
  auto* listeners = session.GetListeners();
  ASSERT_NE(listeners, nullptr);
  ASSERT_TRUE(s->AddListener(a.Delegate()));
  ASSERT_TRUE(s->AddListener(b.Delegate()));
  ASSERT_TRUE(s->AddListener(c.Delegate()));
  // Listed once: a pass calls each listener once.
  EXPECT_FALSE(s->AddListener(b.Delegate()));
  EXPECT_FALSE(s->AddListener(comSession::TResultDelegate()));
  a.then = [&] {
    s->RemoveListener(b.Delegate());
    s->AddListener(late.Delegate());
  };
  s->Notify(eSessionResult_LogoutByHost, qot::HashStringNS("Logout By Host"));
  EXPECT_EQ(trace, "a0Logout By Host c0Logout By Host ");
  trace.clear();
  a.then = nullptr;
  s->Notify(ESessionResult(3), qot::HashStringNS());
  EXPECT_EQ(trace, "a3 c3 late3 ");
  // The last outside handle goes inside the pass: the session lives to its end.
  trace.clear();
  c.then = [&] { session.Reset(); };
  s->Notify(eSessionResult_LogoutByHost, qot::HashStringNS());
  EXPECT_EQ(trace, "a0 c0 late0 ");
  EXPECT_EQ(destroyed, 1);
}

}  // namespace

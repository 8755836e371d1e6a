// The party handle and the steps the multiplayer back end drives it through: members as deep
// copies, each announced once, messages of other parties left alone, and listeners that may let
// the party go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comParty.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;

struct Party : test::ComTest {
  std::vector<std::string> heard;
  comParty held;

  void OnResult(comParty& party, comParty::EResult result, const comParty::TMember* member) {
    heard.push_back(std::to_string(int(result)) + (member ? ":" + std::to_string(member->mId.GetValue()) : "") +
                    " of " + std::to_string(party.GetMembers().size()));
  }
  comParty::TResultDelegate Listener() { return comParty::TResultDelegate(this, &Party::OnResult); }
};

qotNetInt64 Id(u64 value) { return qotNetInt64(static_cast<unsigned long long>(value)); }

CPropTable Table(const char* key, s32 value) {
  CPropTable table;
  table.CreateBody();
  test::AddKey(table, key, value);
  return table;
}

TEST_F(Party, TheBackEndsStepsAnnounceEachChangeOnce) {
  auto* party = cfg::CreateObject<com::CParty>(0);
  comParty handle(party);
  ASSERT_TRUE(party->Init());
  handle.AddResultDelegate(Listener());
  handle.AddResultDelegate(comParty::TResultDelegate());

  // The login answer: members merged in, nobody told the party was joined.
  dtl::vector<comParty::TMember> members;
  members.push_back(comParty::TMember(Id(1), Table("Level", 3)));
  members.push_back(comParty::TMember(Id(2), Table("Level", 4)));
  party->OnLogin(Id(10), Id(1), members);
  EXPECT_EQ(handle.GetId().GetValue(), 10u);
  EXPECT_EQ(handle.GetLeaderId().GetValue(), 1u);
  // Joined twice: announced once.
  party->OnMemberJoined(Id(10), Id(3), Table("Level", 5));
  party->OnMemberJoined(Id(10), Id(3), Table("Level", 6));
  // Another party's messages change nothing.
  party->OnMemberJoined(Id(11), Id(4), CPropTable());
  party->OnLeaderChanged(Id(11), Id(2));
  party->OnLeaderChanged(Id(10), Id(2));
  party->OnMemberLeft(Id(10), Id(1));
  party->OnMemberLeft(Id(10), Id(99));
  EXPECT_EQ(handle.GetLeaderId().GetValue(), 2u);
  ASSERT_EQ(handle.GetMembers().size(), 2u);

  // Members are deep copies: changing what was given changes no member.
  comParty::TMember copy = handle.GetMembers()[0];
  test::AddKey(copy.mProperties, "Level", 40);
  const s32* level = handle.FindMember(Id(2))->mProperties.FindValue<s32>(qot::HashStringNS("Level"));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(*level, 4);
  // SetMember merges into the member's table.
  party->SetMember(Table("Rank", 7), Id(2));
  EXPECT_NE(handle.FindMember(Id(2))->mProperties.FindValue<s32>(qot::HashStringNS("Level")), nullptr);
  EXPECT_NE(handle.FindMember(Id(2))->mProperties.FindValue<s32>(qot::HashStringNS("Rank")), nullptr);

  // Another party joined: its members replace the old ones.
  dtl::vector<comParty::TMember> other;
  other.push_back(comParty::TMember(Id(7), CPropTable()));
  party->OnPartyJoined(Id(12), Id(7), other);
  party->OnPartyLeft();
  EXPECT_FALSE(handle.GetId().IsValid());
  const std::vector<std::string> want = {"0:1 of 1", "0:2 of 2", "0:3 of 3", "2:2 of 3", "1:1 of 3",
                                         "3 of 0",   "0:7 of 1", "4 of 0"};
  EXPECT_EQ(heard, want);

  party->SetServerInfo(qot::HashStringNS("127.0.0.1"), 61000);
  qotNetInt64 id;
  qot::HashStringNS address;
  u16 port = 0;
  ASSERT_TRUE(handle.GetServerInfo(&id, &address, &port));
  EXPECT_EQ(port, 61000);
  EXPECT_STREQ(address.c_str(), "127.0.0.1");
  party->End();
  EXPECT_TRUE(handle.GetMembers().empty());
}

TEST_F(Party, AnEmptyHandleAndAListenerThatLetsThePartyGo) {
  comParty empty;
  EXPECT_TRUE(empty.GetMembers().empty());
  EXPECT_EQ(empty.FindMember(Id(1)), nullptr);
  EXPECT_FALSE(empty.GetId().IsValid());
  u16 port = 5;
  EXPECT_FALSE(empty.GetServerInfo(nullptr, nullptr, &port));
  EXPECT_EQ(port, 5);

  held = comParty(cfg::CreateObject<com::CParty>(0));
  com::CParty* party = held.Get();
  party->Init();
  party->mId = Id(3);
  // The listener drops the last handle; the party lives until the call is over.
  held.AddResultDelegate(Listener());
  struct TDropper {
    Party* test;
    void Drop(comParty&, comParty::EResult, const comParty::TMember*) { test->held = comParty(); }
  } dropper{this};
  held.AddResultDelegate(comParty::TResultDelegate(&dropper, &TDropper::Drop));
  party->OnMemberJoined(Id(3), Id(8), CPropTable());
  EXPECT_FALSE(held.IsValid());
  ASSERT_EQ(heard.size(), 1u);
}

}  // namespace

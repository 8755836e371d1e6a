// The session message registry: ids only from id tables, one descriptor per name, lookups of
// arriving ids; the descriptor handles counted under their lock; a subscriber's container.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ComTest.h"
#include "com/comMsgDesc.h"
#include "qot/dtl/TypeId.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"

namespace {
using namespace qoz;
using namespace qoz::com;

struct MsgRegistry : test::ComTest {};

const dtl::TTypeIdInfo* Table() { return dtl::TypeId<CPropTable>::Get(); }
const dtl::TTypeIdInfo* Res() { return dtl::TypeId<res::CRes>::Get(); }

const std::string kName62(62, 'n');
const std::string kName63(63, 'n');
const comMsgReg::TIdTableData kGame[] = {
    {"Shot", 201}, {"Hit", 202}, {"Listed", 203}, {nullptr, 204}, {kName62.c_str(), 205}, {kName63.c_str(), 206},
    {"Shot", 207},   // the name again under another id: skipped
    {"Other", 201},  // the id again under another name: skipped
    {"Max", 0xFFFF},
};
const comMsgReg::TIdTableData kLobby[] = {{"Ready", 101}, {"Kick", 102}};

struct Counter {
  int calls = 0;
  void On(const comMsgParams&) { ++calls; }
};

TEST_F(MsgRegistry, FindsOnlyNamesOfItsIdTables) {
  comMsgReg reg;
  ASSERT_TRUE(reg.Init());
  reg.AddIdTable(kGame, s32(std::size(kGame)));
  const comMsgDesc shot = reg.FindMsg(HashStringNS("Shot"), nullptr, 0);
  ASSERT_TRUE(shot.IsValid());
  EXPECT_EQ(shot.GetId(), 201);
  EXPECT_EQ(shot.GetSize(), 0);
  const struct {
    const char* what;
    std::string name;
    const dtl::TTypeIdInfo* type;
    s32 size;
    bool found;
    u16 id;
  } cases[] = {
      {"another spelling of a listed name", "sHOT", nullptr, 0, true, 201},
      {"a name no table lists", "Missing", nullptr, 0, false, 0xFFFF},
      {"the name skipped under another id", "Other", nullptr, 0, false, 0xFFFF},
      {"another size than the first", "Shot", nullptr, -2, false, 0xFFFF},
      {"a listed table payload", "Hit", Table(), -2, true, 202},
      {"the same name with another type keeps the first", "Hit", Res(), -2, true, 202},
      {"the null name stands for the empty name", "", nullptr, 8, true, 204},
      {"62 characters", kName62, nullptr, 0, true, 205},
      {"63 characters", kName63, nullptr, 0, false, 0xFFFF},
      {"listed with 0xffff", "Max", nullptr, 0, true, 0xFFFF},
  };
  for (const auto& c : cases) {
    const comMsgDesc d = reg.FindMsg(HashStringNS(c.name.c_str()), c.type, c.size);
    EXPECT_EQ(d.IsValid(), c.found) << c.what;
    EXPECT_EQ(d.GetId(), c.id) << c.what;
  }
  EXPECT_EQ(reg.FindMsg(HashStringNS("SHOT"), nullptr, 0), shot);
  EXPECT_EQ(reg.FindMsg(HashStringNS("Hit"), nullptr, -2).GetType(), Table());

  // Lookups by id: through the table only, and 0xffff never.
  EXPECT_EQ(reg.FindMsgById(201), shot);
  EXPECT_TRUE(reg.HasMsgId(203));
  EXPECT_FALSE(reg.FindMsgById(203).IsValid());  // listed, never registered here
  EXPECT_FALSE(reg.HasMsgId(0xFFFF));
  EXPECT_FALSE(reg.FindMsgById(0xFFFF).IsValid());
  EXPECT_FALSE(reg.HasMsgId(207));
  EXPECT_FALSE(reg.HasMsgId(206) && reg.FindMsgById(206).IsValid());

  // Removing a table takes its ids away; the descriptor keeps its own.
  reg.RemoveIdTable(kGame, 1);
  EXPECT_FALSE(reg.HasMsgId(201));
  EXPECT_FALSE(reg.FindMsgById(201).IsValid());
  EXPECT_EQ(shot.GetId(), 201);
  EXPECT_FALSE(reg.FindMsg(HashStringNS("Shot"), nullptr, 0).IsValid());
  EXPECT_TRUE(reg.FindMsgById(202).IsValid());
  // Added again under another id, the name keeps its descriptor, which sends the new id.
  const comMsgReg::TIdTableData moved[] = {{"Shot", 301}};
  reg.AddIdTable(moved, 1);
  EXPECT_EQ(reg.FindMsg(HashStringNS("Shot"), nullptr, 0), shot);
  EXPECT_EQ(shot.GetId(), 301);
  EXPECT_EQ(reg.FindMsgById(301), shot);

  // A new Init detaches everything it held.
  const comMsgDesc hit = reg.FindMsg(HashStringNS("Hit"), Table(), -2);
  ASSERT_TRUE(reg.Init());
  EXPECT_EQ(hit.GetId(), 0xFFFF);
  EXPECT_EQ(hit.Get()->mRegistry, nullptr);
  EXPECT_FALSE(reg.HasMsgId(202));
  EXPECT_FALSE(reg.FindMsg(HashStringNS("Hit"), Table(), -2).IsValid());
  reg.AddIdTable(kGame, s32(std::size(kGame)));
  EXPECT_FALSE(reg.FindMsgById(202).IsValid());
  const comMsgDesc again = reg.FindMsg(HashStringNS("Hit"), Table(), -2);
  EXPECT_NE(again, hit);
  EXPECT_EQ(reg.FindMsgById(202), again);

  // An empty registry answers neutrally; descriptors outlive their registry.
  comMsgReg empty;
  EXPECT_FALSE(empty.FindMsg(HashStringNS("Shot"), nullptr, 0).IsValid());
  EXPECT_FALSE(empty.HasMsgId(201));
  reg = comMsgReg();
  EXPECT_EQ(again.GetId(), 0xFFFF);
}

TEST_F(MsgRegistry, PeersAgreeOnIdsWhateverTheOrder) {
  comMsgReg a, b;
  ASSERT_TRUE(a.Init());
  ASSERT_TRUE(b.Init());
  a.AddIdTable(kGame, s32(std::size(kGame)));
  a.AddIdTable(kLobby, 2);
  b.AddIdTable(kLobby, 2);
  b.AddIdTable(kGame, s32(std::size(kGame)));
  const char* names[] = {"Hit", "Kick", "Shot", "Ready"};
  for (const char* n : names) a.FindMsg(HashStringNS(n), nullptr, -2);
  for (u32 i = std::size(names); i-- > 0;) b.FindMsg(HashStringNS(names[i]), nullptr, -2);
  for (const char* n : names) {
    const u16 id = a.FindMsg(HashStringNS(n), nullptr, -2).GetId();
    EXPECT_NE(id, 0xFFFF) << n;
    EXPECT_EQ(b.FindMsg(HashStringNS(n), nullptr, -2).GetId(), id) << n;
    EXPECT_EQ(b.FindMsgById(id).GetName(), HashStringNS(n));
  }
}

// A big table is taken as a few items are, one after the other in array order: an item is skipped
// when an entry, or an earlier item of the same table, has its name or its id. The largest
// legitimate table lists every id a registry can hold.
TEST_F(MsgRegistry, BigTablesSkipItemsAsItemByItem) {
  std::vector<std::string> names;
  std::vector<comMsgReg::TIdTableData> items;
  for (u32 i = 0; i < 0xFFFF; ++i) names.push_back("Msg" + std::to_string((i * 7919u) % 0xFFFFu));
  for (u32 i = 0; i < 0xFFFF; ++i) items.push_back({names[i].c_str(), u16((i * 40507u) % 0xFFFFu)});
  // Names and ids that meet again and again, in no order.
  std::vector<std::string> crowdNames;
  std::vector<comMsgReg::TIdTableData> crowd;
  for (u32 i = 0; i < 3000; ++i) crowdNames.push_back("Crowd" + std::to_string((i * 13u) % 2011u));
  for (u32 i = 0; i < 3000; ++i) crowd.push_back({crowdNames[i].c_str(), u16(1000 + (i * 29u) % 1999u)});
  const std::string longName(63, 'x');
  const comMsgReg::TIdTableData chained[] = {
      {"Before", 7}, {"Dup", 500}, {"dUP", 501},  // the name again, under a free id
      {"A", 600}, {"B", 600}, {"B", 601},         // B skipped for its id, then taken under another
      {"C", 700}, {"D", 701}, {"C", 701},         // both kinds at once
      {nullptr, 800}, {"", 801}, {longName.c_str(), 802}, {"Max", 0xFFFF},
  };
  const std::vector<comMsgReg::TIdTableData> mixed(std::begin(chained), std::end(chained));
  const comMsgReg::TIdTableData before[] = {{"before", 9}, {"Taken", 600}};

  const std::vector<comMsgReg::TIdTableData>* tables[] = {&mixed, &crowd};
  for (const std::vector<comMsgReg::TIdTableData>* table : tables) {
    comMsgReg whole, single;
    ASSERT_TRUE(whole.Init());
    ASSERT_TRUE(single.Init());
    whole.AddIdTable(before, 2);
    single.AddIdTable(before, 2);
    whole.AddIdTable(table->data(), s32(table->size()));
    for (const comMsgReg::TIdTableData& item : *table) single.AddIdTable(&item, 1);
    ASSERT_EQ(whole.Get()->GetIdTableSize(), single.Get()->GetIdTableSize());
    for (u32 id = 0; id <= 0xFFFF; ++id) ASSERT_EQ(whole.HasMsgId(u16(id)), single.HasMsgId(u16(id))) << id;
    for (const comMsgReg::TIdTableData& item : *table) {
      const HashStringNS name(item.mName ? item.mName : "");
      ASSERT_EQ(whole.FindMsg(name, nullptr, 0).GetId(), single.FindMsg(name, nullptr, 0).GetId()) << name.c_str();
    }
  }

  // Every id but 0xffff listed: all are found, and a registry takes at most 65533 descriptors.
  comMsgReg reg;
  ASSERT_TRUE(reg.Init());
  reg.AddIdTable(items.data(), s32(items.size()));
  EXPECT_EQ(reg.Get()->GetIdTableSize(), 0xFFFFu);
  u32 made = 0;
  for (const comMsgReg::TIdTableData& item : items) {
    const comMsgDesc d = reg.FindMsg(HashStringNS(item.mName), nullptr, 0);
    if (!d.IsValid()) continue;
    ++made;
    ASSERT_EQ(d.GetId(), item.mId);
  }
  EXPECT_EQ(made, 65533u);
  EXPECT_EQ(reg.Get()->GetDescCount(), 65533u);
  // Taking half the table away leaves the other half found by id.
  reg.RemoveIdTable(items.data(), 0x8000);
  EXPECT_FALSE(reg.HasMsgId(items[0].mId));
  EXPECT_TRUE(reg.FindMsgById(items[0x8000].mId).IsValid());
  EXPECT_EQ(reg.Get()->GetIdTableSize(), 0xFFFFu - 0x8000u);
}

TEST_F(MsgRegistry, ArrivingMessagesNeedTheirIdAndSize) {
  comMsgReg reg;
  ASSERT_TRUE(reg.Init());
  reg.AddIdTable(kGame, s32(std::size(kGame)));
  reg.FindMsg(HashStringNS("Shot"), nullptr, 0);
  reg.FindMsg(HashStringNS("Hit"), nullptr, 4);
  reg.FindMsg(HashStringNS("Listed"), nullptr, -2);
  const u8 bytes[5] = {1, 2, 3, 4, 5};
  auto data = [&](s32 n) { return n < 0 ? qotNetData() : qotNetData::CreateWithData(nullptr, -2, bytes, n); };
  const struct {
    u16 id;
    s32 length;  // -1: no block
    bool accepted;
  } cases[] = {
      {201, -1, true}, {201, 0, true},  {201, 1, false},  {202, 4, true},  {202, 3, false}, {202, 5, false},
      {203, 0, true},  {203, 5, true},  {204, 0, false},  {999, 0, false}, {0xFFFF, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AcceptArrivingMsg(reg, c.id, data(c.length)).IsValid(), c.accepted) << c.id << " " << c.length;
}

TEST_F(MsgRegistry, DescriptorHandlesCountOnce) {
  comMsgReg reg;
  ASSERT_TRUE(reg.Init());
  reg.AddIdTable(kLobby, 2);
  comMsgDesc d = reg.FindMsg(HashStringNS("Ready"), nullptr, 0);
  CComMsgDescImp* imp = d.Get();
  EXPECT_EQ(imp->GetRefCount(), 2);  // the registry's and this one
  const comMsgDesc& same = d;
  d = same;
  EXPECT_EQ(imp->GetRefCount(), 2);
  EXPECT_EQ(d.GetName(), HashStringNS("Ready"));

  // Four threads copy and release the one descriptor 100,000 times each.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([d] {
      for (int i = 0; i < 100000; ++i) {
        comMsgDesc copy = d;
        comMsgDesc other(copy);
        copy = comMsgDesc();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(imp->GetRefCount(), 2);

  // An empty handle answers neutrally.
  const comMsgDesc empty;
  Counter counter;
  empty.AddHandler(TComMsgHandler(&counter, &Counter::On));
  EXPECT_EQ(empty.GetId(), 0xFFFF);
  EXPECT_TRUE(empty.GetName().IsEmpty());
  EXPECT_EQ(empty.GetType(), nullptr);
  EXPECT_EQ(empty.GetSize(), 0);
  empty.Call(comMsgParams());
  EXPECT_EQ(counter.calls, 0);
}

TEST_F(MsgRegistry, ContainerTakesAwayExactlyItsHandlers) {
  comMsgReg reg;
  ASSERT_TRUE(reg.Init());
  reg.AddIdTable(kGame, s32(std::size(kGame)));
  reg.AddIdTable(kLobby, 2);
  Counter one, two, other, fallback;
  const TComMsgHandler h1(&one, &Counter::On), h2(&two, &Counter::On), hOther(&other, &Counter::On),
      hDefault(&fallback, &Counter::On);

  comMsgDescContainer mine, theirs;
  EXPECT_FALSE(mine.Attach(comMsgReg()));
  ASSERT_TRUE(mine.Attach(reg));
  ASSERT_TRUE(theirs.Attach(reg));
  EXPECT_TRUE(mine.Subscribe(HashStringNS("Shot"), h1));
  EXPECT_TRUE(mine.Subscribe(HashStringNS("Shot"), h2));
  // The descriptor the first subscription made stays (no payload).
  EXPECT_TRUE(mine.SubscribeRes(HashStringNS("Shot"), h2));
  EXPECT_EQ(mine.GetMsgDesc(HashStringNS("Shot")).GetSize(), 0);
  EXPECT_TRUE(theirs.Subscribe(HashStringNS("shot"), hOther));
  const comMsgDesc shot = reg.FindMsg(HashStringNS("Shot"), nullptr, 0);
  EXPECT_EQ(shot.Get()->mHandlers.size(), 4u);
  shot.Call(comMsgParams());
  EXPECT_EQ(one.calls + two.calls + other.calls, 4);

  // A name the registry does not know is recorded without a descriptor.
  EXPECT_TRUE(mine.SubscribeVar(HashStringNS("Unlisted"), h1));
  EXPECT_FALSE(mine.HasMsg(HashStringNS("Unlisted")));
  EXPECT_FALSE(mine.HasMsg(HashStringNS("NeverAsked")));

  // Default handler: nothing without one; SetDefaultHandler takes the old one's handlers away.
  EXPECT_TRUE(mine.SubscribeVarDefault(HashStringNS("Ready")));
  EXPECT_FALSE(mine.HasMsg(HashStringNS("Ready")) && mine.GetMsgDesc(HashStringNS("Ready")).Get()->mHandlers.size());
  EXPECT_TRUE(mine.SetDefaultHandler(hDefault));
  EXPECT_TRUE(mine.SubscribeVarDefault(HashStringNS("Ready")));
  EXPECT_TRUE(mine.SubscribeTypedDefault(HashStringNS("Kick"), nullptr, 4));
  const comMsgDesc ready = reg.FindMsg(HashStringNS("Ready"), nullptr, -2);
  ready.Call(comMsgParams());
  EXPECT_EQ(fallback.calls, 1);
  EXPECT_TRUE(mine.SetDefaultHandler(TComMsgHandler()));
  EXPECT_TRUE(ready.Get()->mHandlers.empty());
  EXPECT_TRUE(reg.FindMsg(HashStringNS("Kick"), nullptr, 4).Get()->mHandlers.empty());

  mine.Clear();
  EXPECT_EQ(shot.Get()->mHandlers.size(), 1u);
  EXPECT_TRUE(shot.Get()->mHandlers[0] == hOther);
  EXPECT_FALSE(mine.Subscribe(HashStringNS("Shot"), h1) && mine.HasMsg(HashStringNS("Shot")));
  // Dropping the container takes its handlers with it.
  theirs = comMsgDescContainer();
  EXPECT_TRUE(shot.Get()->mHandlers.empty());

  const comMsgDescContainer empty;
  EXPECT_FALSE(empty.Subscribe(HashStringNS("Shot"), h1));
  EXPECT_FALSE(empty.HasMsg(HashStringNS("Shot")));
  EXPECT_FALSE(empty.GetMsgDesc(HashStringNS("Shot")).IsValid());
  EXPECT_FALSE(empty.SetDefaultHandler(h1));
}

}  // namespace

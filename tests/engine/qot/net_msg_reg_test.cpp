// The message registry: control messages, ids in both modes, handlers across bridges, the message
// table written and read back, and tables from a peer that lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/net/qotNetMsgReg.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/strings/CHStrMgr.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct NetMsgReg : ::testing::Test {
  void SetUp() override { CHStrMgr::Init(); }
  void TearDown() override { CHStrMgr::Shutdown(); }
};

struct TCalls {
  int count = 0;
  std::vector<std::string> announced;
  void On(qotNetResponseParams*) { ++count; }
  void OnNew(const qotNetMsgDesc& desc) { announced.push_back(desc.GetName().c_str()); }
  TNetMsgHandler Handler() { return TNetMsgHandler(this, &TCalls::On); }
};

void Call(const qotNetMsgDesc& desc) {
  for (const TNetMsgHandler& handler : *desc.GetHandlers()) handler(nullptr);
}

// A table payload as a peer might send it.
qotNetData Table(u32 count, const std::vector<std::vector<u8>>& records) {
  CDynamicMemOutputStream memory;
  {
    CCompressedOutputStream stream(&memory, kCompressionFast, kCompressionZlib);
    const u8 word[4] = {u8(count), u8(count >> 8), u8(count >> 16), u8(count >> 24)};
    stream.Write(word, 4);
    for (const auto& r : records) stream.Write(r.data(), u32(r.size()));
    stream.Finish();
    const qotNetData block = qotNetData::CreateWithData(nullptr, -2, memory.mData, s32(memory.mSize));
    return block;
  }
}

std::vector<u8> Record(const std::string& name, s32 size) {
  std::vector<u8> r(72, 0);
  std::copy(name.begin(), name.end(), r.begin());
  for (int b = 0; b < 4; ++b) r[64 + b] = u8(u32(size) >> (8 * b));
  return r;
}

TEST_F(NetMsgReg, FreshRegistryHoldsTheControlMessages) {
  const char* names[] = {"__dummy_error_msg__", "InfMasterReady",   "AskMessagesTable", "ResMessagesTable", "MCastHello",
                         "AskMCastHello",       "BehalfRemoteConn", "InfRegisterMessage", "NotifyPing",     "SetCheckPing",
                         "AskVersionOk",        "ResVersionOk",     "Reconnecting",     "ResReconnecting",  "KeepALive"};
  const s32 sizes[] = {0, 0, 0, -2, 140, 0, -2, -2, 12, 1, 4, 4, 8, 1, 0};
  for (s32 mode : {1, 2, 3}) {
    qotNetMsgReg reg;
    ASSERT_TRUE(reg.Init(mode));
    ASSERT_EQ(reg.GetMsgCount(), 15);
    for (u16 id = 0; id < 15; ++id) {
      const qotNetMsgDesc desc = reg.FindMsgById(id);
      EXPECT_STREQ(desc.GetName().c_str(), names[id]);
      EXPECT_EQ(desc.GetSize(), sizes[id]);
      EXPECT_EQ(desc.GetId(), id);
    }
    EXPECT_EQ(reg.FindMsg(HashStringNS("keepalive"), nullptr, 0).GetId(), 14);
    EXPECT_EQ(reg.FindMsgById(9).GetTypeId(), dtl::TypeId<bool>::Get());
    EXPECT_FALSE(reg.FindMsgById(15).IsValid());
    EXPECT_FALSE(reg.FindMsgById(0xFFFF).IsValid());
  }
  qotNetMsgReg empty;
  EXPECT_EQ(empty.GetMsgCount(), 0);
  EXPECT_FALSE(empty.FindMsg(HashStringNS("KeepALive"), nullptr, 0).IsValid());
  EXPECT_EQ(qotNetMsgDesc().GetId(), 0xFFFF);
}

TEST_F(NetMsgReg, ListeningSideAssignsIdsAndConnectingSideLearnsThemFromTheTable) {
  qotNetMsgReg master, client;
  ASSERT_TRUE(master.Init(1));
  ASSERT_TRUE(client.Init(2));
  EXPECT_EQ(master.FindMsg(HashStringNS("Alpha"), nullptr, 0).GetId(), 15);
  EXPECT_EQ(master.FindMsg(HashStringNS("Beta"), nullptr, -2).GetId(), 16);
  EXPECT_EQ(master.FindMsg(HashStringNS("Gamma"), dtl::TypeId<int>::Get(), 4).GetId(), 17);

  const qotNetMsgDesc pending = client.FindMsg(HashStringNS("Gamma"), dtl::TypeId<int>::Get(), 4);
  EXPECT_EQ(pending.GetId(), 0xFFFF);

  qotNetData table;
  master.WriteMsgTable(table, 0, master.GetMsgCount());
  ASSERT_TRUE(table.IsValid());
  EXPECT_EQ(table.GetTypeId(), nullptr);
  EXPECT_EQ(client.ReadMsgTable(table), 18);
  for (u16 id = 0; id < 18; ++id) EXPECT_EQ(client.FindMsgById(id).GetName(), master.FindMsgById(id).GetName());
  // The pending description itself took its id and kept its type.
  EXPECT_EQ(pending.GetId(), 17);
  EXPECT_EQ(client.FindMsgById(17).GetTypeId(), dtl::TypeId<int>::Get());
  EXPECT_EQ(client.FindMsgById(16).GetSize(), -2);

  // Entries 15 to 17 only: three records; reading them again changes nothing.
  qotNetData part;
  master.WriteMsgTable(part, 15, 18);
  EXPECT_EQ(client.ReadMsgTable(part), 18);
  qotNetData none;
  master.WriteMsgTable(none, 5, 5);
  EXPECT_FALSE(none.IsValid());

  // A known name with another size is refused and the registered one stays.
  EXPECT_FALSE(master.FindMsg(HashStringNS("Alpha"), nullptr, 4).IsValid());
  EXPECT_EQ(master.FindMsg(HashStringNS("Alpha"), nullptr, 0).GetId(), 15);
}

TEST_F(NetMsgReg, NamesAreBoundedAndDefaultHandlersReachEveryDescription) {
  qotNetMsgReg reg;
  ASSERT_TRUE(reg.Init(1));
  EXPECT_TRUE(reg.FindMsg(HashStringNS(std::string(62, 'n').c_str()), nullptr, 0).IsValid());
  EXPECT_FALSE(reg.FindMsg(HashStringNS(std::string(63, 'n').c_str()), nullptr, 0).IsValid());

  TCalls calls;
  reg.AddNewMsgListener(TNetNewMsgListener(&calls, &TCalls::OnNew));
  reg.AddDefaultHandler(calls.Handler());
  const qotNetMsgDesc later = reg.FindMsg(HashStringNS("Later"), nullptr, 0);
  EXPECT_EQ(calls.announced, std::vector<std::string>{"Later"});
  for (s32 id = 0; id < reg.GetMsgCount(); ++id) Call(reg.FindMsgById(u16(id)));
  EXPECT_EQ(calls.count, reg.GetMsgCount());
  reg.RemoveDefaultHandler(calls.Handler());
  EXPECT_TRUE(later.GetHandlers()->empty());
}

TEST_F(NetMsgReg, BridgedRegistryCopiesIdsAndSharesLaterHandlers) {
  qotNetMsgReg master, child;
  ASSERT_TRUE(master.Init(1));
  master.FindMsg(HashStringNS("One"), nullptr, 0);
  master.FindMsg(HashStringNS("Two"), nullptr, -2);
  child.Init(2);
  ASSERT_TRUE(child.Get()->Bridge(master.Get()));
  ASSERT_EQ(child.GetMsgCount(), master.GetMsgCount());
  EXPECT_EQ(child.FindMsgById(16).GetName(), HashStringNS("Two"));

  TCalls calls;
  const qotNetMsgDesc two = master.FindMsgById(16);
  two.AddHandler(calls.Handler());
  Call(child.FindMsgById(16));
  EXPECT_EQ(calls.count, 1);
  EXPECT_TRUE(master.HasMsg(child.FindMsgById(16)));
  // A name learnt by the master reaches the child.
  master.FindMsg(HashStringNS("Three"), nullptr, 0);
  EXPECT_EQ(child.FindMsgById(17).GetName(), HashStringNS("Three"));
  two.RemoveHandler(calls.Handler());
  EXPECT_TRUE(child.FindMsgById(16).GetHandlers()->empty());
  // Resetting the master lets go of the child's link and of its descriptions.
  master.Get()->Reset();
  EXPECT_EQ(child.Get()->mParent, nullptr);
  EXPECT_EQ(two.GetId(), 0xFFFF);
}

// Registries bridged to one master (the clients of one listener) keep sharing ids whichever of them
// learns a name first.
TEST_F(NetMsgReg, ANameOneBridgedRegistryLearnsReachesItsSiblings) {
  qotNetMsgReg master, first, second;
  ASSERT_TRUE(master.Init(1));
  ASSERT_TRUE(first.Init(1) && first.Get()->Bridge(master.Get()));
  ASSERT_TRUE(second.Init(1) && second.Get()->Bridge(master.Get()));
  const u16 x = first.FindMsg(HashStringNS("X"), nullptr, 0).GetId();
  const u16 y = second.FindMsg(HashStringNS("Y"), nullptr, 0).GetId();
  for (const qotNetMsgReg* reg : {&master, &first, &second}) {
    EXPECT_EQ(reg->FindMsgById(x).GetName(), HashStringNS("X"));
    EXPECT_EQ(reg->FindMsgById(y).GetName(), HashStringNS("Y"));
    EXPECT_EQ(reg->GetMsgCount(), master.GetMsgCount());
  }
}

TEST_F(NetMsgReg, ContainerSubscribesAndDetaches) {
  qotNetMsgReg reg;
  ASSERT_TRUE(reg.Init(1));
  TCalls calls, other;
  qotNetMsgDescContainer container;
  ASSERT_TRUE(container.Attach(reg));
  container.SetDefaultHandler(calls.Handler());
  container.Subscribe(HashStringNS("Hello"));
  container.SubscribeData(HashStringNS("Blob"), other.Handler());
  EXPECT_TRUE(container.HasMsg(HashStringNS("Hello")));
  EXPECT_FALSE(container.HasMsg(HashStringNS("Unknown")));
  Call(reg.FindMsg(HashStringNS("Hello"), nullptr, 0));
  Call(reg.FindMsg(HashStringNS("Blob"), nullptr, -2));
  EXPECT_EQ(calls.count, 1);
  EXPECT_EQ(other.count, 1);
  // Attaching again takes every handler away.
  EXPECT_FALSE(container.Attach(qotNetMsgReg()));
  EXPECT_TRUE(reg.FindMsg(HashStringNS("Hello"), nullptr, 0).GetHandlers()->empty());
  EXPECT_TRUE(reg.FindMsg(HashStringNS("Blob"), nullptr, -2).GetHandlers()->empty());
  EXPECT_FALSE(container.GetMsgDesc(HashStringNS("Hello")).IsValid());
}

TEST_F(NetMsgReg, TablesFromAPeerThatLieAreRefusedWhole) {
  std::vector<u8> unterminated(72, 'x');
  struct TCase {
    const char* what;
    qotNetData table;
  } cases[] = {
      {"count beyond the records", Table(3, {Record("A", 0), Record("B", 0)})},
      {"count past any registry", Table(0x10000, {Record("A", 0)})},
      {"name without terminator", Table(1, {unterminated})},
      {"name of 63 characters", Table(1, {Record(std::string(63, 'n'), 0)})},
      {"size that is no size", Table(1, {Record("A", -7)})},
      {"no stream", qotNetData::CreateWithData(nullptr, -2, "junk", 4)},
      {"empty", qotNetData()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    qotNetMsgReg reg;
    ASSERT_TRUE(reg.Init(2));
    EXPECT_EQ(reg.ReadMsgTable(c.table), -1);
    EXPECT_EQ(reg.GetMsgCount(), 15);
  }
  // The largest legitimate name and many records still go through.
  std::vector<std::vector<u8>> many;
  for (int i = 0; i < 2000; ++i) many.push_back(Record("Msg" + std::to_string(i), i % 3 == 0 ? -2 : i));
  many.push_back(Record(std::string(62, 'n'), 0));
  qotNetMsgReg reg;
  ASSERT_TRUE(reg.Init(2));
  EXPECT_EQ(reg.ReadMsgTable(Table(2001, many)), 15 + 2001);
  EXPECT_EQ(reg.FindMsgById(15 + 2000).GetName(), HashStringNS(std::string(62, 'n').c_str()));
}

}  // namespace

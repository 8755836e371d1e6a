// Remote bound objects: stored tables, their ages and received flags, the handler set that passes
// requests to the owning client, and the event messages the delegate builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/bindings/CRemoteBindedObj.h"
#include "qot/bindings/TBindManager.h"
#include "qot/dtl/TypeId.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/clock.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct TRecordingClient : IRemoteBindingsClient {
  std::vector<std::string> calls;
  std::vector<CPropTable> messages;
  void RequestGetProperties(CPropTable& out, CRemoteBindedObj& object) override {
    calls.push_back("get-properties");
    object.GetProperties(out);
  }
  void RequestSetProperties(CRemoteBindedObj&, CPropTable&) override { calls.push_back("set-properties"); }
  void RequestGetActions(CPropTable&, CRemoteBindedObj&) override { calls.push_back("get-actions"); }
  void RequestDoAction(CRemoteBindedObj&, CPropTable&, const HashStringNS& name) override {
    calls.push_back(std::string("action ") + name.GetText());
  }
  void Keep(const char* kind, const CPropTable& m) {
    calls.push_back(kind);
    messages.push_back(m);
  }
  void SendAttachEvent(const CPropTable& m) override { Keep("attach", m); }
  void SendPropertyEvent(const CPropTable& m) override { Keep("property", m); }
  void SendActionEvent(const CPropTable& m) override { Keep("action", m); }
  void SendNodeEvent(const CPropTable& m) override { Keep("node", m); }
  void SendRequest(const CPropTable& m) override { Keep("request", m); }
};

std::vector<std::string> Names(const CPropTable& t) {
  std::vector<std::string> names;
  for (u32 i = 0; i < t.Size(); ++i) names.push_back(t.GetName(i).GetText());
  return names;
}

struct RemoteBinded : ::testing::Test {
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreatePropHolder());
    CreateBindings();
  }
  void TearDown() override {
    DestroyBindings();
    DestroyPropHolder();
    CHStrMgr::Shutdown();
  }
};

TEST_F(RemoteBinded, TablesAreCopiesWithAgesAndReceivedFlags) {
  CRemoteBindedObj object;
  EXPECT_FALSE(object.PropertiesReceived());
  CPropTable table;
  table.CreateBody();
  table.Add(HashStringNS("Health"), 40);
  object.SetProperties(table);
  table.Add(HashStringNS("Later"), 1);
  CPropTable stored;
  object.GetProperties(stored);
  EXPECT_EQ(stored.Size(), 1u);
  EXPECT_TRUE(object.PropertiesReceived());
  EXPECT_FALSE(object.ActionsReceived());
  EXPECT_LT(object.GetPropertiesAge(), 1000u);
  object.SetActions(table);
  object.ResetTimes();
  EXPECT_FALSE(object.PropertiesReceived());
  EXPECT_FALSE(object.ActionsReceived());
  // A start ahead of the clock reads as age 0, never as a huge one.
  TRemoteStopwatch watch;
  watch.mStart = sal::GetTickMs() + 100000;
  EXPECT_EQ(watch.Age(), 0u);
  watch.mStopped = true;
  EXPECT_EQ(watch.Age(), watch.mStart);
}

TEST_F(RemoteBinded, EventMessagesNameTheDelegateThenTheEventAndNeedAClient) {
  TRecordingClient client;
  CRemoteBindedDelegate none;
  none.SendAttach(HashStringNS("panel"));
  none.SendRequest(CPropTable());
  EXPECT_TRUE(client.calls.empty());

  CRemoteBindedDelegate delegate;
  delegate.Set(&client, HashStringNS("d-7"), HashStringNS("Inspector"));
  delegate.SendAttach(HashStringNS("panel"));
  CPropTable value;
  value.CreateBody();
  value.Add(HashStringNS("Value"), 3);
  delegate.SendPropertyChanged(HashStringNS("Ammo"), qotBindedProperty(value));
  CPropTable params;
  params.CreateBody();
  delegate.SendActionChanged(qotBindedProperty(value), HashStringNS("Fire"), params, HashStringNS("Power"));
  dtl::vector<HashStringNS> path;
  path.push_back(HashStringNS("root"));
  path.push_back(HashStringNS("arm"));
  delegate.SendNodeValueChanged(qotBindedProperty(value), HashStringNS("arm"), path);
  delegate.SendRequest(params);
  EXPECT_EQ(client.calls, (std::vector<std::string>{"attach", "property", "action", "node", "request"}));
  const struct {
    std::vector<std::string> params;
  } expected[] = {{{"IdAttach"}},
                  {{"PropertyName", "Property"}},
                  {{"ActionOwner", "ActionName", "ActionParams", "ChangedParam"}},
                  {{"NodeValue", "NodeName", "NodePath"}},
                  {{}}};
  for (size_t i = 0; i < client.messages.size(); ++i) {
    const CPropTable& m = client.messages[i];
    EXPECT_EQ(Names(m), (std::vector<std::string>{"ParamsAux", "Params"})) << i;
    const CPropTable* aux = m.FindValue<CPropTable>(HashStringNS("ParamsAux"));
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(Names(*aux), (std::vector<std::string>{"Id", "Name"}));
    EXPECT_EQ(aux->FindValue<HashStringNS>(HashStringNS("Name"))->GetText(), std::string("Inspector"));
    const CPropTable* p = m.FindValue<CPropTable>(HashStringNS("Params"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Names(*p), expected[i].params) << i;
  }
  const CPropTable* node = client.messages[3].FindValue<CPropTable>(HashStringNS("Params"));
  const auto* sent = node->FindValue<dtl::vector<HashStringNS>>(HashStringNS("NodePath"));
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->size(), 2u);
}

TEST_F(RemoteBinded, TheHandlerSetPassesRequestsToTheOwnerAndRegistersTwiceAsTwo) {
  TRecordingClient client;
  CRemoteBindedObj object;
  object.SetOwner(&client, HashStringNS("CPlayer"), 0x1000);
  CPropTable table;
  table.CreateBody();
  table.Add(HashStringNS("Health"), 40);
  object.SetProperties(table);
  const u32 type = dtl::TypeId<CRemoteBindedObj>::Id();
  ASSERT_TRUE(RegisterRemoteBindedObjBindings());
  ASSERT_TRUE(RegisterRemoteBindedObjBindings());
  EXPECT_EQ(GetBindManager()->GetHolderCount(type), 2u);
  CPropTable out, params;
  EXPECT_TRUE(BindGetProperties(type, out, &object, true));
  EXPECT_TRUE(BindDoAction(type, params, &object, HashStringNS("Respawn")));
  EXPECT_EQ(client.calls, (std::vector<std::string>{"get-properties", "get-properties", "action Respawn", "action Respawn"}));
  EXPECT_EQ(out.Size(), 1u);
  ASSERT_TRUE(UnregisterRemoteBindedObjBindings());
  EXPECT_EQ(GetBindManager()->GetHolderCount(type), 0u);
  // An object with no client answers true and asks nobody.
  CRemoteBindedObj orphan;
  ASSERT_TRUE(RegisterRemoteBindedObjBindings());
  client.calls.clear();
  EXPECT_TRUE(BindSetProperties(type, table, &orphan));
  EXPECT_TRUE(client.calls.empty());
  UnregisterRemoteBindedObjBindings();
}

}  // namespace

// The server bindings service over a real loop-back connection with a raw client: what a late
// subscriber gets, requests that reach only objects the service sent (under their session handle,
// never their address), property edits and actions, handlers fired by the client, the blocking
// question answered or abandoned, attach and sub-attach detaching, deletions, and the image record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/CDebugService_ServerBindings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CCompressedInputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "DebugNetTest.h"
#include "BindingsFixture.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::HashStringNS;
using qot::TBindActionHandler;
using qot::TBindGetHandler;
using qot::TBindingMethods;
using qot::TBindSetHandler;

// The sample object: "Health" to read and write, "Heal" {"Amount"} to run.
struct TSample {
  int health = 10;
  int events = 0;
  resFileId file;
  dtl::vector<resFileId> files;
  dtl::vector<resFileId> listed;
  void OnClick(CPropTable& params) {
    ++events;
    params.Add<int>(HashStringNS("Seen"), events);
  }
  void OnOpen(const HashStringNS&) {}
  void OnProperty(const HashStringNS&, const qotBindedProperty&) {}
  bool OnNode(const qotBindedProperty&, const HashStringNS&, const dtl::vector<HashStringNS>&) { return true; }
  void OnActionParam(qotBindedProperty, const HashStringNS&, CPropTable&, const HashStringNS&) {}
};

bool GetProps(u32, CPropTable& out, const void* object) {
  out.Add<int>(HashStringNS("Health"), static_cast<const TSample*>(object)->health);
  out.Add<TExposerEventHandler>(HashStringNS("OnPoke"),
                                TExposerEventHandler(const_cast<TSample*>(static_cast<const TSample*>(object)), &TSample::OnClick));
  return true;
}
bool SetProps(u32, CPropTable& in, void* object) {
  if (const int* health = in.FindValue<int>(HashStringNS("Health"))) static_cast<TSample*>(object)->health = *health;
  if (const resFileId* file = in.FindValue<resFileId>(HashStringNS("File"))) static_cast<TSample*>(object)->file = *file;
  if (const auto* files = in.FindValue<dtl::vector<resFileId>>(HashStringNS("Files")))
    static_cast<TSample*>(object)->files = *files;
  if (const auto* list = in.FindValue<dtl::vector<qotBindedProperty>>(HashStringNS("List")))
    for (const qotBindedProperty& each : *list)
      if (const resFileId* file = each.GetTable().FindValue<resFileId>(HashStringNS("File")))
        static_cast<TSample*>(object)->listed.push_back(*file);
  return true;
}
bool GetActions(u32, CPropTable& out, const void*) {
  CPropTable heal;
  heal.CreateBody();
  heal.Add<int>(HashStringNS("Amount"), 0);
  out.Add<CPropTable>(HashStringNS("Heal"), heal);
  return true;
}
bool DoAction(u32, CPropTable& params, void* object, const HashStringNS& name) {
  if (name != HashStringNS("Heal")) return false;
  const int* amount = params.FindValue<int>(HashStringNS("Amount"));
  static_cast<TSample*>(object)->health += amount ? *amount : 0;
  params.AddUnique<int>(HashStringNS("Health"), static_cast<TSample*>(object)->health, true);
  return true;
}

CPropTable Table() {
  CPropTable table;
  table.CreateBody();
  return table;
}

// What the raw client hears, by message name, as tables (resources) or bytes (raw).
struct TClient {
  CDebugMgr_NetClient manager;
  std::vector<u32> results;
  std::vector<std::pair<std::string, CPropTable>> tables;
  std::vector<std::pair<std::string, std::string>> raws;
  std::function<void(const std::string&, CPropTable&)> onTable;
  void OnResult(u32 r) { results.push_back(r); }
  void Res(const char* name, resLock& root) {
    CPropTable table = Table();
    CPropTable::LoadFromRes(table, root);
    tables.emplace_back(name, table);
    if (onTable) onTable(name, table);
  }
#define QOZ_RES(N) \
  void On##N(qotNetConnection&, resLock& root) { Res(#N, root); }
  QOZ_RES(AttachBinding) QOZ_RES(BindingActions) QOZ_RES(BindingProperties) QOZ_RES(SetFileSystemRoot)
  QOZ_RES(DoActionResponse) QOZ_RES(EventHandlerResponse) QOZ_RES(QueryUserValue) QOZ_RES(RefreshBinding)
#undef QOZ_RES
  void Raw(const char* name, const u8* bytes, s32 size) {
    raws.emplace_back(name, std::string(reinterpret_cast<const char*>(bytes), size_t(size)));
  }
  void OnDettach(qotNetConnection&, const u8* b, s32 n) { Raw("DettachBinding", b, n); }
  void OnDelete(qotNetConnection&, const u8* b, s32 n) { Raw("DeleteBinding", b, n); }
  void OnImage(qotNetConnection&, const u8* b, s32 n) { Raw("RegisterImage", b, n); }
  // Answers the layout question at once, "inside".
  void OnLayoutQuestion(qotNetConnection&, const u8*, s32) {
    const u8 inside = 1;
    manager.SendRawToAll(manager.GetMsgDesc("IsInsideLayoutEditRes", nullptr), &inside, 1, 0);
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& t : tables) n += t.first == name;
    for (const auto& r : raws) n += r.first == name;
    return n;
  }
  const CPropTable* Last(const std::string& name) const {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it)
      if (it->first == name) return &it->second;
    return nullptr;
  }
  void Send(const char* name, CPropTable& table) {
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    CPropTable::SaveToRes(root, table, nullptr, nullptr);
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    if (res::EditRes::ToRes(edit, *resource)) manager.SendResToAll(manager.GetMsgDescRes(name), *resource, 0);
    resource->ReleaseRef();
  }
  // The user's answer to the server's question: the property's parameters.
  void Answer(const CPropTable& params) {
    CPropTable wrapped = Table();
    CPropTable aux = Table();
    aux.Add<HashStringNS>(HashStringNS("mytype"), HashStringNS("qotBindedProperty"));
    wrapped.Add<CPropTable>(HashStringNS("ParamsAux"), aux);
    wrapped.Add<CPropTable>(HashStringNS("params"), params);
    CPropTable reply = Table();
    reply.Add<CPropTable>(HashStringNS("Property"), wrapped);
    Send("QueryUserValueRes", reply);
  }
};

struct DebugBindingsTest : test::DebugNetTest {
  TSample sample;
  TBindingMethods methods;
  void SetUp() override {
    test::DebugNetTest::SetUp();
    qot::CreateBindings();
    qot::CreateExposeCore();
    methods.mGetProperties = TBindGetHandler(&GetProps);
    methods.mSetProperties = TBindSetHandler(&SetProps);
    methods.mGetActions = TBindGetHandler(&GetActions);
    methods.mDoAction = TBindActionHandler(&DoAction);
    qot::RegisterBindings(dtl::TypeId<TSample>::Id(), methods);
  }
  void TearDown() override {
    qot::DestroyExposeCore();
    qot::DestroyBindings();
    test::DebugNetTest::TearDown();
  }
  void Connect(TClient& client, u16 port) {
    ASSERT_TRUE(client.manager.Init());
    ASSERT_TRUE(client.manager.Connect("127.0.0.1", port, CDebugMgr_NetClient::TResultDelegate(&client, &TClient::OnResult)));
#define QOZ_RES(N) client.manager.RegisterResHandler(#N, TResHandler(&client, &TClient::On##N), nullptr);
    QOZ_RES(AttachBinding) QOZ_RES(BindingActions) QOZ_RES(BindingProperties) QOZ_RES(SetFileSystemRoot)
    QOZ_RES(DoActionResponse) QOZ_RES(EventHandlerResponse) QOZ_RES(QueryUserValue) QOZ_RES(RefreshBinding)
#undef QOZ_RES
    client.manager.RegisterRawHandler("DettachBinding", TRawHandler(&client, &TClient::OnDettach), nullptr);
    client.manager.RegisterRawHandler("DeleteBinding", TRawHandler(&client, &TClient::OnDelete), nullptr);
    client.manager.RegisterRawHandler("RegisterImage", TRawHandler(&client, &TClient::OnImage), nullptr);
    client.manager.RegisterRawHandler("IsInsideLayoutEdit", TRawHandler(&client, &TClient::OnLayoutQuestion), nullptr);
    ASSERT_TRUE(Pump([&] { return !client.results.empty(); }, 5000));
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    res::CEditResRef list = edit.NewCell(res::TYPE_ARRAY);
    list.Add(res::StrData("Bindings"));
    root.AddPairCell(HashStringNS("Services"), list);
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    ASSERT_TRUE(res::EditRes::ToRes(edit, *resource));
    client.manager.SendResToAll(client.manager.GetMsgDescRes("MsgSuscribe"), *resource, 0);
    resource->ReleaseRef();
  }
  // The "panel" attach: the sample as its "Value", a click handler, a sub-attach "child".
  qotBB_Attach Panel() {
    qotBB_Attach panel;
    panel.SetAttachId(HashStringNS("panel"));
    panel.GetTable().Add<qotBindedObj>(qot::bindingparams::Value<qotBindedObj>::Name(), qotBindedObj::Make(&sample));
    panel.GetTable().Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&sample, &TSample::OnClick));
    CPropTable child = Table();
    child.Add<HashStringNS>(qot::bindingparams::AttachId::Name(), HashStringNS("child"));
    dtl::vector<CPropTable> subs;
    subs.push_back(child);
    panel.GetTable().Add<dtl::vector<CPropTable>>(qot::bindingparams::SubAttaches::Name(), subs);
    return panel;
  }
};

TEST(DebugBindingsImage, TheRecordByteForByte) {
  qot::CHStrMgr::Init();
  const u8 pixels[2 * 1 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
  dtl::vector<u8> record;
  ASSERT_TRUE(CDebugService_ServerBindings::BuildImageRecord(HashStringNS("portrait"), 2, 1, pixels, record));
  const std::vector<u8> head(record.begin(), record.begin() + 4 + 9 + 8);
  EXPECT_EQ(head, (std::vector<u8>{9, 0, 0, 0, 'p', 'o', 'r', 't', 'r', 'a', 'i', 't', 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  const u32 c = record[21] | (record[22] << 8) | (record[23] << 16) | (u32(record[24]) << 24);
  ASSERT_EQ(record.size(), 25u + c);
  qot::CMemInputStream source(record.data() + 25, c);
  qot::CCompressedInputStream inflate(&source);
  EXPECT_EQ(inflate.GetMethod(), 129u);
  u8 back[8] = {};
  EXPECT_EQ(inflate.Read(back, 8), 8u);
  EXPECT_EQ(std::vector<u8>(back, back + 8), std::vector<u8>(pixels, pixels + 8));
  qot::CHStrMgr::Shutdown();
}

TEST(DebugBindingsPaths, FileIdsStayInsideTheDataRoot) {
  const struct {
    const char* path;
    bool kept;
  } cases[] = {{"data/models/a.txt", true}, {"", true},          {"/etc/passwd", false}, {"..", false},
               {"data/../../x", false},     {"C:/x", false},      {"\\\\host\\x", false}, {"a..b/c", true}};
  for (const auto& c : cases) EXPECT_EQ(CDebugService_ServerBindings::IsConfinedPath(c.path), c.kept) << c.path;
}

TEST_F(DebugBindingsTest, ALateClientGetsTheStateAndReachesOnlySentObjects) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerBindings bindings;
  ASSERT_TRUE(bindings.Init(&server));
  bindings.SetEnabled(true);
  // Before anybody listens: kept, not sent.
  qot::ExposeAttach(Panel());
  qotBB_Attach hidden;
  hidden.SetAttachId(HashStringNS("hidden"));
  hidden.GetTable().Add<bool>(qot::bindingparams::SendToClient::Name(), false);
  qot::ExposeAttach(hidden);
  const GVec4<unsigned char> pixels[2] = {};
  bindings.RegisterImage(2, 1, pixels, HashStringNS("icon"));
  // A root once set (the core hands its own over when the exposer registers) is never replaced.
  TSample root;
  bindings.SetFileSystemRoot(qotBindedObj::Make(&root));
  const qotBindedObj first = bindings.GetFileSystemRoot();
  EXPECT_TRUE(first.IsValid());
  bindings.SetFileSystemRoot(qotBindedObj::Make(&sample));
  EXPECT_TRUE(bindings.GetFileSystemRoot() == first);
  ASSERT_EQ(bindings.GetAttaches().size(), 1u);

  TClient client;
  Connect(client, server.GetPort());
  ASSERT_TRUE(Pump([&] { return client.Count("AttachBinding") == 1 && client.Count("RegisterImage") == 1; }, 5000));
  EXPECT_EQ(client.Count("SetFileSystemRoot"), 1u);
  // The sample's handle and type from the attach's "Value".
  const CPropTable* attach = client.Last("AttachBinding")->FindValue<CPropTable>(HashStringNS("Attach"));
  ASSERT_NE(attach, nullptr);
  const CPropTable* value = attach->FindValue<CPropTable>(HashStringNS("Value"));
  ASSERT_NE(value, nullptr);
  const CPropTable* aux = value->FindValue<CPropTable>(HashStringNS("ParamsAux"));
  ASSERT_NE(aux, nullptr);
  const int handle = *aux->FindValue<int>(HashStringNS("ObjPtr"));
  const u32 type = *aux->FindValue<unsigned int>(HashStringNS("ObjType"));
  EXPECT_EQ(type, dtl::TypeId<TSample>::Id());
  EXPECT_NE(handle, 0);
  EXPECT_NE(handle, int(reinterpret_cast<uintptr_t>(&sample)));

  const auto request = [&](const char* name, int ptr, u32 objType, const std::function<void(CPropTable&)>& fill) {
    CPropTable table = Table();
    table.Add<int>(HashStringNS("ObjPtr"), ptr);
    table.Add<unsigned int>(HashStringNS("ObjType"), objType);
    if (fill) fill(table);
    client.Send(name, table);
  };
  request("RequestProperties", handle, type, nullptr);
  ASSERT_TRUE(Pump([&] { return client.Count("BindingProperties") == 1; }, 5000));
  const CPropTable* props = client.Last("BindingProperties")->FindValue<CPropTable>(HashStringNS("Properties"));
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(*props->FindValue<int>(HashStringNS("Health")), 10);

  // Edits: under the handle they land; under the address, handle 0 or another type they do not.
  const auto edit = [&](int ptr, u32 objType, int health) {
    request("DoSetProperties", ptr, objType, [&](CPropTable& t) {
      CPropTable p = Table();
      p.Add<int>(HashStringNS("Health"), health);
      t.Add<CPropTable>(HashStringNS("Properties"), p);
    });
  };
  edit(int(reinterpret_cast<uintptr_t>(&sample)), type, 99);
  edit(0, type, 98);
  edit(handle, type + 1, 97);
  edit(handle, type, 25);
  ASSERT_TRUE(Pump([&] { return sample.health != 10; }, 5000));
  EXPECT_EQ(sample.health, 25);

  // A file id from the client outside the data root becomes empty.
  request("DoSetProperties", handle, type, [&](CPropTable& t) {
    CPropTable p = Table();
    p.Add<resFileId>(HashStringNS("File"), resFileId("/etc/passwd"));
    t.Add<CPropTable>(HashStringNS("Properties"), p);
  });
  Run(150);
  EXPECT_TRUE(sample.file.IsEmpty());
  // Nor does one inside a vector of file ids or a vector of tables; a relative one stays.
  request("DoSetProperties", handle, type, [&](CPropTable& t) {
    CPropTable p = Table();
    dtl::vector<resFileId> files;
    files.push_back(resFileId("data/models/a.txt"));
    files.push_back(resFileId("/etc/passwd"));
    p.Add<dtl::vector<resFileId>>(HashStringNS("Files"), files);
    CPropTable element = Table();
    CPropTable params = Table();
    params.Add<resFileId>(HashStringNS("File"), resFileId("../../etc/shadow"));
    element.Add<CPropTable>(HashStringNS("Params"), params);
    CPropTable kept = Table();
    CPropTable keptParams = Table();
    keptParams.Add<resFileId>(HashStringNS("File"), resFileId("data/models/b.txt"));
    kept.Add<CPropTable>(HashStringNS("Params"), keptParams);
    dtl::vector<CPropTable> list;
    list.push_back(element);
    list.push_back(kept);
    p.Add<dtl::vector<CPropTable>>(HashStringNS("List"), list);
    t.Add<CPropTable>(HashStringNS("Properties"), p);
  });
  ASSERT_TRUE(Pump([&] { return sample.files.size() == 2; }, 5000));
  EXPECT_FALSE(sample.files[0].IsEmpty());
  EXPECT_TRUE(sample.files[1].IsEmpty());
  ASSERT_EQ(sample.listed.size(), 2u);
  EXPECT_TRUE(sample.listed[0].IsEmpty());
  EXPECT_FALSE(sample.listed[1].IsEmpty());

  // Actions: an empty name does nothing; "Heal" answers when asked.
  const auto heal = [&](const char* action, int amount) {
    request("DoBindingAction", handle, type, [&](CPropTable& t) {
      t.Add<HashStringNS>(HashStringNS("action"), HashStringNS(action));
      CPropTable p = Table();
      p.Add<int>(HashStringNS("Amount"), amount);
      p.Add<bool>(HashStringNS("WaitForResponse"), true);
      t.Add<CPropTable>(HashStringNS("Params"), p);
    });
  };
  heal("", 100);
  heal("Heal", 5);
  ASSERT_TRUE(Pump([&] { return client.Count("DoActionResponse") == 1; }, 5000));
  EXPECT_EQ(sample.health, 30);
  const CPropTable* after = client.Last("DoActionResponse")->FindValue<CPropTable>(HashStringNS("Params"));
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(*after->FindValue<int>(HashStringNS("Health")), 30);

  // "RequestActions" for 0: an empty "Actions".
  request("RequestActions", 0, type, nullptr);
  ASSERT_TRUE(Pump([&] { return client.Count("BindingActions") == 1; }, 5000));
  const CPropTable* none = client.Last("BindingActions")->FindValue<CPropTable>(HashStringNS("Actions"));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Size(), 0u);

  // The click handler announced with "panel": fired, answered.
  CPropTable event = Table();
  CPropTable eventAux = Table();
  eventAux.Add<HashStringNS>(HashStringNS("Id"), HashStringNS("panel"));
  eventAux.Add<HashStringNS>(HashStringNS("Name"), HashStringNS("OnClick"));
  event.Add<CPropTable>(HashStringNS("ParamsAux"), eventAux);
  CPropTable eventParams = Table();
  eventParams.Add<bool>(HashStringNS("WaitForResponse"), true);
  event.Add<CPropTable>(HashStringNS("Params"), eventParams);
  client.Send("ExposerEventDelegate", event);
  CPropTable unknown = event.Clone();
  unknown.GetValueW<CPropTable>(0)->AddUnique<HashStringNS>(HashStringNS("Name"), HashStringNS("Other"), true);
  client.Send("ExposerEventDelegate", unknown);
  ASSERT_TRUE(Pump([&] { return client.Count("EventHandlerResponse") == 1; }, 5000));
  Run(100);
  EXPECT_EQ(sample.events, 1);
  EXPECT_EQ(client.Count("EventHandlerResponse"), 1u);
  const CPropTable* seen = client.Last("EventHandlerResponse")->FindValue<CPropTable>(HashStringNS("Params"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(*seen->FindValue<int>(HashStringNS("Seen")), 1);

  // Detaching a sub-attach sends nothing; the attach itself, its id.
  qot::ExposeDetach(HashStringNS("panel::child"));
  EXPECT_EQ(bindings.FindAttach(HashStringNS("panel::child")), nullptr);
  EXPECT_NE(bindings.FindAttach(HashStringNS("panel")), nullptr);
  qot::ExposeDetach(HashStringNS("panel"));
  ASSERT_TRUE(Pump([&] { return client.Count("DettachBinding") >= 1; }, 5000));
  Run(50);
  ASSERT_EQ(client.Count("DettachBinding"), 1u);
  EXPECT_EQ(client.raws.back().second, "panel");

  // The detached panel's click no longer reaches its handler; a panel attached again under the id
  // reaches its own.
  client.Send("ExposerEventDelegate", event);
  Run(150);
  EXPECT_EQ(sample.events, 1);
  TSample other;
  qotBB_Attach again;
  again.SetAttachId(HashStringNS("panel"));
  again.GetTable().Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&other, &TSample::OnClick));
  qot::ExposeAttach(again);
  ASSERT_TRUE(Pump([&] { return client.Count("AttachBinding") >= 2; }, 5000));
  client.Send("ExposerEventDelegate", event);
  ASSERT_TRUE(Pump([&] { return other.events == 1; }, 5000));
  EXPECT_EQ(sample.events, 1);
  qot::ExposeDetach(HashStringNS("panel"));
  ASSERT_TRUE(Pump([&] { return client.Count("DettachBinding") == 2; }, 5000));

  // The sample deleted: its handle is announced and no longer reached, nor is the handler its
  // properties announced (under the empty id of their nested table).
  CPropTable poke = event.Clone();
  poke.GetValueW<CPropTable>(0)->AddUnique<HashStringNS>(HashStringNS("Id"), HashStringNS(), true);
  poke.GetValueW<CPropTable>(0)->AddUnique<HashStringNS>(HashStringNS("Name"), HashStringNS("OnPoke"), true);
  client.Send("ExposerEventDelegate", poke);
  ASSERT_TRUE(Pump([&] { return sample.events == 2; }, 5000));
  bindings.DeleteBindedObj(static_cast<const void*>(&sample));
  ASSERT_TRUE(Pump([&] { return client.Count("DeleteBinding") == 1; }, 5000));
  const std::string deleted = client.raws.back().second;
  ASSERT_EQ(deleted.size(), 4u);
  EXPECT_EQ(int(u8(deleted[0]) | (u8(deleted[1]) << 8)), handle);
  edit(handle, type, 1);
  client.Send("ExposerEventDelegate", poke);
  Run(150);
  EXPECT_EQ(sample.health, 30);
  EXPECT_EQ(sample.events, 2);
  bindings.DeleteBindedObj(static_cast<const void*>(&client));
  ASSERT_TRUE(Pump([&] { return client.Count("DeleteBinding") == 2; }, 5000));

  client.manager.Shutdown();
  bindings.Shutdown();
  server.Shutdown();
}

// The blocking question: answered by the client (the second asked waits for its own answer), and
// ended at once when the client goes.
TEST_F(DebugBindingsTest, AQuestionWaitsForItsOwnAnswerOrItsClient) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerBindings bindings;
  ASSERT_TRUE(bindings.Init(&server));
  bindings.SetEnabled(true);
  TClient client;
  Connect(client, server.GetPort());
  ASSERT_TRUE(Pump([&] { return bindings.GetSubscribers().size() == 1 && client.Count("SetFileSystemRoot") == 1; }, 5000));
  int answers = 0;
  client.onTable = [&](const std::string& name, CPropTable& table) {
    if (name != "QueryUserValue") return;
    const CPropTable* property = table.FindValue<CPropTable>(HashStringNS("Property"));
    ASSERT_NE(property, nullptr);
    CPropTable params = property->FindValue<CPropTable>(HashStringNS("params"))->Clone();
    params.AddUnique<int>(HashStringNS("Answer"), ++answers, true);
    client.Answer(params);
  };
  for (int round = 1; round <= 2; ++round) {
    CPropTable request = Table();
    request.Add<int>(HashStringNS("Asked"), 7);
    ASSERT_TRUE(bindings.QueryUserValue(request, HashStringNS("How much?")));
    EXPECT_EQ(*request.FindValue<int>(HashStringNS("Answer")), round);
    EXPECT_EQ(*request.FindValue<int>(HashStringNS("Asked")), 7);
  }
  client.onTable = nullptr;
  // The layout question ends on its own answer, not after the whole wait.
  const u64 asked = sal::GetTickMs();
  EXPECT_TRUE(bindings.IsInsideLayoutEdit());
  EXPECT_LT(sal::GetTickMs() - asked, 5000u);
  // The client goes while the question waits: it ends long before 10 s, unanswered.
  client.manager.Disconnect();
  CPropTable request = Table();
  const u64 start = sal::GetTickMs();
  const bool answered = bindings.QueryUserValue(request, HashStringNS("Anyone?"));
  EXPECT_LT(sal::GetTickMs() - start, 5000u);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(bindings.IsInsideLayoutEdit());
  bindings.Shutdown();
  server.Shutdown();
}

// A question asked by a client's request (a click on the panel) waits inside the update of that
// client's link: the answer the client sent right behind the click still reaches it, long before the
// wait would give up, and the click's handler goes on with it. A client that goes instead ends the
// wait at once, and the link it came by is left to close after the handler.
struct TAsker {
  CDebugService_ServerBindings* bindings = nullptr;
  int answer = 0;
  bool done = false;
  bool asked = false;
  u64 waitedMs = 0;
  // Clicks being handled now, one inside another, the most of them seen, and those handled.
  int depth = 0;
  int deepest = 0;
  int handled = 0;
  void OnClick(CPropTable&) {
    deepest = std::max(deepest, ++depth);
    CPropTable request = Table();
    request.Add<int>(HashStringNS("Answer"), 0);
    const u64 start = sal::GetTickMs();
    asked = bindings->QueryUserValue(request, HashStringNS("Which one?"));
    waitedMs = sal::GetTickMs() - start;
    if (const int* value = request.FindValue<int>(HashStringNS("Answer"))) answer = *value;
    done = true;
    --depth;
    ++handled;
  }
};

// The asker's panel attached, a client subscribed, and the click the client sends; made after the
// fixture's set-up and gone before its tear-down.
struct TQuestionRig {
  CDebugMgr_NetServer server;
  CDebugService_ServerBindings bindings;
  TAsker asker;
  qotBB_Attach panel;
  TClient client;
  CPropTable event;
};

struct DebugBindingsQuestionTest : DebugBindingsTest {
  std::unique_ptr<TQuestionRig> rig;
  void SetUp() override {
    DebugBindingsTest::SetUp();
    rig = std::make_unique<TQuestionRig>();
    ASSERT_TRUE(rig->server.Init(0));
    ASSERT_TRUE(rig->bindings.Init(&rig->server));
    rig->bindings.SetEnabled(true);
    rig->asker.bindings = &rig->bindings;
    rig->panel.SetAttachId(HashStringNS("asker"));
    rig->panel.GetTable().Add<TExposerEventHandler>(HashStringNS("OnClick"),
                                                    TExposerEventHandler(&rig->asker, &TAsker::OnClick));
    qot::ExposeAttach(rig->panel);
    Connect(rig->client, rig->server.GetPort());
    ASSERT_TRUE(Pump([&] { return rig->bindings.GetSubscribers().size() == 1 && rig->client.Count("AttachBinding") == 1; },
                     5000));
    rig->event = Table();
    CPropTable eventAux = Table();
    eventAux.Add<HashStringNS>(HashStringNS("Id"), HashStringNS("asker"));
    eventAux.Add<HashStringNS>(HashStringNS("Name"), HashStringNS("OnClick"));
    rig->event.Add<CPropTable>(HashStringNS("ParamsAux"), eventAux);
    rig->event.Add<CPropTable>(HashStringNS("Params"), Table());
  }
  void TearDown() override {
    if (rig) {
      qot::ExposeDetach(HashStringNS("asker"));
      rig->client.manager.Shutdown();
      rig->bindings.Shutdown();
      rig->server.Shutdown();
      rig.reset();
    }
    DebugBindingsTest::TearDown();
  }
};

TEST_F(DebugBindingsQuestionTest, AQuestionAskedByAClientsRequestGetsTheAnswerBehindIt) {
  for (int round = 1; round <= 2; ++round) {
    rig->asker.done = false;
    rig->client.Send("ExposerEventDelegate", rig->event);
    CPropTable params = Table();
    params.Add<int>(HashStringNS("Answer"), 40 + round);
    rig->client.Answer(params);
    ASSERT_TRUE(Pump([&] { return rig->asker.done; }, 30000));
    EXPECT_TRUE(rig->asker.asked);
    EXPECT_EQ(rig->asker.answer, 40 + round);
    EXPECT_LT(rig->asker.waitedMs, 5000u);
    ASSERT_TRUE(Pump([&] { return rig->client.Count("QueryUserValue") == size_t(round); }, 5000));
  }
  rig->asker.done = false;
  rig->asker.answer = 0;
  rig->client.Send("ExposerEventDelegate", rig->event);
  rig->client.manager.Disconnect();
  ASSERT_TRUE(Pump([&] { return rig->asker.done; }, 30000));
  EXPECT_FALSE(rig->asker.asked);
  EXPECT_LT(rig->asker.waitedMs, 5000u);
  ASSERT_TRUE(Pump([&] { return rig->bindings.GetSubscribers().empty(); }, 5000));
}

// A client that sends click after click, each asking, answers none but the last: every click is
// handled, yet questions wait inside one another only a few deep (a wait reads the link again, so
// without a bound the depth, and the stack, would follow the client).
TEST_F(DebugBindingsQuestionTest, QuestionsAskedWhileOthersWaitNestOnlyAFewDeep) {
  constexpr int kClicks = 24;
  for (int i = 0; i < kClicks; ++i) rig->client.Send("ExposerEventDelegate", rig->event);
  CPropTable params = Table();
  params.Add<int>(HashStringNS("Answer"), 7);
  rig->client.Answer(params);
  ASSERT_TRUE(Pump([&] { return rig->asker.handled == kClicks; }, 60000));
  EXPECT_EQ(rig->asker.depth, 0);
  EXPECT_GE(rig->asker.deepest, 2);
  EXPECT_LE(rig->asker.deepest, int(CDebugService_ServerBindings::kMaxWaitDepth) + 1);
  // Only the questions that waited were sent.
  ASSERT_TRUE(Pump([&] { return rig->client.Count("QueryUserValue") >= 1; }, 5000));
  Pump([] { return false; }, 200);
  EXPECT_LE(rig->client.Count("QueryUserValue"), size_t(CDebugService_ServerBindings::kMaxWaitDepth));
}

// Attaching one id twice keeps one copy and sends both; a second subscriber makes the first hear
// the attaches again; a refresh replaces the kept table (a sub-attach's inside its parent); reports
// while nobody listens are not queued.
TEST_F(DebugBindingsTest, AttachesAreKeptOncePerIdAndReplayedToEveryoneOnANewSubscriber) {
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerBindings bindings;
  ASSERT_TRUE(bindings.Init(&server));
  bindings.SetEnabled(true);
  TClient first;
  Connect(first, server.GetPort());
  ASSERT_TRUE(Pump([&] { return first.Count("SetFileSystemRoot") == 1; }, 5000));
  bindings.Attach(Panel());
  bindings.Attach(Panel());
  ASSERT_TRUE(Pump([&] { return first.Count("AttachBinding") == 2; }, 5000));
  EXPECT_EQ(bindings.GetAttaches().size(), 1u);

  CPropTable fresh = Table();
  fresh.Add<HashStringNS>(qot::bindingparams::AttachId::Name(), HashStringNS("child"));
  fresh.Add<int>(HashStringNS("Rows"), 3);
  bindings.RefreshAttach(HashStringNS("panel::child"), fresh, 1);
  const CPropTable* child = bindings.FindAttach(HashStringNS("panel::child"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(*child->FindValue<int>(HashStringNS("Rows")), 3);
  bindings.RefreshAttach(HashStringNS("nowhere"), fresh, 1);

  TClient second;
  Connect(second, server.GetPort());
  ASSERT_TRUE(Pump([&] { return second.Count("AttachBinding") == 1 && first.Count("AttachBinding") == 3; }, 5000));
  EXPECT_EQ(second.Count("SetFileSystemRoot"), 1u);
  first.manager.Shutdown();
  second.manager.Shutdown();
  bindings.Shutdown();
  server.Shutdown();
}

// The fixture server of the two-process test: a debug server with "Bindings", exposing the sample
// (properties, "Heal"), a handler of each kind, an image and nested attaches; it reports the port,
// then each change a client makes, to the file QOZ_BINDINGS_OUT names.
TEST_F(DebugBindingsTest, DISABLED_FixtureServer) {
  const char* out = std::getenv("QOZ_BINDINGS_OUT");
  ASSERT_NE(out, nullptr);
  CDebugMgr_NetServer server;
  ASSERT_TRUE(server.Init(0));
  CDebugService_ServerBindings bindings;
  ASSERT_TRUE(bindings.Init(&server));
  bindings.SetEnabled(true);
  qotBB_Attach panel = Panel();
  CPropTable& table = panel.GetTable();
  table.Add<TAttachEventHandler>(HashStringNS("OnOpen"), TAttachEventHandler(&sample, &TSample::OnOpen));
  table.Add<TPropertyValueChangedEventHandler>(HashStringNS("OnProperty"),
                                               TPropertyValueChangedEventHandler(&sample, &TSample::OnProperty));
  table.Add<TTreeNodeEventHandler>(HashStringNS("OnNode"), TTreeNodeEventHandler(&sample, &TSample::OnNode));
  table.Add<TOnActionParamValueChanged>(HashStringNS("OnActionParam"),
                                        TOnActionParamValueChanged(&sample, &TSample::OnActionParam));
  // "child" holds "leaf".
  dtl::vector<CPropTable>* subs =
      table.GetValueW<dtl::vector<CPropTable>>(u32(table.Find<dtl::vector<CPropTable>>(qot::bindingparams::SubAttaches::Name())));
  ASSERT_NE(subs, nullptr);
  CPropTable leaf = Table();
  leaf.Add<HashStringNS>(qot::bindingparams::AttachId::Name(), HashStringNS("leaf"));
  leaf.Add<TExposerEventHandler>(HashStringNS("OnClick"), TExposerEventHandler(&sample, &TSample::OnClick));
  dtl::vector<CPropTable> leaves;
  leaves.push_back(leaf);
  (*subs)[0].Add<dtl::vector<CPropTable>>(qot::bindingparams::SubAttaches::Name(), leaves);
  qot::ExposeAttach(panel);
  GVec4<unsigned char> pixels[4];
  for (u32 i = 0; i < 4; ++i) pixels[i] = GVec4<unsigned char>(u8(i), 2, 3, 255);
  qot::ExposeRegisterImage(2, 2, pixels, HashStringNS("portrait"));
  test::AppendLine(out, "port " + std::to_string(server.GetPort()));
  int reportedHealth = sample.health;
  int reportedEvents = 0;
  Pump([&] {
    if (sample.health != reportedHealth) {
      reportedHealth = sample.health;
      test::AppendLine(out, "health " + std::to_string(reportedHealth));
    }
    if (sample.events != reportedEvents) {
      reportedEvents = sample.events;
      test::AppendLine(out, "clicked " + std::to_string(reportedEvents));
    }
    return reportedHealth != 10 && reportedEvents > 0;
  }, 30000);
  Run(200);
  bindings.Shutdown();
  server.Shutdown();
}

// Proof in two processes: the test process, a raw client, reads the fixture's remote-form tables,
// edits a property and fires a handler, and the fixture reports both.
TEST_F(DebugBindingsTest, AClientInAnotherProcessEditsTheFixturesObject) {
  test::TBindingsFixture fixture;
  ASSERT_TRUE(fixture.Start("bindings_fixture")) << fixture.Output();
  test::TPeerProcess& peer = fixture.peer;
  const int port = fixture.port;
  TClient client;
  Connect(client, u16(port));
  ASSERT_TRUE(Pump([&] { return client.Count("AttachBinding") == 1 && client.Count("RegisterImage") == 1; }, 10000));
  EXPECT_EQ(client.raws[0].second.substr(4, 9), std::string("portrait", 9));

  // The tables in remote form.
  const CPropTable* attach = client.Last("AttachBinding")->FindValue<CPropTable>(HashStringNS("Attach"));
  ASSERT_NE(attach, nullptr);
  const auto kind = [](const CPropTable& table, const char* name) {
    const CPropTable* form = table.FindValue<CPropTable>(HashStringNS(name));
    const CPropTable* aux = form ? form->FindValue<CPropTable>(HashStringNS("ParamsAux")) : nullptr;
    const HashStringNS* type = aux ? aux->FindValue<HashStringNS>(HashStringNS("mytype")) : nullptr;
    const HashStringNS* id = aux ? aux->FindValue<HashStringNS>(HashStringNS("Id")) : nullptr;
    // Names are case-insensitive: they arrive in whatever spelling the receiver met first.
    std::string text = std::string(type ? type->c_str() : "") + "@" + (id ? id->c_str() : "");
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  EXPECT_EQ(kind(*attach, "Value"), "qotbindedobj@");
  EXPECT_EQ(kind(*attach, "OnClick"), "texposereventhandler@panel");
  EXPECT_EQ(kind(*attach, "OnOpen"), "tattacheventhandler@panel");
  EXPECT_EQ(kind(*attach, "OnProperty"), "tpropertyvaluechangedeventhandler@panel");
  EXPECT_EQ(kind(*attach, "OnNode"), "ttreenodeeventhandler@panel");
  EXPECT_EQ(kind(*attach, "OnActionParam"), "tonactionparamvaluechanged@panel");
  const dtl::vector<CPropTable>* subs = attach->FindValue<dtl::vector<CPropTable>>(HashStringNS("SubAttaches"));
  ASSERT_TRUE(subs && subs->size() == 1);
  const dtl::vector<CPropTable>* leaves = (*subs)[0].FindValue<dtl::vector<CPropTable>>(HashStringNS("SubAttaches"));
  ASSERT_TRUE(leaves && leaves->size() == 1);
  EXPECT_EQ(kind((*leaves)[0], "OnClick"), "texposereventhandler@panel::child::leaf");
  const CPropTable* aux = attach->FindValue<CPropTable>(HashStringNS("Value"))->FindValue<CPropTable>(HashStringNS("ParamsAux"));
  const int handle = *aux->FindValue<int>(HashStringNS("ObjPtr"));
  const u32 type = *aux->FindValue<unsigned int>(HashStringNS("ObjType"));

  CPropTable read = Table();
  read.Add<int>(HashStringNS("ObjPtr"), handle);
  read.Add<unsigned int>(HashStringNS("ObjType"), type);
  client.Send("RequestProperties", read);
  ASSERT_TRUE(Pump([&] { return client.Count("BindingProperties") == 1; }, 10000));
  EXPECT_EQ(*client.Last("BindingProperties")->FindValue<CPropTable>(HashStringNS("Properties"))->FindValue<int>(
                HashStringNS("Health")),
            10);
  CPropTable edit = read.Clone();
  CPropTable properties = Table();
  properties.Add<int>(HashStringNS("Health"), 42);
  edit.Add<CPropTable>(HashStringNS("Properties"), properties);
  client.Send("DoSetProperties", edit);
  // The leaf's handler, fired under its full id.
  CPropTable event = Table();
  CPropTable eventAux = Table();
  eventAux.Add<HashStringNS>(HashStringNS("Id"), HashStringNS("panel::child::leaf"));
  eventAux.Add<HashStringNS>(HashStringNS("Name"), HashStringNS("OnClick"));
  event.Add<CPropTable>(HashStringNS("ParamsAux"), eventAux);
  event.Add<CPropTable>(HashStringNS("Params"), Table());
  client.Send("ExposerEventDelegate", event);
  EXPECT_TRUE(test::WaitUntil([&] {
    Run(5);
    return fixture.Reported("health 42") && fixture.Reported("clicked 1");
  }, 30)) << fixture.Output();
  client.manager.Shutdown();
  EXPECT_TRUE(test::WaitUntil([&] { return test::ReapPeer(peer); }, 30));
  test::KillPeer(peer);
  EXPECT_TRUE(WIFEXITED(peer.status) && WEXITSTATUS(peer.status) == 0) << fixture.Output();
}

}  // namespace

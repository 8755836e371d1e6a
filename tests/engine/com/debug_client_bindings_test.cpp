// The client side of "Bindings": the remote form read and written by the client (mirrors, proxies,
// wrapped properties, parent links, limits and depth), and the service over a real loop-back
// connection to a scripted server: cached tables for one frame, requests queued behind a wait and
// run in arrival order, waits ended by time-out and by disconnect, the checked raw messages, and
// the two-process run against the fixture server of the server's suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "com/debug/CDebugMgr_NetClient.h"
#include "com/debug/CDebugMgr_NetServer.h"
#include "numeric/GVec.h"
#include "qot/bindings/CExpose.h"
#include "qot/bindings/DragEvents.h"
#include "qot/bindings/TBindManager.h"
#include "qot/debug/CDebugService_ClientBindings.h"
#include "qot/debug/CDebugService_ServerBindings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/streams/CCompressedOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"
#include "DebugNetTest.h"
#include "BindingsFixture.h"

namespace {
using namespace qoz;
using namespace qoz::qot::dbg;
using qot::CRemoteBindedObj;
using qot::HashStringNS;

HashStringNS N(const char* text) { return HashStringNS(text); }

CPropTable Table() {
  CPropTable table;
  table.CreateBody();
  return table;
}

// {"ParamsAux": {entries}} with "mytype" first.
CPropTable Form(const char* kind, const std::function<void(CPropTable&)>& more = nullptr) {
  CPropTable aux = Table();
  aux.Add<HashStringNS>(N("mytype"), N(kind));
  if (more) more(aux);
  CPropTable form = Table();
  form.Add<CPropTable>(N("ParamsAux"), aux);
  return form;
}

CPropTable ObjectForm(s32 pointer, u32 type, const char* spelling = "qotBindedObj") {
  return Form(spelling, [&](CPropTable& aux) {
    aux.Add<int>(N("ObjPtr"), pointer);
    aux.Add<unsigned int>(N("ObjType"), type);
  });
}

CPropTable HandlerForm(const char* kind, const char* id) {
  return Form(kind, [&](CPropTable& aux) { aux.Add<HashStringNS>(N("Id"), N(id)); });
}

std::string KindOf(const CPropTable& form) {
  const CPropTable* aux = form.FindValue<CPropTable>(N("ParamsAux"));
  const HashStringNS* kind = aux ? aux->FindValue<HashStringNS>(N("mytype")) : nullptr;
  return kind ? kind->c_str() : "";
}

// What the local inspector was told, in order.
struct TRecorder : IExposer {
  std::vector<std::string> calls;
  std::vector<GVec4<unsigned char>> pixels;
  int ShowMsgBox(const HashStringNS& text, const HashStringNS& caption, int buttons, int icon) override {
    calls.push_back("box " + std::string(text.c_str()) + "/" + caption.c_str() + "/" + std::to_string(buttons) + "/" +
                    std::to_string(icon));
    return 0;
  }
  // The user's answer to a question: the text in "answer" when one is set, otherwise 7.
  std::string answer;
  bool QueryUserValue(CPropTable& request, const HashStringNS& message) override {
    if (answer.empty()) request.AddUnique<int>(N("Value"), 7, true);
    else request.AddUnique<HashStringNS>(N("Value"), N(answer.c_str()), true);
    calls.push_back("query");
    asked.push_back(message.c_str());
    return true;
  }
  std::vector<std::string> asked;
  void RegisterImage(unsigned int w, unsigned int h, const GVec4<unsigned char>* p, const HashStringNS& name) override {
    calls.push_back("image " + std::string(name.c_str()) + " " + std::to_string(w) + "x" + std::to_string(h));
    pixels.assign(p, p + w * h);
  }
  void UnRegisterImage(const HashStringNS& name) override { calls.push_back("unimage " + std::string(name.c_str())); }
  void Attach(const qotBB_Attach& attach) override { calls.push_back("attach " + std::string(attach.GetAttachId().c_str())); }
  void Detach(const HashStringNS& id) override { calls.push_back("detach " + std::string(id.c_str())); }
  void RefreshAttach(const HashStringNS& id, const CPropTable&, int flag) override {
    calls.push_back("refresh " + std::string(id.c_str()) + " " + std::to_string(flag));
  }
  void SendAttachCmd(const HashStringNS& id, const CPropTable&) override { calls.push_back("cmd " + std::string(id.c_str())); }
  void RefreshBinding(const qotBindedObj& object) override {
    if (object.GetType() == dtl::TypeId<CRemoteBindedObj>::Id()) calls.push_back("notify");
  }
  void RefreshBindingsType(u32 type) override { calls.push_back("type " + std::to_string(type)); }
  void DeleteBindedObj(const qotBindedObj&) override {}
  void DeleteBindedObj(const void*) override { calls.push_back("forget"); }
  void FocusAttachedControl(const HashStringNS& id) override {
    calls.push_back("focus " + std::to_string(id.GetLength()));
  }
  void StartLoadingLock(const qotBB&) override { calls.push_back("lock"); }
  void StopLoadingLock() override { calls.push_back("unlock"); }
  void BeginLayoutEdit() override {}
  void EndLayoutEdit() override {}
  bool IsInsideLayoutEdit() override { return false; }
  qotBindedObj GetFileSystemRoot() override { return qotBindedObj(); }
  void SetFileSystemRoot(const qotBindedObj&) override {}
  HashStringNS GetExposerName() override { return HashStringNS(); }
  size_t Count(const std::string& call) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
  bool Has(const std::string& call) const { return Count(call) > 0; }
};

// A bindings client that records the events its proxies send.
struct TNullClient : qot::IRemoteBindingsClient {
  std::vector<CPropTable> events;
  void RequestGetProperties(CPropTable&, CRemoteBindedObj&) override {}
  void RequestSetProperties(CRemoteBindedObj&, CPropTable&) override {}
  void RequestGetActions(CPropTable&, CRemoteBindedObj&) override {}
  void RequestDoAction(CRemoteBindedObj&, CPropTable&, const HashStringNS&) override {}
  void SendAttachEvent(const CPropTable& m) override { events.push_back(m); }
  void SendPropertyEvent(const CPropTable& m) override { events.push_back(m); }
  void SendActionEvent(const CPropTable& m) override { events.push_back(m); }
  void SendNodeEvent(const CPropTable& m) override { events.push_back(m); }
  void SendRequest(const CPropTable& m) override { events.push_back(m); }
};

struct ClientRemoteFormTest : test::DebugNetTest {
  TNullClient client;
  CClientRemoteForm form;
  void SetUp() override {
    test::DebugNetTest::SetUp();
    form.SetClient(&client);
  }
  void TearDown() override {
    form.Clear();
    test::DebugNetTest::TearDown();
  }
};

TEST_F(ClientRemoteFormTest, TablesGoingOutNameOnlyMirrorsAndWrapEveryBoundProperty) {
  CRemoteBindedObj* mirror = form.FindOrCreateMirror(5, 77);
  ASSERT_NE(mirror, nullptr);
  int local = 0;
  CPropTable inner = Table();
  inner.Add<qotBindedObj>(N("Local"), qotBindedObj::Make(&local));
  CPropTable table = Table();
  table.Add<qotBindedObj>(N("Local"), qotBindedObj::Make(&local));
  table.Add<qotBindedObj>(N("Mirror"), mirror->GetBindedObj());
  table.Add<qotBindedObj>(N("Empty"), qotBindedObj());
  CPropTable propertyTable = Table();
  propertyTable.Add<int>(N("Value"), 3);
  propertyTable.Add<qotBindedObj>(N("Target"), mirror->GetBindedObj());
  table.Add<qotBindedProperty>(N("Property"), qotBindedProperty(propertyTable));
  dtl::vector<qotBindedProperty> three;
  for (int i = 0; i < 3; ++i) {
    CPropTable each = Table();
    each.Add<int>(N("Value"), i);
    three.push_back(qotBindedProperty(each));
  }
  table.Add<dtl::vector<qotBindedProperty>>(N("List"), three);
  table.Add<CPropTable>(N("Nested"), inner);
  ASSERT_TRUE(form.ToRemoteForm(table));

  // The local object is gone, the others keep their names and order.
  ASSERT_EQ(table.Size(), 5u);
  EXPECT_EQ(table.GetName(0), N("Mirror"));
  EXPECT_EQ(table.GetName(1), N("Empty"));
  EXPECT_EQ(table.GetName(2), N("Property"));
  EXPECT_EQ(table.GetName(3), N("List"));
  const CPropTable* aux = table.GetValue<CPropTable>(0)->FindValue<CPropTable>(N("ParamsAux"));
  EXPECT_EQ(*aux->FindValue<int>(N("ObjPtr")), 5);
  EXPECT_EQ(*aux->FindValue<unsigned int>(N("ObjType")), 77u);
  EXPECT_EQ(KindOf(*table.GetValue<CPropTable>(0)), "qotBindedObj");
  const CPropTable* zero = table.GetValue<CPropTable>(1)->FindValue<CPropTable>(N("ParamsAux"));
  EXPECT_EQ(*zero->FindValue<int>(N("ObjPtr")), 0);
  EXPECT_EQ(*zero->FindValue<unsigned int>(N("ObjType")), 0u);
  const CPropTable& wrapped = *table.GetValue<CPropTable>(2);
  EXPECT_EQ(KindOf(wrapped), "qotBindedProperty");
  const CPropTable* params = wrapped.FindValue<CPropTable>(N("params"));
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(*params->FindValue<int>(N("Value")), 3);
  EXPECT_EQ(KindOf(*params->FindValue<CPropTable>(N("Target"))), "qotBindedObj");
  // The caller's property is not touched: it was converted as a copy.
  EXPECT_NE(propertyTable.FindValue<qotBindedObj>(N("Target")), nullptr);
  const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(3);
  ASSERT_TRUE(list && list->size() == 3);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(KindOf((*list)[i]), "qotBindedProperty");
    EXPECT_EQ(*(*list)[i].FindValue<CPropTable>(N("params"))->FindValue<int>(N("Value")), int(i));
  }
  EXPECT_EQ(inner.Size(), 0u);
}

// The client's attaches: one, "panel".
struct TOneAttach {
  CPropTable panel = Table();
  qotBB_Attach Find(const HashStringNS& id) { return id == N("panel") ? qotBB_Attach(panel) : qotBB_Attach(Table()); }
};

TEST_F(ClientRemoteFormTest, TablesComingInBecomeMirrorsProxiesAndLocalValues) {
  TOneAttach attaches;
  const CPropTable& panel = attaches.panel;
  attaches.panel.Add<HashStringNS>(N("AttachId"), N("panel"));
  form.SetAttachLookup(CClientRemoteForm::TAttachLookup(&attaches, &TOneAttach::Find));
  CPropTable table = Table();
  table.Add<CPropTable>(N("A"), ObjectForm(5, 77));
  table.Add<CPropTable>(N("B"), ObjectForm(5, 77, "QOTBINDEDOBJ"));
  table.Add<CPropTable>(N("C"), ObjectForm(0, 77));
  table.Add<CPropTable>(N("OnClick"), HandlerForm("TExposerEventHandler", "panel"));
  table.Add<CPropTable>(N("OnOther"), HandlerForm("texposereventhandler", "panel"));
  table.Add<CPropTable>(N("OnNode"), HandlerForm("TTreeNodeEventHandler", "panel"));
  table.Add<CPropTable>(N("Strange"), Form("SomethingElse", [](CPropTable& aux) { aux.Add<int>(N("X"), 1); }));
  CPropTable property = Form("qotBindedProperty");
  CPropTable propertyParams = Table();
  propertyParams.Add<int>(N("Value"), 9);
  property.Add<CPropTable>(N("params"), propertyParams);
  table.Add<CPropTable>(N("Prop"), property);
  table.Add<CPropTable>(N("Parent"), Form("ParentAttachImp", [](CPropTable& aux) { aux.Add<HashStringNS>(N("Id"), N("panel")); }));
  table.Add<CPropTable>(N("Lost"), Form("ParentAttachImp", [](CPropTable& aux) { aux.Add<HashStringNS>(N("Id"), N("gone")); }));
  // A vector of plain tables keeps them; a mixed one keeps only the wrapped elements' parameters.
  dtl::vector<CPropTable> plain;
  CPropTable plainOne = Table();
  plainOne.Add<CPropTable>(N("Obj"), ObjectForm(6, 77));
  plain.push_back(plainOne);
  plain.push_back(Table());
  table.Add<dtl::vector<CPropTable>>(N("Plain"), plain);
  dtl::vector<CPropTable> mixed;
  mixed.push_back(Table());
  CPropTable wrappedElement = Form("qotBindedProperty");
  CPropTable wrappedParams = Table();
  wrappedParams.Add<int>(N("Value"), 4);
  wrappedElement.Add<CPropTable>(N("Params"), wrappedParams);
  mixed.push_back(wrappedElement);
  table.Add<dtl::vector<CPropTable>>(N("Mixed"), mixed);
  CPropTable enclosing = Table();
  ASSERT_TRUE(form.FromRemoteForm(table, &enclosing));

  const qotBindedObj* a = table.FindValue<qotBindedObj>(N("A"));
  const qotBindedObj* b = table.FindValue<qotBindedObj>(N("B"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->GetConstObject(), form.FindMirror(5, 77));
  EXPECT_EQ(a->GetType(), dtl::TypeId<CRemoteBindedObj>::Id());
  const qotBindedObj* c = table.FindValue<qotBindedObj>(N("C"));
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->IsValid());
  // One (Id, name) pair, one proxy: the same Id under two names makes two.
  EXPECT_EQ(form.GetProxies().size(), 3u);
  const TExposerEventHandler* click = table.FindValue<TExposerEventHandler>(N("OnClick"));
  ASSERT_TRUE(click && *click);
  CPropTable clickParams = Table();
  clickParams.Add<int>(N("X"), 1);
  (*click)(clickParams);
  ASSERT_EQ(client.events.size(), 1u);
  const CPropTable* eventAux = client.events[0].FindValue<CPropTable>(N("ParamsAux"));
  EXPECT_EQ(*eventAux->FindValue<HashStringNS>(N("Id")), N("panel"));
  EXPECT_EQ(*eventAux->FindValue<HashStringNS>(N("Name")), N("OnClick"));
  EXPECT_TRUE(client.events[0].FindValue<CPropTable>(N("Params"))->SharesBodyWith(clickParams));
  const TTreeNodeEventHandler* node = table.FindValue<TTreeNodeEventHandler>(N("OnNode"));
  ASSERT_TRUE(node && *node);
  EXPECT_TRUE((*node)(qotBindedProperty(Table()), N("n"), dtl::vector<HashStringNS>()));
  // An unknown kind stays a plain table, without its "ParamsAux".
  const CPropTable* strange = table.FindValue<CPropTable>(N("Strange"));
  ASSERT_NE(strange, nullptr);
  EXPECT_EQ(strange->Find<CPropTable>(N("ParamsAux")), -1);
  const qotBindedProperty* prop = table.FindValue<qotBindedProperty>(N("Prop"));
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(*prop->GetTable().FindValue<int>(N("Value")), 9);
  const CPropTableWeak* parent = table.FindValue<CPropTableWeak>(N("Parent"));
  const CPropTableWeak* lost = table.FindValue<CPropTableWeak>(N("Lost"));
  ASSERT_TRUE(parent && lost);
  EXPECT_EQ(parent->GetBody(), panel.GetBody());
  EXPECT_EQ(lost->GetBody(), enclosing.GetBody());
  const dtl::vector<CPropTable>* plainOut = table.FindValue<dtl::vector<CPropTable>>(N("Plain"));
  ASSERT_TRUE(plainOut && plainOut->size() == 2);
  EXPECT_NE((*plainOut)[0].FindValue<qotBindedObj>(N("Obj")), nullptr);
  const dtl::vector<CPropTable>* mixedOut = table.FindValue<dtl::vector<CPropTable>>(N("Mixed"));
  ASSERT_TRUE(mixedOut && mixedOut->size() == 1);
  EXPECT_EQ(*(*mixedOut)[0].FindValue<int>(N("Value")), 4);

  // At the top, a parent that is not found points nowhere.
  CPropTable top = Table();
  top.Add<CPropTable>(N("Lost"), Form("ParentAttachImp", [](CPropTable& aux) { aux.Add<HashStringNS>(N("Id"), N("x")); }));
  ASSERT_TRUE(form.FromRemoteForm(top, nullptr));
  ASSERT_NE(top.FindValue<CPropTableWeak>(N("Lost")), nullptr);
  EXPECT_EQ(top.FindValue<CPropTableWeak>(N("Lost"))->GetBody(), nullptr);
}

TEST_F(ClientRemoteFormTest, DepthAndNumbersFromThePeerAreBounded) {
  const auto nested = [](u32 levels) {
    CPropTable top = Table();
    CPropTable at = top;
    for (u32 i = 1; i < levels; ++i) {
      CPropTable next = Table();
      at.Add<CPropTable>(N("In"), next);
      at = next;
    }
    at.Add<CPropTable>(N("Obj"), ObjectForm(9, 1));
    return top;
  };
  CPropTable deepest = nested(CClientRemoteForm::kMaxDepth);
  EXPECT_TRUE(form.FromRemoteForm(deepest));
  CPropTable tooDeep = nested(CClientRemoteForm::kMaxDepth + 1);
  EXPECT_FALSE(form.FromRemoteForm(tooDeep));

  for (s32 p = 1; form.GetMirrors().size() < CClientRemoteForm::kMaxMirrors; ++p) ASSERT_NE(form.FindOrCreateMirror(p, 2), nullptr);
  for (u32 i = form.GetProxies().size(); i < CClientRemoteForm::kMaxProxies; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "h%u", i);
    ASSERT_NE(form.FindOrCreateProxy(N("id"), N(name)), nullptr);
  }
  CPropTable table = Table();
  table.Add<CPropTable>(N("Known"), ObjectForm(1, 2));
  table.Add<CPropTable>(N("New"), ObjectForm(-5, 2));
  table.Add<CPropTable>(N("Handler"), HandlerForm("TAttachEventHandler", "more"));
  ASSERT_TRUE(form.FromRemoteForm(table));
  EXPECT_EQ(table.FindValue<qotBindedObj>(N("Known"))->GetConstObject(), form.FindMirror(1, 2));
  EXPECT_FALSE(table.FindValue<qotBindedObj>(N("New"))->IsValid());
  EXPECT_NE(table.FindValue<CPropTable>(N("Handler")), nullptr);
  EXPECT_EQ(form.GetMirrors().size(), CClientRemoteForm::kMaxMirrors);
  EXPECT_EQ(form.GetProxies().size(), CClientRemoteForm::kMaxProxies);
}

TEST_F(ClientRemoteFormTest, KeptStringsComeBackInTableOrder) {
  CPropTable table = Table();
  char first[] = "first";
  table.Add(N("A"), static_cast<const char*>(first));
  CPropTable nested = Table();
  nested.Add(N("B"), static_cast<const char*>(nullptr));
  table.Add<CPropTable>(N("N"), nested);
  dtl::vector<CPropTable> list;
  CPropTable element = Table();
  char third[] = "third";
  element.Add(N("C"), static_cast<const char*>(third));
  list.push_back(element);
  table.Add<dtl::vector<CPropTable>>(N("L"), list);
  dtl::vector<HashStringNS> kept;
  CClientRemoteForm::KeepStrings(table, kept);
  ASSERT_EQ(kept.size(), 3u);
  first[0] = 'X';
  third[0] = 'X';
  EXPECT_EQ(CClientRemoteForm::RestoreStrings(table, kept), 3u);
  EXPECT_STREQ(*table.FindValue<const char*>(N("A")), "first");
  EXPECT_STREQ(*table.FindValue<CPropTable>(N("N"))->FindValue<const char*>(N("B")), "");
  EXPECT_STREQ(*(*table.FindValue<dtl::vector<CPropTable>>(N("L")))[0].FindValue<const char*>(N("C")), "third");
}

// ---- the service over loop-back, against a scripted server ----

u64 gFakeNow = 0;
u64 FakeClock() { return gFakeNow += 1000; }

struct TScriptedServer {
  CDebugMgr_NetServer manager;
  std::vector<std::pair<std::string, CPropTable>> heard;
  std::function<void(const std::string&, CPropTable&)> onTable;
  void Heard(const char* name, resLock& root) {
    CPropTable table = Table();
    CPropTable::LoadFromRes(table, root);
    heard.emplace_back(name, table);
    if (onTable) onTable(name, table);
  }
#define QOZ_HEAR(N) \
  void On##N(qotNetConnection&, resLock& root) { Heard(#N, root); }
  QOZ_HEAR(RequestProperties) QOZ_HEAR(RequestActions) QOZ_HEAR(DoSetProperties) QOZ_HEAR(DoBindingAction)
  QOZ_HEAR(ExposerEventDelegate) QOZ_HEAR(QueryUserValueRes)
#undef QOZ_HEAR
  void Listen() {
#define QOZ_HEAR(N) manager.RegisterResHandler(#N, TResHandler(this, &TScriptedServer::On##N), nullptr);
    QOZ_HEAR(RequestProperties) QOZ_HEAR(RequestActions) QOZ_HEAR(DoSetProperties) QOZ_HEAR(DoBindingAction)
    QOZ_HEAR(ExposerEventDelegate) QOZ_HEAR(QueryUserValueRes)
#undef QOZ_HEAR
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& h : heard) n += h.first == name;
    return n;
  }
  void Send(const char* name, CPropTable table) {
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    CPropTable::SaveToRes(root, table, nullptr, nullptr);
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    if (res::EditRes::ToRes(edit, *resource)) manager.SendResToAll(manager.GetMsgDescRes(name), *resource, 0);
    resource->ReleaseRef();
  }
  void SendRaw(const char* name, const std::string& bytes) {
    manager.SendRawToAll(manager.GetMsgDesc(name, nullptr), bytes.data(), s32(bytes.size()), 0);
  }
};

CPropTable Reply(s32 pointer, u32 type, const char* tableName, const CPropTable& table) {
  CPropTable reply = Table();
  reply.Add<int>(N("ObjPtr"), pointer);
  reply.Add<unsigned int>(N("ObjType"), type);
  reply.Add<CPropTable>(N(tableName), table);
  return reply;
}

CPropTable AttachMessage(const char* id, const std::function<void(CPropTable&)>& fill = nullptr) {
  CPropTable attach = Table();
  attach.Add<HashStringNS>(N("AttachId"), N(id));
  if (fill) fill(attach);
  CPropTable message = Table();
  message.Add<HashStringNS>(N("Id"), N(id));
  message.Add<CPropTable>(N("Attach"), attach);
  return message;
}

// The server's answer to an event: the event itself (its "ParamsAux" names the handler) with the
// handler's "Params".
CPropTable EventAnswer(const CPropTable& event, const CPropTable& params) {
  CPropTable answer = Table();
  const CPropTable* aux = event.FindValue<CPropTable>(N("ParamsAux"));
  answer.Add<CPropTable>(N("ParamsAux"), aux ? *aux : Table());
  answer.Add<CPropTable>(N("Params"), params);
  return answer;
}

struct DebugClientBindingsTest : test::DebugNetTest {
  TRecorder recorder;
  CDebugMgr_NetClient client;
  CDebugService_ClientBindings service;
  std::vector<u32> results;
  void SetUp() override {
    test::DebugNetTest::SetUp();
    gFakeNow = 0;
    qot::CreateBindings();
    qot::CreateExposeCore();
    ASSERT_TRUE(qot::ExposeRegister(N("recorder"), &recorder));
    // The client's own attach, given back when a session ends.
    qotBB_Attach mine;
    mine.SetAttachId(N("mine"));
    qot::ExposeAttach(mine);
    recorder.calls.clear();
  }
  void TearDown() override {
    service.Shutdown();
    client.Shutdown();
    qot::ExposeUnregister(N("recorder"), &recorder);
    qot::DestroyExposeCore();
    qot::DestroyBindings();
    test::DebugNetTest::TearDown();
  }
  void OnResult(u32 result) {
    results.push_back(result);
    if (result == CDebugMgr_NetClient::eConnected) service.OnConnected();
    else service.OnDisconnected();
  }
  void Connect(u16 port) {
    ASSERT_TRUE(client.Init());
    ASSERT_TRUE(service.Init(&client));
    service.SetEnabled(true);
    ASSERT_TRUE(client.Connect("127.0.0.1", port, CDebugMgr_NetClient::TResultDelegate(this, &DebugClientBindingsTest::OnResult)));
    ASSERT_TRUE(Pump([&] { return !results.empty(); }, 5000));
    ASSERT_EQ(results[0], 0u);
    // Admitted by the server (no secret), though no service of its own is asked for.
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    res::CEditResRef list = edit.NewCell(res::TYPE_ARRAY);
    list.Add(res::StrData("Bindings"));
    root.AddPairCell(N("Services"), list);
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    ASSERT_TRUE(res::EditRes::ToRes(edit, *resource));
    client.SendResToAll(client.GetMsgDescRes("MsgSuscribe"), *resource, 0);
    resource->ReleaseRef();
  }
  void Start(TScriptedServer& server) {
    ASSERT_TRUE(server.manager.Init(0));
    server.Listen();
    Connect(server.manager.GetPort());
    ASSERT_TRUE(Pump([&] { return !server.manager.GetClients().empty(); }, 5000));
  }
  // A message as a resource, handed to the service as the network would, at once.
  void Deliver(void (CDebugService_ClientBindings::*handler)(qotNetConnection&, resLock&), CPropTable table) {
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    CPropTable::SaveToRes(root, table, nullptr, nullptr);
    res::CRes* resource = cfg::CreateObject<res::CRes>(0, cfg::TMemoryMonitorInfo(), true);
    resource->AddRef();
    if (res::EditRes::ToRes(edit, *resource)) {
      resLock lock(resource);
      qotNetConnection nobody;
      (service.*handler)(nobody, lock);
    }
    resource->ReleaseRef();
  }
  // The panel: a mirror of (5, 77) as its "Value" and a click handler.
  qotBindedObj AttachPanel(TScriptedServer& server) {
    server.Send("AttachBinding", AttachMessage("panel", [](CPropTable& attach) {
      attach.Add<CPropTable>(N("Value"), ObjectForm(5, 77));
      attach.Add<CPropTable>(N("OnClick"), HandlerForm("TExposerEventHandler", "panel"));
    }));
    EXPECT_TRUE(Pump([&] { return recorder.Has("attach panel"); }, 5000));
    const qotBB_Attach panel = service.FindAttach(N("panel"));
    return panel.GetValue<qotBindedObj>(qotBindedObj());
  }
};

TEST_F(DebugClientBindingsTest, AMirrorAsksOncePerFrameAndEditsGoOut) {
  TScriptedServer server;
  server.onTable = [&](const std::string& name, CPropTable&) {
    if (name != "RequestProperties") return;
    CPropTable properties = Table();
    properties.Add<int>(N("Health"), 10);
    server.Send("BindingProperties", Reply(5, 77, "Properties", properties));
  };
  Start(server);
  // The session began: the client's own attach made room for the server's.
  EXPECT_TRUE(recorder.Has("detach mine"));
  const qotBindedObj object = AttachPanel(server);
  ASSERT_TRUE(object.IsValid());
  CPropTable first, second;
  ASSERT_TRUE(object.GetProperties(first));
  ASSERT_TRUE(object.GetProperties(second));
  // Asked again with the same table (which the binding manager empties first) it still reads.
  ASSERT_TRUE(object.GetProperties(first));
  EXPECT_EQ(server.Count("RequestProperties"), 1u);
  ASSERT_NE(first.FindValue<int>(N("Health")), nullptr);
  EXPECT_EQ(*first.FindValue<int>(N("Health")), 10);
  EXPECT_EQ(*second.FindValue<int>(N("Health")), 10);
  service.Update();
  CPropTable third;
  object.GetProperties(third);
  EXPECT_EQ(server.Count("RequestProperties"), 2u);

  CPropTable edit = Table();
  edit.Add<int>(N("Health"), 42);
  object.SetProperties(edit);
  ASSERT_TRUE(Pump([&] { return server.Count("DoSetProperties") == 1; }, 5000));
  const CPropTable& sent = server.heard.back().second;
  EXPECT_EQ(*sent.FindValue<int>(N("ObjPtr")), 5);
  EXPECT_EQ(*sent.FindValue<unsigned int>(N("ObjType")), 77u);
  EXPECT_EQ(*sent.FindValue<CPropTable>(N("Properties"))->FindValue<int>(N("Health")), 42);
}

TEST_F(DebugClientBindingsTest, RequestsArrivingDuringAWaitRunInArrivalOrderAfterIt) {
  TScriptedServer server;
  server.onTable = [&](const std::string& name, CPropTable&) {
    if (name != "DoBindingAction") return;
    server.Send("AttachBinding", AttachMessage("late"));
    server.SendRaw("DettachBinding", "panel");
    server.Send("RefreshBinding", Reply(5, 77, "Nothing", Table()));
    CPropTable params = Table();
    params.Add<int>(N("Done"), 1);
    server.Send("DoActionResponse", Reply(5, 77, "Params", params));
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  recorder.calls.clear();
  CPropTable params = Table();
  params.Add<bool>(N("WaitForResponse"), true);
  object.DoAction(N("Heal"), params);
  const auto panels = [&] {
    std::vector<std::string> seen;
    for (const std::string& call : recorder.calls)
      if (call.rfind("attach ", 0) == 0 || call.rfind("detach ", 0) == 0 || call == "notify") seen.push_back(call);
    return seen;
  };
  // The answer's parameters came back; what arrived meanwhile waits.
  ASSERT_NE(params.FindValue<int>(N("Done")), nullptr);
  EXPECT_TRUE(panels().empty());
  EXPECT_EQ(service.GetPendingCount(), 3u);
  // A deletion handled now drops the refresh still queued for the object.
  const u8 five[4] = {5, 0, 0, 0};
  qotNetConnection nobody;
  service.OnDeleteBinding(nobody, five, 4);
  EXPECT_EQ(service.GetPendingCount(), 2u);
  EXPECT_EQ(service.GetRemoteForm().FindMirror(5, 77), nullptr);
  service.Update();
  EXPECT_EQ(panels(), (std::vector<std::string>{"attach late", "detach panel"}));
  EXPECT_EQ(service.GetPendingCount(), 0u);
}

TEST_F(DebugClientBindingsTest, AnEventThatWaitsWhileAnotherWaitRunsIsSentAfterIt) {
  TScriptedServer server;
  TExposerEventHandler click;
  CPropTable clickParams = Table();
  server.onTable = [&](const std::string& name, CPropTable& heard) {
    if (name == "RequestProperties") {
      // Fired from inside the properties wait: queued, not nested.
      clickParams.Add<bool>(N("WaitForResponse"), true);
      click(clickParams);
      EXPECT_EQ(service.GetPendingCount(), 1u);
      server.Send("BindingProperties", Reply(5, 77, "Properties", Table()));
    } else if (name == "ExposerEventDelegate") {
      CPropTable answer = Table();
      answer.Add<int>(N("Seen"), 1);
      server.Send("EventHandlerResponse", EventAnswer(heard, answer));
    }
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  click = *service.FindAttach(N("panel")).GetTable().FindValue<TExposerEventHandler>(N("OnClick"));
  ASSERT_TRUE(click);
  CPropTable properties;
  object.GetProperties(properties);
  EXPECT_EQ(server.Count("ExposerEventDelegate"), 0u);
  service.Update();
  EXPECT_EQ(server.Count("ExposerEventDelegate"), 1u);
  ASSERT_NE(clickParams.FindValue<int>(N("Seen")), nullptr);
  EXPECT_EQ(service.GetWaitState(), CDebugService_ClientBindings::eIdle);
}

TEST_F(DebugClientBindingsTest, AWaitEndsOnItsTimeOutOrOnTheDisconnect) {
  TScriptedServer server;
  bool dropClient = false;
  // The connection reported lost while the request is on its way (the client module's report).
  server.onTable = [&](const std::string&, CPropTable&) {
    if (dropClient) OnResult(CDebugMgr_NetClient::eLost);
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  service.SetClock(&FakeClock);
  CPropTable properties;
  object.GetProperties(properties);
  EXPECT_GE(gFakeNow, 20000u);
  EXPECT_EQ(service.GetWaitState(), CDebugService_ClientBindings::eIdle);
  EXPECT_TRUE(service.IsSessionConnected());

  // The link goes while the client waits: the wait ends at once, and the next Update gives the
  // client its own attaches back.
  service.Update();
  gFakeNow = 0;
  dropClient = true;
  recorder.calls.clear();
  object.GetProperties(properties);
  EXPECT_LT(gFakeNow, 20000u);
  ASSERT_TRUE(Pump([&] { return recorder.Has("attach mine"); }, 5000));
  EXPECT_TRUE(recorder.Has("detach panel"));
  EXPECT_TRUE(service.GetAttaches().empty());
  EXPECT_TRUE(service.GetRemoteForm().GetMirrors().empty());
  // A bound object kept from the session finds its mirror gone.
  CPropTable after;
  EXPECT_TRUE(object.GetProperties(after));
  EXPECT_EQ(after.Size(), 0u);
}

// The link reported lost and back while a wait runs: the mirror the wait reads lives until it ends,
// and the next Update ends the old session and begins the new one.
TEST_F(DebugClientBindingsTest, ALinkBackDuringAWaitBeginsItsSessionAfterTheWait) {
  TScriptedServer server;
  server.onTable = [&](const std::string& name, CPropTable&) {
    if (name != "RequestProperties") return;
    OnResult(CDebugMgr_NetClient::eLost);
    OnResult(CDebugMgr_NetClient::eConnected);
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  CPropTable properties;
  object.GetProperties(properties);
  EXPECT_EQ(service.GetRemoteForm().GetMirrors().size(), 1u);
  recorder.calls.clear();
  service.Update();
  EXPECT_TRUE(recorder.Has("detach panel"));
  EXPECT_TRUE(service.GetRemoteForm().GetMirrors().empty());
  EXPECT_TRUE(service.IsSessionConnected());
  server.Send("AttachBinding", AttachMessage("again"));
  EXPECT_TRUE(Pump([&] { return recorder.Has("attach again"); }, 5000));
}

// A failed connection is reported as lost too: with no session begun, the client's own attaches stay.
TEST_F(DebugClientBindingsTest, ALostLinkBeforeAnySessionLeavesTheLocalInspectorAlone) {
  ASSERT_TRUE(client.Init());
  ASSERT_TRUE(service.Init(&client));
  service.SetEnabled(true);
  service.OnDisconnected();
  service.Update();
  EXPECT_FALSE(recorder.Has("detach mine"));
}

TEST_F(DebugClientBindingsTest, TheServersOtherReportsReachTheLocalInspector) {
  TScriptedServer server;
  Start(server);
  CPropTable box = Table();
  box.Add<HashStringNS>(N("Message"), N("hello"));
  box.Add<HashStringNS>(N("Tittle"), N("boxcaption"));
  server.manager.SendPropTableToAll(server.manager.GetMsgDescPropTable("ShowMsgBox"), box, 0);
  ASSERT_TRUE(Pump([&] { return recorder.Has("box hello/boxcaption/0/0"); }, 5000)) << ::testing::PrintToString(recorder.calls);

  CPropTable query = Table();
  CPropTable asked = Table();
  asked.Add<int>(N("Value"), 1);
  CPropTable wrapped = Form("qotBindedProperty");
  wrapped.Add<CPropTable>(N("params"), asked);
  query.Add<CPropTable>(N("Property"), wrapped);
  query.Add<HashStringNS>(N("Message"), N("how many?"));
  server.Send("QueryUserValue", query);
  ASSERT_TRUE(Pump([&] { return server.Count("QueryUserValueRes") == 1; }, 5000));
  EXPECT_TRUE(recorder.Has("query"));
  // The answered property goes back in the remote form, the one form a resource carries it in.
  const CPropTable* answered = server.heard.back().second.FindValue<CPropTable>(N("Property"));
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(KindOf(*answered), "qotBindedProperty");
  EXPECT_EQ(*answered->FindValue<CPropTable>(N("params"))->FindValue<int>(N("Value")), 7);

  CPropTable command = Table();
  command.Add<HashStringNS>(N("AttachId"), N("cmdpanel"));
  command.Add<CPropTable>(N("Params"), Table());
  server.Send("SendAttachCmd", command);
  server.Send("AttachBinding", AttachMessage("outer", [](CPropTable& attach) {
    CPropTable child = Table();
    child.Add<HashStringNS>(N("AttachId"), N("inner"));
    dtl::vector<CPropTable> subs;
    subs.push_back(child);
    attach.Add<dtl::vector<CPropTable>>(N("SubAttaches"), subs);
  }));
  CPropTable refreshed = Table();
  refreshed.Add<HashStringNS>(N("AttachId"), N("inner"));
  refreshed.Add<int>(N("Count"), 3);
  CPropTable refresh = Table();
  refresh.Add<HashStringNS>(N("Id"), N("outer::inner"));
  refresh.Add<CPropTable>(N("Attach"), refreshed);
  server.Send("RefreshAttach", refresh);
  server.SendRaw("RefreshBindingsType", std::string("\x07\x00\x00\x00", 4));
  server.SendRaw("RefreshBindingsType", std::string("\x07\x00\x00", 3));
  server.SendRaw("StopLoadingLock", "");
  ASSERT_TRUE(Pump([&] { return recorder.Has("unlock"); }, 5000));
  EXPECT_TRUE(recorder.Has("cmd cmdpanel"));
  EXPECT_TRUE(recorder.Has("refresh outer::inner 1"));
  EXPECT_EQ(*service.FindAttach(N("outer::inner")).GetTable().FindValue<int>(N("Count")), 3);
  EXPECT_EQ(recorder.Count("type 7"), 1u);
}

// "RegisterImage": u32 n, n bytes of name with its NUL, u32 w, u32 h, u32 m, m compressed bytes.
std::string ImageRecord(u32 n, const std::string& name, u32 w, u32 h, u32 pixelBytes, s64 m = -1, bool blank = false) {
  std::vector<u8> pixels(pixelBytes);
  for (u32 i = 0; i < pixelBytes && !blank; ++i) pixels[i] = u8(i);
  qot::CDynamicMemOutputStream memory(64);
  {
    qot::CCompressedOutputStream zip(&memory, qot::kCompressionFast, qot::kCompressionZlib);
    if (pixelBytes) zip.Write(pixels.data(), pixelBytes);
    zip.Finish();
  }
  std::string out;
  const auto put = [&out](u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
  };
  put(n);
  out += name;
  put(w);
  put(h);
  put(m < 0 ? memory.mSize : u32(m));
  out.append(reinterpret_cast<const char*>(memory.mData), memory.mSize);
  return out;
}

TEST_F(DebugClientBindingsTest, RawMessagesAreReadWithinTheirBytes) {
  TScriptedServer server;
  Start(server);
  qotNetConnection nobody;
  const auto feed = [&](const std::string& bytes) {
    service.OnRegisterImage(nobody, reinterpret_cast<const u8*>(bytes.data()), s32(bytes.size()));
  };
  feed(ImageRecord(5, std::string("pic\0", 4) + "x", 2, 1, 8));
  ASSERT_TRUE(recorder.Has("image pic 2x1"));
  ASSERT_EQ(recorder.pixels.size(), 2u);
  EXPECT_EQ(recorder.pixels[1][0], 4);
  // The biggest legitimate image and name.
  feed(ImageRecord(1024, std::string(1023, 'b') + std::string(1, '\0'), 4096, 4096, 4096u * 4096u * 4));
  EXPECT_EQ(recorder.Count("image " + std::string(1023, 'b') + " 4096x4096"), 1u);
  const size_t before = recorder.calls.size();
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"name length 0", ImageRecord(0, "", 1, 1, 4)},
      {"name over 1024", ImageRecord(1025, std::string(1024, 'a') + std::string(1, '\0'), 1, 1, 4)},
      {"no terminator", ImageRecord(3, "abc", 1, 1, 4)},
      {"width 0", ImageRecord(2, std::string("a\0", 2), 0, 1, 0)},
      {"width over 4096", ImageRecord(2, std::string("a\0", 2), 4097, 1, 4097 * 4)},
      {"fewer pixels", ImageRecord(2, std::string("a\0", 2), 2, 2, 12)},
      {"more pixels", ImageRecord(2, std::string("a\0", 2), 1, 1, 8)},
      {"data past the payload", ImageRecord(2, std::string("a\0", 2), 1, 1, 4, 1000)},
      {"name past the payload", std::string("\xff\x00\x00\x00" "ab", 6)},
  };
  for (const auto& c : bad) {
    feed(c.bytes);
    EXPECT_EQ(recorder.calls.size(), before) << c.what;
  }
  // Names of up to 1,024 bytes; a longer one is dropped, not cut.
  const std::string longest(1024, 'n');
  service.OnFocusAttachedControl(nobody, reinterpret_cast<const u8*>(longest.data()), 1024);
  EXPECT_TRUE(recorder.Has("focus 1024"));
  const std::string tooLong(1025, 'n');
  service.OnFocusAttachedControl(nobody, reinterpret_cast<const u8*>(tooLong.data()), 1025);
  service.OnDettachBinding(nobody, reinterpret_cast<const u8*>(tooLong.data()), 1025);
  service.OnDeleteBinding(nobody, reinterpret_cast<const u8*>("abc"), 3);
  EXPECT_EQ(recorder.calls.size(), before + 1);
}

// A late answer (to an earlier wait that timed out, or for another object or handler) is not taken
// by the wait under way: only the answer naming what it waits for ends it.
TEST_F(DebugClientBindingsTest, AWaitTakesOnlyTheAnswerItWaitsFor) {
  TScriptedServer server;
  const auto done = [](int value) {
    CPropTable params = Table();
    params.Add<int>(N("Done"), value);
    return params;
  };
  server.onTable = [&](const std::string& name, CPropTable& heard) {
    // The right answer first, then late ones, all within the wait.
    using S = CDebugService_ClientBindings;
    if (name == "DoBindingAction") {
      Deliver(&S::OnDoActionResponse, Reply(5, 77, "Params", done(1)));
      Deliver(&S::OnDoActionResponse, Reply(6, 77, "Params", done(2)));
      Deliver(&S::OnDoActionResponse, Reply(5, 78, "Params", done(3)));
    } else if (name == "ExposerEventDelegate") {
      CPropTable other = Table();
      other.Add<HashStringNS>(N("Id"), N("other"));
      CPropTable stale = Table();
      stale.Add<CPropTable>(N("ParamsAux"), other);
      Deliver(&S::OnEventHandlerResponse, EventAnswer(heard, done(1)));
      Deliver(&S::OnEventHandlerResponse, EventAnswer(stale, done(2)));
    }
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  CPropTable action = Table();
  action.Add<bool>(N("WaitForResponse"), true);
  object.DoAction(N("Heal"), action);
  ASSERT_NE(action.FindValue<int>(N("Done")), nullptr);
  EXPECT_EQ(*action.FindValue<int>(N("Done")), 1);
  const TExposerEventHandler* click = service.FindAttach(N("panel")).GetTable().FindValue<TExposerEventHandler>(N("OnClick"));
  ASSERT_TRUE(click && *click);
  CPropTable event = Table();
  event.Add<bool>(N("WaitForResponse"), true);
  (*click)(event);
  ASSERT_NE(event.FindValue<int>(N("Done")), nullptr);
  EXPECT_EQ(*event.FindValue<int>(N("Done")), 1);
}

// What the server put in the inspector goes with its session, whatever it is marked (a kept attach
// would hold delegates to destroyed proxies), and the server takes away only what it put there.
TEST_F(DebugClientBindingsTest, WhatTheServerShowedGoesWithItsSession) {
  TScriptedServer server;
  Start(server);
  const GVec4<unsigned char> pixel(1, 2, 3, 4);
  ASSERT_TRUE(qot::ExposeRegisterImage(1, 1, &pixel, N("ownpic")));
  // The client's own panel that stays through sessions.
  qotBB_Attach kept;
  kept.SetAttachId(N("kept"));
  kept.SetParam<qot::bindingparams::IgnoreDettachAll>(true);
  qot::ExposeAttach(kept);
  server.Send("AttachBinding", AttachMessage("sticky", [](CPropTable& attach) {
    attach.Add<bool>(N("IgnoreDettachAll"), true);
    attach.Add<CPropTable>(N("OnClick"), HandlerForm("TExposerEventHandler", "sticky"));
  }));
  server.SendRaw("RegisterImage", ImageRecord(4, std::string("pic\0", 4), 1, 1, 4));
  server.SendRaw("UnRegisterImage", "ownpic");
  server.SendRaw("DettachBinding", "kept");
  server.SendRaw("StopLoadingLock", "");
  ASSERT_TRUE(Pump([&] { return recorder.Has("unlock"); }, 5000));
  EXPECT_TRUE(recorder.Has("attach sticky"));
  EXPECT_TRUE(recorder.Has("image pic 1x1"));
  EXPECT_FALSE(recorder.Has("unimage ownpic"));
  EXPECT_FALSE(recorder.Has("detach kept"));
  OnResult(CDebugMgr_NetClient::eLost);
  EXPECT_TRUE(recorder.Has("attach mine"));
  EXPECT_TRUE(recorder.Has("detach sticky"));
  EXPECT_TRUE(recorder.Has("unimage pic"));
  EXPECT_FALSE(recorder.Has("unimage ownpic"));
}

// What one session can make the client hold is bounded: its attaches, the requests queued behind a
// wait and its images (by count and by pixels); the largest legitimate
// images still fit, and an id already held is still replaced at the bound.
TEST_F(DebugClientBindingsTest, WhatTheServerMakesTheClientHoldIsBounded) {
  using S = CDebugService_ClientBindings;
  TScriptedServer server;
  qotNetConnection nobody;
  const auto deliver = [&](void (S::*handler)(qotNetConnection&, resLock&), CPropTable table) { Deliver(handler, table); };
  u32 byCount = 0;
  server.onTable = [&](const std::string& name, CPropTable&) {
    if (name != "RequestProperties") return;
    for (u32 i = 0; i <= S::kMaxPending; ++i) service.OnDettachBinding(nobody, reinterpret_cast<const u8*>("x"), 1);
    byCount = service.GetPendingCount();
    server.Send("BindingProperties", Reply(5, 77, "Properties", Table()));
  };
  Start(server);
  const qotBindedObj object = AttachPanel(server);
  CPropTable properties;
  object.GetProperties(properties);
  EXPECT_EQ(byCount, S::kMaxPending);
  service.Update();
  EXPECT_EQ(service.GetPendingCount(), 0u);
  recorder.calls.clear();
  for (u32 i = 0; i <= S::kMaxAttaches; ++i) deliver(&S::OnAttachBinding, AttachMessage(("a" + std::to_string(i)).c_str()));
  EXPECT_EQ(service.GetAttaches().size(), S::kMaxAttaches);
  EXPECT_TRUE(recorder.Has("attach a" + std::to_string(S::kMaxAttaches - 2)));
  EXPECT_FALSE(recorder.Has("attach a" + std::to_string(S::kMaxAttaches - 1)));
  deliver(&S::OnAttachBinding, AttachMessage("a0"));
  EXPECT_EQ(recorder.Count("attach a0"), 2u);

  const auto feed = [&](const std::string& bytes) {
    service.OnRegisterImage(nobody, reinterpret_cast<const u8*>(bytes.data()), s32(bytes.size()));
  };
  const auto drop = [&](const std::string& name) {
    service.OnUnRegisterImage(nobody, reinterpret_cast<const u8*>(name.data()), s32(name.size()));
  };
  // The largest image, compressed once; its one-letter name is changed in place.
  std::string largest = ImageRecord(2, std::string("A\0", 2), 4096, 4096, 4096u * 4096u * 4, -1, true);
  const auto named = [&](char letter) {
    largest[4] = letter;
    return largest;
  };
  const u32 fit = u32(S::kMaxImageBytes / (4096u * 4096u * 4));
  ASSERT_GE(fit, 1u);
  for (u32 i = 0; i <= fit; ++i) feed(named(char('A' + i)));
  EXPECT_TRUE(recorder.Has("image " + std::string(1, char('A' + fit - 1)) + " 4096x4096"));
  EXPECT_FALSE(recorder.Has("image " + std::string(1, char('A' + fit)) + " 4096x4096"));
  drop("A");
  feed(named(char('A' + fit)));
  EXPECT_TRUE(recorder.Has("image " + std::string(1, char('A' + fit)) + " 4096x4096"));
  for (u32 i = 1; i <= fit; ++i) drop(std::string(1, char('A' + i)));
  for (u32 i = 0; i <= S::kMaxImages; ++i) {
    const std::string name = "i" + std::to_string(i);
    feed(ImageRecord(u32(name.size() + 1), name + std::string(1, '\0'), 1, 1, 4));
  }
  EXPECT_TRUE(recorder.Has("image i" + std::to_string(S::kMaxImages - 1) + " 1x1"));
  EXPECT_FALSE(recorder.Has("image i" + std::to_string(S::kMaxImages) + " 1x1"));
}

// Proof in two processes: the server suite's fixture serves a sample object, handlers, an image
// and nested attaches; this process, a client with the service, reads and edits the object through
// the local binding manager, fires a proxy whose "Params" come back, and gets its own attaches back
// when the fixture is killed.
TEST_F(DebugClientBindingsTest, AClientInspectsTheFixtureInAnotherProcess) {
  test::TBindingsFixture fixture;
  ASSERT_TRUE(fixture.Start("client_bindings_fixture")) << fixture.Output();
  const int port = fixture.port;
  const qotBindedObj ownRoot = qot::ExposeGetFileSystemRoot();
  ASSERT_TRUE(ownRoot.IsValid());
  Connect(u16(port));
  ASSERT_TRUE(Pump([&] { return recorder.Has("attach panel") && recorder.Has("image portrait 2x2"); }, 10000))
      << fixture.Output();
  EXPECT_EQ(recorder.pixels[3], GVec4<unsigned char>(3, 2, 3, 255));

  const qotBB_Attach panel = service.FindAttach(N("panel"));
  const qotBindedObj object = panel.GetValue<qotBindedObj>(qotBindedObj());
  ASSERT_TRUE(object.IsValid());
  CPropTable properties;
  ASSERT_TRUE(qot::BindGetProperties(object.GetType(), properties, object.GetConstObject(), true));
  ASSERT_NE(properties.FindValue<int>(N("Health")), nullptr);
  EXPECT_EQ(*properties.FindValue<int>(N("Health")), 10);
  // The nested attaches and their handlers, by full id.
  EXPECT_NE(service.FindAttach(N("panel::child::leaf")).GetTable().FindValue<TExposerEventHandler>(N("OnClick")), nullptr);

  CPropTable edit = Table();
  edit.Add<int>(N("Health"), 42);
  EXPECT_TRUE(object.SetProperties(edit));
  const TExposerEventHandler* click = panel.GetTable().FindValue<TExposerEventHandler>(N("OnClick"));
  ASSERT_TRUE(click && *click);
  CPropTable params = Table();
  params.Add<bool>(N("WaitForResponse"), true);
  (*click)(params);
  ASSERT_NE(params.FindValue<int>(N("Seen")), nullptr);
  EXPECT_EQ(*params.FindValue<int>(N("Seen")), 1);
  EXPECT_TRUE(test::WaitUntil([&] {
    Run(5);
    return fixture.Reported("health 42") && fixture.Reported("clicked 1");
  }, 30)) << fixture.Output();
  service.Update();
  CPropTable again;
  object.GetProperties(again);
  EXPECT_EQ(*again.FindValue<int>(N("Health")), 42);

  test::KillPeer(fixture.peer);
  recorder.calls.clear();
  EXPECT_TRUE(Pump([&] { return recorder.Has("attach mine"); }, 10000));
  EXPECT_TRUE(recorder.Has("detach panel"));
  EXPECT_TRUE(service.GetRemoteForm().GetMirrors().empty());
  EXPECT_EQ(qot::ExposeGetFileSystemRoot(), ownRoot);
}

// The client of the program-level test (tests/program/debug_bindings_program.py): against the
// program serving "Bindings" on QOZ_DEBUG_SERVER_PORT, it prints the attaches the local inspector
// was given and whether the file-system root is a mirror, fires the first remote action handler it
// finds in them (the program's log menu "Clear") and prints the attach commands that came back.
void FindActionHandlers(const CPropTable& table, std::vector<TExposerEventHandler>& out, u32 depth) {
  if (!table.HasBody() || depth > CClientRemoteForm::kMaxDepth) return;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const TExposerEventHandler* handler = table.GetValue<TExposerEventHandler>(i)) {
      if (table.GetName(i) == N("ActionHandler")) out.push_back(*handler);
    } else if (const CPropTable* nested = table.GetValue<CPropTable>(i)) {
      FindActionHandlers(*nested, out, depth + 1);
    } else if (const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(i)) {
      for (const CPropTable& each : *list) FindActionHandlers(each, out, depth + 1);
    }
  }
}

TEST_F(DebugClientBindingsTest, DISABLED_ProgramPeer) {
  const char* port = std::getenv("QOZ_DEBUG_SERVER_PORT");
  ASSERT_NE(port, nullptr);
  Connect(u16(std::atoi(port)));
  // The program's attaches come in a burst once subscribed.
  ASSERT_TRUE(Pump([&] { return service.GetAttaches().size() >= 3; }, 10000));
  Run(300);
  for (const qotBB_Attach& attach : service.GetAttaches()) std::printf("attach %s\n", attach.GetAttachId().c_str());
  const qotBindedObj root = qot::ExposeGetFileSystemRoot();
  std::printf("root is a mirror: %d\n", service.GetRemoteForm().MirrorOf(root) != nullptr ? 1 : 0);
  std::vector<TExposerEventHandler> actions;
  for (const qotBB_Attach& attach : service.GetAttaches()) FindActionHandlers(attach.GetTable(), actions, 1);
  std::printf("remote actions: %zu\n", actions.size());
  ASSERT_FALSE(actions.empty());
  recorder.calls.clear();
  CPropTable params = Table();
  actions[0](params);
  Pump([&] { return !recorder.calls.empty(); }, 5000);
  for (const std::string& call : recorder.calls) std::printf("%s\n", call.c_str());
  client.Disconnect();
  service.OnDisconnected();
  std::printf("own attach back: %d\n", recorder.Has("attach mine") ? 1 : 0);
}

// The client of the entity editor's program-level test (tests/program/entity_editor_program.py):
// against the program serving "Bindings" on QOZ_DEBUG_SERVER_PORT with a level loaded, it does what
// the remote desktop tool does with the program's menu: chooses "Entities Editor" and "Enter
// Editor", reads the editor window's layer and archetype lists, clicks "Create layer" and answers
// the program's question with "Layer_1", drops the archetype "crate" onto that layer and names the
// new entity "crate_saved", chooses "Save", then "Leave Editor". It prints each step; the program
// test reads back the saved file.
const CPropTable* FindAttachTable(const CPropTable& table, const HashStringNS& id, u32 depth) {
  if (!table.HasBody() || depth > CClientRemoteForm::kMaxDepth) return nullptr;
  const HashStringNS* own = table.FindValue<HashStringNS>(N("AttachId"));
  if (own && *own == id) return &table;
  for (u32 i = 0; i < table.Size(); ++i) {
    if (const CPropTable* nested = table.GetValue<CPropTable>(i)) {
      if (const CPropTable* found = FindAttachTable(*nested, id, depth + 1)) return found;
    } else if (const dtl::vector<CPropTable>* list = table.GetValue<dtl::vector<CPropTable>>(i)) {
      for (const CPropTable& each : *list)
        if (const CPropTable* found = FindAttachTable(each, id, depth + 1)) return found;
    }
  }
  return nullptr;
}

struct DebugClientEntityEditorTest : DebugClientBindingsTest {
  // The table of the attach (or sub-attach) of that id among the program's attaches, copied.
  bool FindAttached(const char* id, CPropTable& out) {
    for (const qotBB_Attach& attach : service.GetAttaches()) {
      if (const CPropTable* found = FindAttachTable(attach.GetTable(), N(id), 1)) {
        out = *found;
        return true;
      }
    }
    return false;
  }
  static qotBindedObj ValueOf(const CPropTable& attach) {
    const qotBindedObj* value = attach.FindValue<qotBindedObj>(N("Value"));
    return value ? *value : qotBindedObj();
  }
  static std::string Names(const CPropTable& table) {
    std::string out;
    for (u32 i = 0; i < table.Size(); ++i) out += std::string(out.empty() ? "" : ", ") + table.GetName(i).c_str();
    return out;
  }
  std::string Calls() const {
    std::string out;
    for (const std::string& call : recorder.calls) out += call + "; ";
    return out;
  }
  // The properties of a remote list (each ask waits for the server's answer).
  CPropTable List(const CPropTable& attach) {
    CPropTable out = Table();
    ValueOf(attach).GetProperties(out);
    return out;
  }
  std::string Offers(const qotBindedObj& tool) {
    // The offer of the last frame is not asked again: a frame passes first.
    Run(100);
    CPropTable actions = Table();
    tool.GetActions(actions);
    return Names(actions);
  }
};

TEST_F(DebugClientEntityEditorTest, DISABLED_ProgramPeer) {
  const char* port = std::getenv("QOZ_DEBUG_SERVER_PORT");
  ASSERT_NE(port, nullptr);
  Connect(u16(std::atoi(port)));
  CPropTable item;
  ASSERT_TRUE(Pump([&] { return FindAttached("TarvockSmsh::CEntitiesTool::Menu", item); }, 20000))
      << "no entities editor item in the program's menu";
  const HashStringNS* title = item.FindValue<HashStringNS>(N("Title"));
  std::printf("menu item: %s\n", title ? title->c_str() : "");
  const qotBindedObj tool = ValueOf(item);
  ASSERT_TRUE(tool.IsValid());
  std::printf("offers: %s\n", Offers(tool).c_str());

  CPropTable params = Table();
  params.Add<bool>(N("WaitForResponse"), true);
  tool.DoAction(N("Enter Editor"), params);
  CPropTable window, layerList, archetypeList;
  ASSERT_TRUE(Pump([&] { return FindAttached("TarvockSmash::EntityEditorGUI", window); }, 20000))
      << "the editor window never came; calls: " << Calls();
  std::printf("window shown\n");
  std::printf("offers: %s\n", Offers(tool).c_str());
  ASSERT_TRUE(FindAttached("LayerList", layerList));
  ASSERT_TRUE(FindAttached("ArchetypeList", archetypeList));
  std::printf("layers: %s\n", Names(List(layerList)).c_str());
  std::printf("archetypes: %s\n", Names(List(archetypeList)).c_str());

  // "Create layer": the program asks for the name, the user answers "Layer_1".
  CPropTable button;
  ASSERT_TRUE(FindAttached("CreateLayerBtn", button));
  const TExposerEventHandler* clicked =
      button.FindValue<TExposerEventHandler>(qot::bindingparams::ValueChangedHandler::Name());
  ASSERT_NE(clicked, nullptr) << "the button has no click handler";
  recorder.answer = "Layer_1";
  CPropTable change = Table();
  change.Add<HashStringNS>(N("AttachId"), N("CreateLayerBtn"));
  change.Add<bool>(N("Value"), true);
  change.Add<bool>(N("WaitForResponse"), true);
  (*clicked)(change);
  qotBindedObj layer;
  ASSERT_TRUE(Pump([&] {
    const CPropTable layers = List(layerList);
    const qotBindedObj* made = layers.FindValue<qotBindedObj>(N("Layer_1"));
    if (made) layer = *made;
    return made != nullptr;
  }, 20000)) << "no layer made; calls: " << Calls();
  std::printf("asked: %s\n", recorder.asked.empty() ? "" : recorder.asked.back().c_str());
  std::printf("layers: %s\n", Names(List(layerList)).c_str());

  // The archetype "crate" dropped onto the new layer; the entity is named "crate_saved".
  recorder.answer = "crate_saved";
  CPropTable sender = Table();
  sender.Add<qotBindedObj>(N("Value"), ValueOf(archetypeList));
  CPropTable drop = Table();
  drop.Add<qotBindedProperty>(N("Sender"), qotBindedProperty(sender));
  drop.Add<HashStringNS>(N("TargetName"), N("Layer_1"));
  qot::ui::SetDragCase(drop, 1);
  CPropTable crate = Table();
  crate.Add<HashStringNS>(N("crate"), N("crate"));
  dtl::vector<qotBindedProperty> data;
  data.push_back(qotBindedProperty(crate));
  drop.Add<dtl::vector<qotBindedProperty>>(N("Data"), data);
  drop.Add<bool>(N("WaitForResponse"), true);
  layer.DoAction(N("_OnDragDrop"), drop);
  std::printf("asked: %s\n", recorder.asked.empty() ? "" : recorder.asked.back().c_str());
  recorder.answer.clear();

  CPropTable save = Table();
  save.Add<bool>(N("WaitForResponse"), true);
  tool.DoAction(N("Save"), save);
  std::printf("saved\n");
  CPropTable leave = Table();
  leave.Add<bool>(N("WaitForResponse"), true);
  tool.DoAction(N("Leave Editor"), leave);
  std::printf("offers: %s\n", Offers(tool).c_str());
  ASSERT_TRUE(Pump([&] { return !FindAttached("TarvockSmash::EntityEditorGUI", window); }, 20000))
      << "the editor window stayed; calls: " << Calls();
  std::printf("window closed\n");
  for (const std::string& call : recorder.calls)
    if (call.rfind("box ", 0) == 0) std::printf("%s\n", call.c_str());
}

}  // namespace

// Local service discovery: user data in TXT records, the DNS service discovery browser over a fake
// library, the system library without its daemon, multicast announcements, and local services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "qot/net/qotNetService.h"
#include "qot/net/zeroconf/CNetZeroConfDnsSd.h"
#include "qot/net/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ParseText.h"
#include "res/ResDump.h"
#include "res/ResFile.h"
#include "res/UtilTypesFill.h"
#include "support/NetPumpTest.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;

struct ZeroConfTest : test::NetPumpTest {
  void TearDown() override {
    DestroyPropHolder();
    test::NetPumpTest::TearDown();
  }
  void SetUp() override {
    test::NetPumpTest::SetUp();
    ASSERT_TRUE(CreatePropHolder());
    if (qot::CUtilTypes* types = qot::CUtilTypes::GetCurrent()) res::FillUtilTypes(*types);
  }
};

std::vector<std::pair<std::string, std::string>> TxtEntries(const sal::TTxtRecord& txt) {
  std::vector<std::pair<std::string, std::string>> out;
  for (u32 at = 0; at < txt.mBytes.size();) {
    const u32 n = txt.mBytes[at];
    std::string entry(reinterpret_cast<const char*>(txt.mBytes.data()) + at + 1, n);
    const size_t eq = entry.find('=');
    out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    at += 1 + n;
  }
  return out;
}

TEST_F(ZeroConfTest, UserDataTextIsCutIntoHundredByteChunks) {
  for (const auto& [length, chunks, last] : std::vector<std::tuple<u32, u32, u32>>{{99, 1, 99}, {200, 2, 100}, {201, 3, 1}}) {
    std::string text(length, 'x');
    sal::TTxtRecord txt;
    ASSERT_TRUE(sal::BuildUserDataTxt(reinterpret_cast<const u8*>(text.data()), length, txt));
    const auto entries = TxtEntries(txt);
    ASSERT_EQ(entries.size(), chunks) << length;
    for (u32 i = 0; i < chunks; ++i) EXPECT_EQ(entries[i].first, "userdata_" + std::to_string(i));
    EXPECT_EQ(entries.back().second.size(), last) << length;
    char back[1000];
    ASSERT_TRUE(sal::GatherUserDataText(txt.mBytes.data(), txt.mBytes.size(), back, sizeof(back)));
    EXPECT_EQ(std::string(back), text);
  }
}

TEST_F(ZeroConfTest, UserDataTableTravelsThroughTxtAndBack) {
  CPropTable table;
  table.Add(NS("MatchName"), NS("Evening brawl"));
  table.Add(NS("Players"), 3u);
  sal::TTxtRecord txt;
  ASSERT_TRUE(sal::BuildUserDataTxt(table, txt));
  CPropTable back;
  back.CreateBody();
  ASSERT_TRUE(sal::ReadUserDataTxt(txt.mBytes.data(), txt.mBytes.size(), back));
  ASSERT_NE(back.FindValue<NS>(NS("MatchName")), nullptr);
  EXPECT_EQ(*back.FindValue<NS>(NS("MatchName")), NS("Evening brawl"));
  EXPECT_EQ(*back.FindValue<unsigned>(NS("Players")), 3u);
}

TEST_F(ZeroConfTest, HostileTxtRecordsAreReadWithinTheirBytes) {
  // An entry claiming more bytes than the record holds, a key with no value, junk user data.
  const u8 cut[] = {40, 'u', 's', 'e', 'r'};
  const u8* value = nullptr;
  u32 n = 0;
  EXPECT_FALSE(sal::FindTxtValue(cut, sizeof(cut), "user", &value, &n));
  const u8 bare[] = {10, 'u', 's', 'e', 'r', 'd', 'a', 't', 'a', '_', '0'};
  EXPECT_TRUE(sal::FindTxtValue(bare, sizeof(bare), "userdata_0", &value, &n));
  EXPECT_EQ(n, 0u);
  sal::TTxtRecord junk;
  const char text[] = "{ .000a ";
  ASSERT_TRUE(sal::BuildUserDataTxt(reinterpret_cast<const u8*>(text), sizeof(text), junk));
  CPropTable table;
  table.Add(NS("Keep"), 1u);
  EXPECT_FALSE(sal::ReadUserDataTxt(junk.mBytes.data(), junk.mBytes.size(), table));
  EXPECT_EQ(table.Size(), 1u);
  // 150 chunks of 100 bytes: only what fits into 999 characters, and never past key 99, is gathered.
  std::string big(15000, 'y');
  sal::TTxtRecord many;
  ASSERT_TRUE(sal::BuildUserDataTxt(reinterpret_cast<const u8*>(big.data()), big.size(), many));
  char back[2000];
  ASSERT_TRUE(sal::GatherUserDataText(many.mBytes.data(), many.mBytes.size(), back, sizeof(back)));
  EXPECT_EQ(std::string(back).size(), 900u);
}

// ---------------------------------------------------------------------------------------------
// A fake DNS service discovery library: replies are queued by the test and delivered when the
// logic processes the reference's descriptor (a pipe that always reads as ready).

struct FakeDnsSd {
  struct Ref {
    int kind = 0;  // 0 browse, 1 resolve, 2 register
    void* reply = nullptr;
    void* context = nullptr;
    std::string name;
    std::vector<std::function<void()>> pending;
    std::vector<u8> txt;
  };
  static FakeDnsSd* sSelf;
  int mPipe[2] = {-1, -1};
  std::vector<Ref*> mRefs;
  s32 mFailBrowse = 0;
  s32 mFailRegister = 0;

  FakeDnsSd() {
    EXPECT_EQ(pipe(mPipe), 0);
    EXPECT_EQ(write(mPipe[1], "x", 1), 1);
    sSelf = this;
  }
  ~FakeDnsSd() {
    for (Ref* r : mRefs) delete r;
    close(mPipe[0]);
    close(mPipe[1]);
    sSelf = nullptr;
  }
  Ref* Find(int kind, const std::string& name = "") {
    for (Ref* r : mRefs)
      if (r->kind == kind && (name.empty() || r->name == name)) return r;
    return nullptr;
  }
  static s32 Browse(sal::TDnsSdRef* out, const char* type, const char*, sal::TDnsSdBrowseReply reply, void* ctx) {
    if (sSelf->mFailBrowse) return sSelf->mFailBrowse;
    *out = sSelf->mRefs.emplace_back(new Ref{0, reinterpret_cast<void*>(reply), ctx, type, {}, {}});
    return 0;
  }
  static s32 Resolve(sal::TDnsSdRef* out, const char* name, const char*, const char*, sal::TDnsSdResolveReply reply,
                     void* ctx) {
    *out = sSelf->mRefs.emplace_back(new Ref{1, reinterpret_cast<void*>(reply), ctx, name, {}, {}});
    return 0;
  }
  static s32 Register(sal::TDnsSdRef* out, const char* name, const char*, const char*, const char*, u16, u16 len,
                      const u8* txt, sal::TDnsSdRegisterReply reply, void* ctx) {
    if (sSelf->mFailRegister) return sSelf->mFailRegister;
    Ref* r = sSelf->mRefs.emplace_back(new Ref{2, reinterpret_cast<void*>(reply), ctx, name, {}, {}});
    r->txt.assign(txt, txt + len);
    *out = r;
    return 0;
  }
  static s32 UpdateTxt(sal::TDnsSdRef ref, u16 len, const u8* txt, u32) {
    static_cast<Ref*>(ref)->txt.assign(txt, txt + len);
    return 0;
  }
  static int SockFd(sal::TDnsSdRef) { return sSelf->mPipe[0]; }
  static s32 Process(sal::TDnsSdRef ref) {
    Ref* r = static_cast<Ref*>(ref);
    auto pending = std::move(r->pending);
    r->pending.clear();
    for (auto& f : pending) f();
    return 0;
  }
  static void Deallocate(sal::TDnsSdRef ref) {
    auto& refs = sSelf->mRefs;
    for (size_t i = 0; i < refs.size(); ++i)
      if (refs[i] == ref) {
        delete refs[i];
        refs.erase(refs.begin() + long(i));
        return;
      }
  }
  static s32 FullName(char* out, u32 cap, const char* name, const char* type, const char* domain) {
    return snprintf(out, cap, "%s.%s%s", name, type, domain) < int(cap) ? 0 : -1;
  }
  static constexpr sal::TDnsSdOps kOps = {Browse, Resolve, Register, UpdateTxt, SockFd, Process, Deallocate, FullName};

  void BrowseReply(bool add, const char* name) {
    Ref* r = Find(0);
    ASSERT_NE(r, nullptr);
    auto fn = reinterpret_cast<sal::TDnsSdBrowseReply>(r->reply);
    void* ctx = r->context;
    std::string n = name;
    r->pending.push_back([=] { fn(ctx, add ? 2 : 0, 0, n.c_str(), "_qvagamev1._tcp.", "local."); });
  }
  void ResolveReply(const char* name, const char* host, u16 port, const std::vector<u8>& txt) {
    Ref* r = Find(1, name);
    ASSERT_NE(r, nullptr);
    auto fn = reinterpret_cast<sal::TDnsSdResolveReply>(r->reply);
    void* ctx = r->context;
    std::string full = std::string(name) + "._qvagamev1._tcp.local.", h = host;
    const u16 net = u16((port >> 8) | (port << 8));
    r->pending.push_back([=] { fn(ctx, 0, 0, full.c_str(), h.c_str(), net, u16(txt.size()), txt.data()); });
  }
};
FakeDnsSd* FakeDnsSd::sSelf = nullptr;

struct DnsSdTest : ZeroConfTest {
  FakeDnsSd fake;
  void SetUp() override {
    ZeroConfTest::SetUp();
    sal::SetDnsSdOps(&FakeDnsSd::kOps);
  }
  void TearDown() override {
    GetZeroConfLimits() = TZeroConfLimits();
    sal::SetDnsSdOps(nullptr);
    ZeroConfTest::TearDown();
  }
};

struct ServiceSink {
  std::vector<u32> results;
  std::vector<std::string>* calls = nullptr;
  const char* name = "";
  qot::INetService::TListener* remove = nullptr;
  void On(qotNetService& s, qot::INetService::EResult r) {
    results.push_back(r);
    if (calls) calls->push_back(name);
    if (remove) s.RemoveListener(*remove);
  }
};

struct BrowserSink {
  std::vector<std::pair<u32, u64>> results;
  void On(qotNetServiceBrowser&, qotNetServiceDesc* d, NetServiceBrowser::EResult r) {
    results.emplace_back(r, d ? d->mId.GetValue() : 0);
  }
};

struct Reports {
  std::vector<std::pair<u32, std::string>> list;
  void On(u32 op, salNetZeroConfServiceBrowser::TServiceInfo* r) {
    list.emplace_back(op, r ? std::string(r->mHost) + ":" + std::to_string(r->mPort) : "");
  }
};

TEST_F(DnsSdTest, BrowsedServicesAreFoundUpdatedAndLostOnce) {
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  fake.BrowseReply(true, "Match");
  fake.BrowseReply(true, "Match");  // known full name: ignored
  Run(5);
  CPropTable data;
  data.Add(NS("MatchName"), NS("Evening brawl"));
  sal::TTxtRecord txt;
  ASSERT_TRUE(sal::BuildUserDataTxt(data, txt));
  std::vector<u8> bytes(txt.mBytes.begin(), txt.mBytes.end());
  fake.ResolveReply("Match", "brawler.local.", 4321, bytes);
  ASSERT_TRUE(Pump([&] { return !reports.list.empty(); }, 200));
  fake.ResolveReply("Match", "brawler.local.", 4321, bytes);
  ASSERT_TRUE(Pump([&] { return reports.list.size() >= 2; }, 200));
  ASSERT_EQ(browser.GetCount(), 1u);
  const auto* found = browser.GetFound(0);
  EXPECT_STREQ(found->mHost, "brawler.local");  // the final dot goes
  EXPECT_EQ(*found->mUserData.FindValue<NS>(NS("MatchName")), NS("Evening brawl"));
  fake.BrowseReply(false, "Match");
  fake.BrowseReply(false, "Match");
  ASSERT_TRUE(Pump([&] { return reports.list.size() >= 3; }, 200));
  Run(5);
  EXPECT_EQ(reports.list, (std::vector<std::pair<u32, std::string>>{
                              {0, "brawler.local:4321"}, {2, "brawler.local:4321"}, {1, "brawler.local:4321"}}));
  EXPECT_EQ(browser.GetCount(), 0u);
}

TEST_F(DnsSdTest, FoundServicesAreCapped) {
  GetZeroConfLimits().mMaxFound = 3;
  salNetZeroConfServiceBrowser browser;
  Reports reports;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  for (int i = 0; i < 10; ++i) fake.BrowseReply(true, ("Match" + std::to_string(i)).c_str());
  Run(5);
  int resolves = 0;
  for (auto* r : fake.mRefs) resolves += r->kind == 1;
  EXPECT_EQ(resolves, 3);
  GetZeroConfLimits() = TZeroConfLimits();
}

TEST_F(DnsSdTest, PublishedUserDataIsRefreshedWhenTheTableChanges) {
  CPropTable data;
  data.Add(NS("Players"), 1u);
  salNetZeroConfService service;
  ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4321, "local.", "_qvagamev1._tcp", "Match", nullptr, &data), 1);
  auto* reg = fake.Find(2);
  ASSERT_NE(reg, nullptr);
  const std::vector<u8> first = reg->txt;
  data.FindAndSetValue(NS("Players"), 2u);
  ASSERT_TRUE(Pump([&] { return reg->txt != first; }, 3000));
  CPropTable back;
  ASSERT_TRUE(sal::ReadUserDataTxt(reg->txt.data(), reg->txt.size(), back));
  EXPECT_EQ(*back.FindValue<unsigned>(NS("Players")), 2u);
}

// ---------------------------------------------------------------------------------------------
// The system library without its daemon (none runs here or in CI): starts fail cleanly.

TEST_F(ZeroConfTest, WithoutTheDaemonPublishingReportsFailureAtTheNextTaskRun) {
  ServiceSink sink;
  std::vector<u32>& results = sink.results;
  qotNetService service;
  ASSERT_TRUE(qotNetService::Create(service, 4321, "local.", "_qvagamev1._tcp", "Match",
                                    qot::INetService::TListener(&sink, &ServiceSink::On)));
  EXPECT_EQ(service.GetConnection(), nullptr);
  const s32 answer = service.Publish();
  if (answer != 0) GTEST_SKIP() << "a DNS service discovery daemon answers on this machine";
  EXPECT_TRUE(results.empty());
  ASSERT_TRUE(Pump([&] { return !results.empty(); }, 50));
  EXPECT_EQ(results, std::vector<u32>{1});
}

// ---------------------------------------------------------------------------------------------
// Multicast announcements

std::string TableText(CPropTable table) {
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  EXPECT_EQ(CPropTable::SaveToRes(root, table, nullptr, nullptr), 1);
  qot::CDynamicMemOutputStream out(256);
  res::DumpEditRes(root, &out);
  return std::string(reinterpret_cast<const char*>(out.mData), out.mSize);
}

std::vector<u8> Document(const std::string& text) {
  qot::CMemInputStream in(text.data(), u32(text.size()));
  res::EditRes tree;
  EXPECT_TRUE(res::ParseTextToEditRes(&in, tree)) << text;
  res::CRes flat;
  EXPECT_TRUE(res::EditRes::ToRes(tree, flat));
  qot::CDynamicMemOutputStream image;
  EXPECT_TRUE(res::SaveResStream(&image, flat, res::ECompressionType::NONE));
  return std::vector<u8>(image.mData, image.mData + image.mSize);
}

TEST_F(ZeroConfTest, AnnouncementsAreReadWithTheirDefaults) {
  CPropTable data;
  data.Add(NS("MatchName"), NS("Evening brawl"));
  const std::vector<u8> full = Document("{ .ServiceType \"_qvagamev1._tcp\" .HostList \"10.0.0.7\" .Port 4321 "
                                        ".ServiceName \"Match\" .FullName \"Match._qvagamev1._tcp.local.\" .UserData " +
                                        TableText(data) + " }");
  salNetZeroConfServiceBrowser::TServiceInfo info;
  ASSERT_TRUE(sal::ReadZeroConfAnnouncement(full.data(), full.size(), "10.0.0.9", NS("_QVAGAMEV1._tcp"), info));
  EXPECT_STREQ(info.mHost, "10.0.0.7");
  EXPECT_EQ(info.mPort, 4321);
  EXPECT_EQ(info.mName, NS("Match"));
  EXPECT_EQ(*info.mUserData.FindValue<NS>(NS("MatchName")), NS("Evening brawl"));

  const std::vector<u8> bare = Document("{ .ServiceType \"_qvagamev1._tcp\" }");
  ASSERT_TRUE(sal::ReadZeroConfAnnouncement(bare.data(), bare.size(), "10.0.0.9", NS("_qvagamev1._tcp"), info));
  EXPECT_STREQ(info.mHost, "10.0.0.9");
  EXPECT_EQ(info.mName, NS("*** no name ***"));
  EXPECT_EQ(info.mFullName, NS("*** no full name ***"));
  EXPECT_EQ(info.mPort, 0);

  for (const std::string& other : {std::string("{ .ServiceType \"_other._tcp\" }"), std::string("{ .ServiceType \"\" }"),
                                   std::string("{ .Port 4 }")}) {
    const std::vector<u8> doc = Document(other);
    EXPECT_FALSE(sal::ReadZeroConfAnnouncement(doc.data(), doc.size(), "10.0.0.9", NS("_qvagamev1._tcp"), info)) << other;
  }
  // Too long for an announcement, too short for a document.
  std::string hosts(20000, 'h');
  const std::vector<u8> huge = Document("{ .ServiceType \"_qvagamev1._tcp\" .HostList \"" + hosts + "\" }");
  EXPECT_FALSE(sal::ReadZeroConfAnnouncement(huge.data(), huge.size(), "10.0.0.9", NS("_qvagamev1._tcp"), info));
  EXPECT_FALSE(sal::ReadZeroConfAnnouncement(full.data(), 19, "10.0.0.9", NS("_qvagamev1._tcp"), info));
  // A host list that does not fit its 512-byte field gives way to the sender.
  const std::vector<u8> wide = Document("{ .ServiceType \"_qvagamev1._tcp\" .HostList \"" + std::string(600, 'w') + "\" }");
  ASSERT_TRUE(sal::ReadZeroConfAnnouncement(wide.data(), wide.size(), "10.0.0.9", NS("_qvagamev1._tcp"), info));
  EXPECT_STREQ(info.mHost, "10.0.0.9");
}

// ---------------------------------------------------------------------------------------------
// Local service listeners

TEST_F(ZeroConfTest, AListenerRemovedDuringAPassIsNotCalled) {
  qotNetService service;
  std::vector<std::string> calls;
  ServiceSink a, b;
  a.calls = b.calls = &calls;
  a.name = "first";
  b.name = "second";
  qot::INetService::TListener second(&b, &ServiceSink::On);
  qot::INetService::TListener first(&a, &ServiceSink::On);
  a.remove = &second;
  ASSERT_TRUE(qotNetService::Create(service, 4321, "local.", "_qvagamev1._tcp", "Match", first));
  service.Get()->mListeners.push_back(second);
  service.Get()->Report(qot::INetService::ePublished);
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(ZeroConfTest, BrowserDescriptionsGetIdsAndVersions) {
  BrowserSink sink;
  auto& results = sink.results;
  qotNetServiceBrowser browser;
  ASSERT_TRUE(qotNetServiceBrowser::Create(browser, "local.", "_qvagamev1._tcp",
                                           qot::INetServiceBrowser::TListener(&sink, &BrowserSink::On)));
  auto* local = static_cast<qot::CNetServiceBrowserLocal*>(browser.Get());
  salNetZeroConfServiceBrowser::TServiceInfo info;
  info.SetHost("10.0.0.7");
  info.mPort = 4321;
  info.mFullName = "Match._qvagamev1._tcp.local.";
  info.mUserData.Add(NS("Players"), 1u);
  local->OnPlatformEvent(0, &info);
  local->OnPlatformEvent(0, &info);
  ASSERT_EQ(browser.GetServices().size(), 1u);
  local->OnPlatformEvent(2, &info);  // same version: nothing
  info.mLastSeen = 7;
  info.mUserData.FindAndSetValue(NS("Players"), 2u);
  local->OnPlatformEvent(2, &info);
  EXPECT_EQ(*browser.GetServices()[0].mUserData.FindValue<unsigned>(NS("Players")), 2u);
  salNetZeroConfServiceBrowser::TServiceInfo unknown = info;
  unknown.mPort = 1;
  local->OnPlatformEvent(1, &unknown);
  local->OnPlatformEvent(1, &info);
  local->OnPlatformEvent(3, nullptr);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].first, 0u);
  EXPECT_NE(results[0].second, 0u);
  EXPECT_EQ(results[1].first, 2u);
  EXPECT_EQ(results[2].first, 1u);
  EXPECT_EQ(results[2].second, results[0].second);
  EXPECT_EQ(results[3].first, 3u);
  EXPECT_TRUE(browser.GetServices().empty());
}

}  // namespace

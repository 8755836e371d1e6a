// Local service discovery: user data in TXT records, the DNS service discovery browser over a fake
// library, a start the library refuses, multicast announcements, and local services.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <deque>

#include <map>
#include <string>
#include <vector>

#include "com/zeroconf/qotNetService.h"
#include "com/zeroconf/CNetZeroConfDnsSd.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/sockets/CNetSocketManager.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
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
#include "sal/clock.h"
#include "TableText.h"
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
    std::string host = "(none)";
  };
  static FakeDnsSd* sSelf;
  int mPipe[2] = {-1, -1};
  std::vector<Ref*> mRefs;
  s32 mFailBrowse = 0;
  s32 mFailRegister = 0;
  s32 mFailProcess = 0;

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
  static s32 Register(sal::TDnsSdRef* out, const char* name, const char*, const char*, const char* host, u16, u16 len,
                      const u8* txt, sal::TDnsSdRegisterReply reply, void* ctx) {
    if (sSelf->mFailRegister) return sSelf->mFailRegister;
    Ref* r = sSelf->mRefs.emplace_back(new Ref{2, reinterpret_cast<void*>(reply), ctx, name, {}, {}});
    if (host) r->host = host;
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
    if (sSelf->mFailProcess) return sSelf->mFailProcess;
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
    // The multicast method stays off here; its own tests feed it on 127.0.0.1.
    sal::SetZeroConfMCastSocketFactory([](const sal::TSocketListener&) -> sal::ISocket* { return nullptr; });
  }
  void TearDown() override {
    GetZeroConfLimits() = TZeroConfLimits();
    sal::SetDnsSdOps(nullptr);
    sal::SetZeroConfMCastSocketFactory(nullptr);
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
  // No host given: the machine's own name, not an address list, goes into the service record.
  EXPECT_EQ(reg->host, "(none)");
  const std::vector<u8> first = reg->txt;
  data.FindAndSetValue(NS("Players"), 2u);
  ASSERT_TRUE(Pump([&] { return reg->txt != first; }, 3000));
  CPropTable back;
  ASSERT_TRUE(sal::ReadUserDataTxt(reg->txt.data(), reg->txt.size(), back));
  EXPECT_EQ(*back.FindValue<unsigned>(NS("Players")), 2u);
}

TEST_F(DnsSdTest, ALibraryFailureReachesTheOwners) {
  ServiceSink sink;
  qotNetService service;
  ASSERT_TRUE(qotNetService::Create(service, 4321, "local.", "_qvagamev1._tcp", "Match",
                                    qot::INetService::TListener(&sink, &ServiceSink::On)));
  ASSERT_EQ(service.Publish(), 1);
  ASSERT_TRUE(Pump([&] { return !sink.results.empty(); }, 50));
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  fake.mFailProcess = -65537;
  ASSERT_TRUE(Pump([&] { return sink.results.size() >= 2 && !reports.list.empty(); }, 50));
  EXPECT_EQ(sink.results, (std::vector<u32>{0, 1}));
  EXPECT_EQ(reports.list, (std::vector<std::pair<u32, std::string>>{{3, ""}}));
  // Both stopped: nothing of the library is held any more.
  EXPECT_TRUE(fake.mRefs.empty());
}

// ---------------------------------------------------------------------------------------------
// A start the library refuses (the responder serves only the "local." domain)

TEST_F(ZeroConfTest, ARefusedPublicationReportsFailureAtTheNextTaskRun) {
  ServiceSink sink;
  std::vector<u32>& results = sink.results;
  qotNetService service;
  ASSERT_TRUE(qotNetService::Create(service, 4321, "example.com.", "_qvagamev1._tcp", "Match",
                                    qot::INetService::TListener(&sink, &ServiceSink::On)));
  EXPECT_EQ(service.GetConnection(), nullptr);
  EXPECT_EQ(service.Publish(), 0);
  EXPECT_TRUE(results.empty());
  ASSERT_TRUE(Pump([&] { return !results.empty(); }, 50));
  EXPECT_EQ(results, std::vector<u32>{1});
}

// ---------------------------------------------------------------------------------------------
// Multicast announcements

using test::TableText;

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

// The multicast browser's socket, fed on 127.0.0.1: datagrams carry the multicast magic and
// header as on the group, and only those of the socket's channel are taken.
class LoopbackAnnouncements : public sal::ISocket {
 public:
  static inline u16 sPort = 0;
  static inline int sMade = 0;

  static ISocket* Make(const sal::TSocketListener& listener) {
    auto* socket = cfg::CreateObject<LoopbackAnnouncements>(0);
    socket->mRole = sal::SOCKET_ROLE_MULTICAST;
    socket->mFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(at);
    if (bind(socket->mFd, reinterpret_cast<sockaddr*>(&at), n) != 0 ||
        getsockname(socket->mFd, reinterpret_cast<sockaddr*>(&at), &n) != 0) {
      cfg::DestroyObject(0, socket);
      return nullptr;
    }
    sPort = ntohs(at.sin_port);
    ++sMade;
    socket->mListener = listener;
    sal::GetNetSocketManager()->AddSocket(socket);
    return socket;
  }
  ~LoopbackAnnouncements() override {
    if (mFd >= 0) close(mFd);
  }
  void Close() override {}
  s32 Update() override {
    if (!mAnnounced) {
      mAnnounced = true;
      Notify(nullptr, sal::SOCKET_EVENT_CONNECTED);
    }
    u8 bytes[70000];
    sockaddr_in from{};
    socklen_t n = sizeof(from);
    for (ssize_t got; (got = recvfrom(mFd, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &n)) > 0; n = sizeof(from)) {
      auto word = [&](int at) { return u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24; };
      if (got <= 16 || word(0) != 0x0113C1CCu || word(8) != mChannel.mLow || word(12) != mChannel.mHigh) continue;
      char text[32];
      inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
      mQueue.emplace_back(std::vector<u8>(bytes + 16, bytes + got), text);
    }
    return 1;
  }
  s32 Send(const void*, s32, u32) override { return -1; }
  s32 GetAvailable() override {
    s32 total = 0;
    for (auto& q : mQueue) total += s32(q.first.size());
    return total;
  }
  s32 Disconnect(s32) override { return 1; }
  bool KeepWhileClosing() override { return false; }
  bool IsCloseFinished() override { return true; }
  bool IsOpen() override { return mFd >= 0; }
  s32 Receive(void*, s32) override { return 0; }
  s32 ReceiveFrom(void* buffer, s32 length, char* from, s32 capacity, u16* port) override {
    if (mQueue.empty() || s32(mQueue.front().first.size()) > length) return 0;
    auto [payload, sender] = mQueue.front();
    mQueue.pop_front();
    memcpy(buffer, payload.data(), payload.size());
    snprintf(from, size_t(capacity), "%s", sender.c_str());
    if (port) *port = 0;
    return s32(payload.size());
  }
  void SetBufferSize(s32, s32, s32) override {}
  void SetChannelId(const qotNetInt64& id) override { mChannel = id; }
  bool Open(const NS&, u32, s32, const sal::TSocketListener&) override { return true; }

 private:
  int mFd = -1;
  bool mAnnounced = false;
  qotNetInt64 mChannel;
  std::deque<std::pair<std::vector<u8>, std::string>> mQueue;
};

// The real clock plus what the test skipped: frames still see time pass.
std::atomic<s64> gSkippedMicros{0};
void FakeClock(s64& seconds, s64& micros) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const s64 total = s64(now.tv_sec) * 1000000 + now.tv_nsec / 1000 + gSkippedMicros.load();
  seconds = total / 1000000;
  micros = total % 1000000;
}

struct MCastTest : ZeroConfTest {
  void SetUp() override {
    gSkippedMicros = 0;
    sal::SetClockSource(&FakeClock);
    ZeroConfTest::SetUp();
    sal::SetZeroConfMCastSocketFactory(&LoopbackAnnouncements::Make);
    // The DNS method stays out of the way: its library is not asked.
    sal::SetDnsSdOps(&kNoLibrary);
  }
  void TearDown() override {
    sal::SetZeroConfMCastSocketFactory(nullptr);
    sal::SetDnsSdOps(nullptr);
    GetZeroConfLimits() = TZeroConfLimits();
    ZeroConfTest::TearDown();
    sal::SetClockSource(nullptr);
  }
  void Advance(int ms) { gSkippedMicros += s64(ms) * 1000; }
  static void Send(const std::vector<u8>& document, u32 channelLow = 1) {
    std::vector<u8> datagram;
    for (u32 word : {0x0113C1CCu, 0u, channelLow, 0u})
      for (int i = 0; i < 4; ++i) datagram.push_back(u8(word >> (8 * i)));
    datagram.insert(datagram.end(), document.begin(), document.end());
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(LoopbackAnnouncements::sPort);
    EXPECT_EQ(sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)),
              ssize_t(datagram.size()));
    close(fd);
  }
  static std::vector<u8> Announcement(const char* name, u32 port, u32 players, const char* hosts = nullptr) {
    CPropTable data;
    data.Add(NS("Players"), players);
    std::string text = std::string("{ .ServiceType \"_qvagamev1._tcp\" .Port ") + std::to_string(port) +
                       " .ServiceName \"" + name + "\" .FullName \"" + name + "._qvagamev1._tcp.local.\"" +
                       (hosts ? std::string(" .HostList \"") + hosts + "\"" : std::string()) +
                       " .UserData " + TableText(data) + " }";
    return Document(text);
  }
  static s32 NoBrowse(sal::TDnsSdRef*, const char*, const char*, sal::TDnsSdBrowseReply, void*) { return -65537; }
  static constexpr sal::TDnsSdOps kNoLibrary = {NoBrowse, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(MCastTest, AnnouncedServicesAreFoundUpdatedAndLostAfterFiveSeconds) {
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  Run(3);
  Send(Announcement("Match", 4321, 1));
  ASSERT_TRUE(Pump([&] { return !reports.list.empty(); }, 500));
  EXPECT_STREQ(browser.GetFound(0)->mHost, "127.0.0.1");  // no host list: the sender
  Send(Announcement("Match", 4321, 1));                    // unchanged: nothing to report
  Send(Announcement("Other", 4321, 1), 2);                 // another channel
  Run(30);
  Send(Announcement("Match", 4321, 2));
  ASSERT_TRUE(Pump([&] { return reports.list.size() >= 2; }, 500));
  EXPECT_EQ(*browser.GetFound(0)->mUserData.FindValue<unsigned>(NS("Players")), 2u);
  // The clock is the real one plus what the test skips: a second of margin either side of the five
  // seconds keeps a slow, loaded machine from expiring the entry early.
  Advance(4000);
  Run(5);
  EXPECT_EQ(browser.GetCount(), 1u);
  Advance(1100);
  ASSERT_TRUE(Pump([&] { return reports.list.size() >= 3; }, 500));
  EXPECT_EQ(reports.list, (std::vector<std::pair<u32, std::string>>{{0, "127.0.0.1:4321"}, {2, "127.0.0.1:4321"}, {1, "127.0.0.1:4321"}}));
  EXPECT_EQ(browser.GetCount(), 0u);
}

TEST_F(MCastTest, AFloodOfServicesIsCappedAndStillSeesLegitimateOnes) {
  GetZeroConfLimits().mMaxFound = 8;
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  Run(3);
  for (int i = 0; i < 8; ++i) Send(Announcement(("Match" + std::to_string(i)).c_str(), 4000 + i, 1, "10.0.0.7"));
  ASSERT_TRUE(Pump([&] { return browser.GetCount() == 8; }, 1000));
  for (int i = 8; i < 40; ++i) Send(Announcement(("Flood" + std::to_string(i)).c_str(), 4000 + i, 1));
  Run(100);
  EXPECT_EQ(browser.GetCount(), 8u);
  EXPECT_EQ(reports.list.size(), 8u);
  // Once the flood stops it expires, and the list takes new services again.
  Advance(5100);
  Run(5);
  Send(Announcement("Late", 5000, 1));
  ASSERT_TRUE(Pump([&] { return browser.GetCount() == 1; }, 500));
  EXPECT_EQ(browser.GetFound(0)->mPort, 5000);
}

TEST_F(MCastTest, TheSameServiceSeenByBothMethodsIsListedOnce) {
  FakeDnsSd fake;
  sal::SetDnsSdOps(&FakeDnsSd::kOps);
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", "_qvagamev1._tcp"), 1);
  Run(3);
  fake.BrowseReply(true, "Match");
  Run(3);
  fake.ResolveReply("Match", "127.0.0.1", 4321, {});
  ASSERT_TRUE(Pump([&] { return browser.GetCount() == 1; }, 500));
  Send(Announcement("Match", 4321, 1, "127.0.0.1"));
  Run(50);
  EXPECT_EQ(browser.GetCount(), 1u);
  EXPECT_EQ(reports.list.size(), 1u);
}

TEST_F(MCastTest, ABrowserReleasedFromItsOwnReportIsNotUsedAfterwards) {
  struct Dropper {
    salNetZeroConfServiceBrowser* browser;
    int calls = 0;
    void On(u32, salNetZeroConfServiceBrowser::TServiceInfo*) {
      ++calls;
      *browser = salNetZeroConfServiceBrowser();
    }
  };
  auto* browser = new salNetZeroConfServiceBrowser();
  Dropper dropper{browser};
  ASSERT_EQ(browser->Browse(salNetZeroConfServiceBrowser::TDelegate(&dropper, &Dropper::On), "local.", "_qvagamev1._tcp"), 1);
  Run(3);
  Send(Announcement("Match", 4321, 1));
  Send(Announcement("Other", 4322, 1));
  ASSERT_TRUE(Pump([&] { return dropper.calls > 0; }, 500));
  Run(20);
  EXPECT_EQ(dropper.calls, 1);
  delete browser;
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

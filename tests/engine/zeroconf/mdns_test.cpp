// The engine's multicast DNS responder: the datagram reader, and games and standard peers finding
// each other through real multicast on this machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "com/zeroconf/CMDnsPacket.h"
#include "com/zeroconf/CMDnsResponder.h"
#include "com/zeroconf/CNetZeroConfDnsSd.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/EditRes.h"
#include "res/ResDump.h"
#include "res/UtilTypesFill.h"
#include "sal/net/socket.h"
#include "TableText.h"
#include "support/MulticastLoopback.h"
#include "support/NetPumpTest.h"

extern char** environ;

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using Bytes = std::vector<u8>;

// ---------------------------------------------------------------------------------------------
// Hand-made datagrams

void Put16(Bytes& b, u16 v) {
  b.push_back(u8(v >> 8));
  b.push_back(u8(v));
}
void PutName(Bytes& b, const std::string& dotted) {
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    b.push_back(u8(dot - start));
    b.insert(b.end(), dotted.begin() + long(start), dotted.begin() + long(dot));
    start = dot + 1;
  }
  b.push_back(0);
}
Bytes Header(u16 flags, u16 questions, u16 answers) {
  Bytes b;
  Put16(b, 0);
  Put16(b, flags);
  Put16(b, questions);
  Put16(b, answers);
  Put16(b, 0);
  Put16(b, 0);
  return b;
}
// A response of PTR records from the service name to each instance.
Bytes PtrResponse(const std::string& service, const std::vector<std::string>& instances, u32 ttl) {
  Bytes b = Header(0x8400, 0, u16(instances.size()));
  for (const std::string& name : instances) {
    PutName(b, service);
    Put16(b, sal::kMDnsPtr);
    Put16(b, 1);
    Put16(b, u16(ttl >> 16));
    Put16(b, u16(ttl));
    Bytes target;
    PutName(target, name + "." + service);
    Put16(b, u16(target.size()));
    b.insert(b.end(), target.begin(), target.end());
  }
  return b;
}

bool Read(const Bytes& b, sal::TMDnsMessage& m, u32 maxRecords = 64) {
  return sal::ReadMDnsPacket(b.data(), u32(b.size()), 32, maxRecords, m);
}

TEST(MDnsPacket, WrittenMessagesReadBack) {
  sal::TMDnsName service, instance, host;
  ASSERT_TRUE(service.AddDotted("_qzt._tcp.local."));
  ASSERT_TRUE(instance.AddLabel("Evening.brawl", 13));
  ASSERT_TRUE(instance.AddDotted("_qzt._tcp.local"));
  ASSERT_TRUE(host.AddDotted("brawler.local"));
  sal::CMDnsWriter out(7, 0x8400);
  const u8 txt[] = {5, 'a', '=', 'b', 'c', 'd'};
  ASSERT_TRUE(out.AddPtr(0, service, 4500, instance));
  ASSERT_TRUE(out.AddSrv(0, instance, 0x8001, 120, 4321, host));
  ASSERT_TRUE(out.AddTxt(0, instance, 0x8001, 4500, txt, sizeof(txt)));
  ASSERT_TRUE(out.AddA(2, host, 0x8001, 120, 0x0100007F));
  EXPECT_FALSE(out.AddPtr(0, service, 1, instance));  // answers after additional records: refused
  sal::TMDnsMessage m;
  ASSERT_TRUE(sal::ReadMDnsPacket(out.GetBytes(), out.GetLength(), 8, 8, m));
  EXPECT_TRUE(m.IsResponse());
  ASSERT_EQ(m.mRecords.size(), 4u);
  EXPECT_EQ(m.mAnswerCount, 3u);
  EXPECT_TRUE(m.mRecords[0].mTarget.Equals(instance));
  EXPECT_EQ(m.mRecords[1].mPort, 4321);
  EXPECT_TRUE(m.mRecords[1].mTarget.Equals(host));
  EXPECT_EQ(m.mRecords[1].mClass, 0x8001);
  EXPECT_EQ(Bytes(m.mRecords[2].mData, m.mRecords[2].mData + m.mRecords[2].mDataLength), Bytes(txt, txt + 6));
  EXPECT_EQ(m.mRecords[3].mAddress, 0x0100007Fu);
  char text[300];
  ASSERT_TRUE(instance.ToText(text, sizeof(text), true));
  EXPECT_STREQ(text, "Evening\\.brawl._qzt._tcp.local.");
  sal::TMDnsName upper;
  upper.AddDotted("_QZT._TCP.LOCAL");
  EXPECT_TRUE(upper.Equals(service));
}

// Name compression: a pointer must lead back to bytes before it; loops, pointers past the datagram
// and forward pointers are refused, while real compressed names read.
TEST(MDnsPacket, CompressedNamesAreReadAndHostileOnesRefused) {
  // Question "a.local" at 12, then a question whose name is "b" + pointer to "local" (offset 14).
  Bytes good = Header(0, 2, 0);
  PutName(good, "a.local");
  Put16(good, 12);
  Put16(good, 1);
  good.insert(good.end(), {1, 'b', 0xC0, 14});
  Put16(good, 12);
  Put16(good, 1);
  sal::TMDnsMessage m;
  ASSERT_TRUE(Read(good, m));
  ASSERT_EQ(m.mQuestions.size(), 2u);
  char text[64];
  m.mQuestions[1].mName.ToText(text, sizeof(text), false);
  EXPECT_STREQ(text, "b.local.");

  struct Case {
    const char* what;
    Bytes name;  // placed at offset 12 as the only question's name
  };
  const std::vector<Case> hostile = {
      {"pointer to itself", {0xC0, 12}},
      {"label then pointer back to it", {1, 'x', 0xC0, 12}},
      {"pointer past the datagram", {0xC0, 0xFF}},
      {"forward pointer", {0xC0, 14, 1, 'y', 0}},
      {"label longer than the datagram", {60, 'z'}},
      {"reserved label kind", {0x40, 'x', 0}},
      {"truncated pointer", {0xC0}},
  };
  for (const Case& c : hostile) {
    Bytes b = Header(0, 1, 0);
    b.insert(b.end(), c.name.begin(), c.name.end());
    Put16(b, 12);
    Put16(b, 1);
    EXPECT_FALSE(Read(b, m)) << c.what;
  }
  // A name of more than 255 bytes, built from labels that each point back to a longer one.
  Bytes chain = Header(0, 0, 0);
  chain.push_back(63);
  chain.insert(chain.end(), 63, 'q');
  chain.push_back(0);
  for (int i = 0; i < 6; ++i) {
    const u16 previous = u16(chain.size() - (i == 0 ? 65 : 66));
    chain.push_back(63);
    chain.insert(chain.end(), 63, 'r');
    chain.push_back(u8(0xC0 | (previous >> 8)));
    chain.push_back(u8(previous));
  }
  sal::TMDnsName name;
  EXPECT_FALSE(sal::ReadMDnsName(chain.data(), u32(chain.size()), u32(chain.size() - 66), name, nullptr));
}

TEST(MDnsPacket, RecordsAreReadWithinTheirBytesAndCapped) {
  sal::TMDnsMessage m;
  Bytes ptrs = PtrResponse("_qzt._tcp.local", std::vector<std::string>(100, "Flood"), 120);
  ASSERT_TRUE(Read(ptrs, m, 64));
  EXPECT_EQ(m.mRecords.size(), 64u);  // the rest of the datagram is not read
  // Data longer than the datagram, an A record of 5 bytes, a PTR whose name runs past its data,
  // and more records announced than are there.
  Bytes longData = Header(0x8400, 0, 1);
  PutName(longData, "x.local");
  longData.insert(longData.end(), {0, 16, 0, 1, 0, 0, 0, 10, 0, 50, 1, 'a'});
  Bytes fiveByteA = Header(0x8400, 0, 1);
  PutName(fiveByteA, "x.local");
  fiveByteA.insert(fiveByteA.end(), {0, 1, 0, 1, 0, 0, 0, 10, 0, 5, 1, 2, 3, 4, 5});
  Bytes ptrPastData = Header(0x8400, 0, 1);
  PutName(ptrPastData, "x.local");
  ptrPastData.insert(ptrPastData.end(), {0, 12, 0, 1, 0, 0, 0, 10, 0, 2, 1, 'a', 0});
  Bytes missing = PtrResponse("_qzt._tcp.local", {"One"}, 120);
  missing[7] = 3;
  for (const Bytes* b : {&longData, &fiveByteA, &ptrPastData, &missing}) EXPECT_FALSE(Read(*b, m));
  Bytes big(sal::kMDnsMaxPacket + 1, 0);
  EXPECT_FALSE(Read(big, m));
  EXPECT_FALSE(Read(Bytes(11, 0), m));
}

// ---------------------------------------------------------------------------------------------
// Through the network

// 5353 in network byte order, as the socket calls take it.
constexpr u16 kNetPort = u16((sal::kMDnsPort >> 8) | ((sal::kMDnsPort << 8) & 0xFF00));

std::string Unique(const char* what) { return std::string(what) + std::to_string(getpid() % 100000); }

// A socket of the test's own on 5353 that sends hand-made datagrams as another responder would.
struct Injector {
  int fd = sal::SockOpen(sal::SOCKET_KIND_UDP);
  const u16 port = kNetPort;
  Injector() {
    sal::SetReuseAddress(fd, true);
    sal::SetReusePort(fd, true);
    sal::SockBind(fd, 0, port);
  }
  ~Injector() { sal::SockClose(fd); }
  void Send(const Bytes& b) { sal::SockSendTo(fd, b.data(), int(b.size()), sal::kMDnsGroup, port); }
};

struct Reports {
  std::vector<std::pair<u32, std::string>> list;
  std::string lastName;
  void On(u32 op, salNetZeroConfServiceBrowser::TServiceInfo* r) {
    list.emplace_back(op, r ? r->mName.c_str() : "");
  }
  size_t Count(u32 op, const std::string& name) const {
    size_t n = 0;
    for (const auto& [o, s] : list) n += o == op && s == name;
    return n;
  }
};

struct MDnsTest : test::NetPumpTest {
  std::string type = "_" + Unique("qzt") + "._tcp";
  void SetUp() override {
    test::NetPumpTest::SetUp();
    ASSERT_TRUE(CreatePropHolder());
    if (qot::CUtilTypes* types = qot::CUtilTypes::GetCurrent()) res::FillUtilTypes(*types);
    // The engine's multicast announcements stay off: these tests are about DNS service discovery.
    sal::SetZeroConfMCastSocketFactory([](const sal::TSocketListener&) -> sal::ISocket* { return nullptr; });
    if (const char* why = test::MulticastMissing()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    sal::GetMDnsLimits() = sal::TMDnsLimits();
    GetZeroConfLimits() = TZeroConfLimits();
    sal::SetZeroConfMCastSocketFactory(nullptr);
    DestroyPropHolder();
    test::NetPumpTest::TearDown();
  }
  const salNetZeroConfServiceBrowser::TServiceInfo* Found(const salNetZeroConfServiceBrowser& b, const std::string& name) {
    for (u32 i = 0; i < b.GetCount(); ++i)
      if (b.GetFound(i)->mName == NS(name.c_str())) return b.GetFound(i);
    return nullptr;
  }
};

using test::TableText;

// A game publishes; a browser of the same process finds it through the network (its announcement
// leaves by the socket and comes back by multicast loopback), with user data travelling in TXT
// chunks, and loses it after the goodbye.
TEST_F(MDnsTest, APublishedGameIsFoundWithItsUserDataAndLostAfterItsGoodbye) {
  // Text lengths (the final 0 byte included) that make one, two and three chunks.
  for (const size_t length : {99u, 200u, 201u}) {
    CPropTable data;
    data.Add(NS("MatchName"), NS("x"));
    const size_t base = TableText(data).size();
    ASSERT_LT(base, length);
    const std::string name(length - base, 'n');
    data.FindAndSetValue(NS("MatchName"), NS(name.c_str()));
    ASSERT_EQ(TableText(data).size() + 1, length);
    sal::TTxtRecord txt;
    ASSERT_TRUE(sal::BuildUserDataTxt(data, txt));

    const std::string instance = "Brawl " + std::to_string(length);
    salNetZeroConfService service;
    ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4321, "local.", type.c_str(), instance.c_str(),
                               nullptr, &data),
              1);
    Reports reports;
    salNetZeroConfServiceBrowser browser;
    ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", type.c_str()), 1);
    ASSERT_TRUE(Pump([&] { return Found(browser, instance) != nullptr; }, 3000)) << length;
    const auto* found = Found(browser, instance);
    EXPECT_EQ(found->mPort, 4321);
    EXPECT_NE(found->mHost[0], 0);
    const NS* back = found->mUserData.FindValue<NS>(NS("MatchName"));
    ASSERT_NE(back, nullptr) << length;
    EXPECT_EQ(std::string(back->c_str()), name) << length;

    service.Unregister();
    ASSERT_TRUE(Pump([&] { return reports.Count(1, instance) == 1; }, 4000)) << length;
    EXPECT_EQ(Found(browser, instance), nullptr);
  }
}

TEST_F(MDnsTest, ChangedUserDataReachesTheBrowserAsAnUpdate) {
  CPropTable data;
  data.Add(NS("Players"), 1u);
  const std::string instance = "Updating";
  salNetZeroConfService service;
  ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4000, "local.", type.c_str(), instance.c_str(), nullptr,
                             &data),
            1);
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", type.c_str()), 1);
  ASSERT_TRUE(Pump([&] { return Found(browser, instance) != nullptr; }, 3000));
  data.FindAndSetValue(NS("Players"), 3u);
  ASSERT_TRUE(Pump(
      [&] {
        const auto* f = Found(browser, instance);
        const unsigned* players = f ? f->mUserData.FindValue<unsigned>(NS("Players")) : nullptr;
        return players && *players == 3u;
      },
      5000));
  EXPECT_GE(reports.Count(2, instance), 1u);
  EXPECT_EQ(reports.Count(0, instance), 1u);
}

// LAN input is capped: records read per datagram, records held and resolves waiting. A flood of
// services that never answer neither grows the responder nor keeps a real game from being found.
TEST_F(MDnsTest, AFloodIsCappedAndARealGameIsStillFound) {
  sal::GetMDnsLimits().mMaxRecords = 40;
  sal::GetMDnsLimits().mMaxPendingResolves = 6;
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", type.c_str()), 1);
  Run(5);
  Injector flood;
  const std::string service = type + ".local";
  for (int packet = 0; packet < 8; ++packet) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) names.push_back("Flood" + std::to_string(packet * 100 + i));
    flood.Send(PtrResponse(service, names, 4500));
    Run(3);
    const sal::TMDnsStats stats = sal::GetMDnsStats();
    EXPECT_LE(stats.mRecords, 40u);
    EXPECT_LE(stats.mPendingResolves, 6u);
  }
  Run(20);
  EXPECT_GT(sal::GetMDnsStats().mPacketsRead, 0u);
  CPropTable data;
  data.Add(NS("MatchName"), NS("Real"));
  salNetZeroConfService real;
  ASSERT_EQ(real.Register(salNetZeroConfService::TDelegate(), 4321, "local.", type.c_str(), "Real game", nullptr, &data), 1);
  ASSERT_TRUE(Pump([&] { return Found(browser, "Real game") != nullptr; }, 4000));
  EXPECT_LE(sal::GetMDnsStats().mRecords, 40u);
  EXPECT_LE(sal::GetMDnsStats().mPendingResolves, 6u);
  // The flood never resolved: nothing of it was reported found.
  EXPECT_EQ(browser.GetCount(), 1u);
}

// The legitimate big case beside the capped one: a hundred real records in one datagram are all read
// with the default caps.
TEST_F(MDnsTest, AHundredServicesInOneDatagramAreAllHeard) {
  sal::GetMDnsLimits().mMaxAnswersPerPacket = 128;
  std::set<std::string> added;
  struct Sink {
    std::set<std::string>* added;
    static void On(void* ctx, u32 flags, s32 error, const char* name, const char*, const char*) {
      if (!error && (flags & 2)) static_cast<Sink*>(ctx)->added->insert(name);
    }
  } sink{&added};
  const sal::TDnsSdOps& ops = sal::GetMDnsDnsSdOps();
  sal::TDnsSdRef ref = nullptr;
  ASSERT_EQ(ops.mBrowse(&ref, type.c_str(), "local.", &Sink::On, &sink), 0);
  Injector peer;
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("Game" + std::to_string(i));
  peer.Send(PtrResponse(type + ".local", names, 120));
  for (int i = 0; i < 2000 && added.size() < 100; ++i) {
    qot::CQueueManager::Update(queues);
    if (ops.mProcessResult(ref) != 0) break;
    sal::SleepMs(1);
  }
  EXPECT_EQ(added.size(), 100u);
  ops.mDeallocate(ref);
  EXPECT_FALSE(sal::GetMDnsStats().mOpen);  // the last reference closes the responder
}

// A plain DNS client asks from another port than 5353: it gets a unicast reply with its id, its
// question and short times to live, while hostile datagrams are refused without harm.
TEST_F(MDnsTest, APlainDnsClientGetsAUnicastReply) {
  salNetZeroConfService service;
  ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4321, "local.", type.c_str(), "Asked", nullptr, nullptr), 1);
  Run(5);
  Injector hostile;
  Bytes loop = Header(0, 1, 0);
  loop.insert(loop.end(), {0xC0, 12, 0, 12, 0, 1});
  const u32 refusedBefore = sal::GetMDnsStats().mPacketsRefused;
  hostile.Send(loop);
  ASSERT_TRUE(Pump([&] { return sal::GetMDnsStats().mPacketsRefused > refusedBefore; }, 2000));

  const int fd = sal::SockOpen(sal::SOCKET_KIND_UDP);
  ASSERT_TRUE(sal::SockBind(fd, 0, 0));
  sal::SetNonBlocking(fd, true);
  Bytes q = Header(0, 1, 0);
  q[0] = 0x12;
  q[1] = 0x34;
  PutName(q, type + ".local");
  Put16(q, sal::kMDnsPtr);
  Put16(q, 1);
  ASSERT_GT(sal::SockSendTo(fd, q.data(), int(q.size()), sal::kMDnsGroup, kNetPort), 0);
  Bytes reply;
  ASSERT_TRUE(Pump(
      [&] {
        u8 buffer[sal::kMDnsMaxPacket];
        const int n = sal::SockRecvFrom(fd, buffer, sizeof(buffer), nullptr, nullptr);
        if (n > 0) reply.assign(buffer, buffer + n);
        return !reply.empty();
      },
      3000));
  sal::SockClose(fd);
  sal::TMDnsMessage m;
  ASSERT_TRUE(Read(reply, m));
  EXPECT_EQ(m.mId, 0x1234);
  ASSERT_EQ(m.mQuestions.size(), 1u);
  ASSERT_GE(m.mAnswerCount, 1u);
  EXPECT_EQ(m.mRecords[0].mType, sal::kMDnsPtr);
  EXPECT_LE(m.mRecords[0].mTtl, 10u);
  for (const sal::TMDnsRecord& r : m.mRecords) EXPECT_EQ(r.mClass & sal::kMDnsClassTopBit, 0) << r.mType;
}

// ---------------------------------------------------------------------------------------------
// Standard peers (python3-zeroconf) and a second game process

const char* kPython = "/usr/bin/python3";

bool HavePythonZeroconf() {
  return access(kPython, X_OK) == 0 && std::system("/usr/bin/python3 -c 'import zeroconf' >/dev/null 2>&1") == 0;
}

std::string PeerScript() { return std::string(QOZ_TEST_DATA) + "/../tools/mdns_peer.py"; }

// A child process with its output on a pipe.
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
  std::string text;
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid = -1;
      return false;
    }
    out = fdopen(fds[0], "r");
    sal::SetNonBlocking(fds[0], true);
    return true;
  }
  // Reads what the child printed so far; true once `line` is among it.
  bool Has(const std::string& line) {
    char buffer[512];
    while (out && fgets(buffer, sizeof(buffer), out)) text += buffer;
    clearerr(out);
    return text.find(line) != std::string::npos;
  }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~Child() {
    Kill();
    if (out) fclose(out);
  }
};

TEST_F(MDnsTest, AStandardPeerBrowsesTheGameAndReadsItsUserData) {
  if (!HavePythonZeroconf()) GTEST_SKIP() << "python3-zeroconf is not installed (scripts/deps installs it)";
  CPropTable data;
  data.Add(NS("MatchName"), NS("Seen from python"));
  salNetZeroConfService service;
  ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4555, "local.", type.c_str(), "Game for python",
                             nullptr, &data),
            1);
  Run(5);
  Child peer;
  ASSERT_TRUE(peer.Start({kPython, PeerScript(), "browse", type, "15"}));
  ASSERT_TRUE(Pump([&] { return peer.Has("END"); }, 20000)) << peer.text;
  ASSERT_NE(peer.text.find("FOUND Game for python." + type + ".local. 4555"), std::string::npos) << peer.text;
  // The TXT values come back byte for byte: the table's text and its final 0 byte.
  sal::TTxtRecord txt;
  ASSERT_TRUE(sal::BuildUserDataTxt(data, txt));
  std::string hex;
  for (u32 i = 0; i < txt.mBytes.size(); ++i) {
    char two[3];
    snprintf(two, sizeof(two), "%02x", txt.mBytes[i]);
    hex += two;
  }
  const std::string value = hex.substr(2 + 2 * std::string("userdata_0=").size());
  EXPECT_NE(peer.text.find("TXT userdata_0=" + value), std::string::npos) << peer.text;
}

TEST_F(MDnsTest, TheGameBrowsesAStandardPeerAndLosesItWhenItsTimeToLiveRunsOut) {
  if (!HavePythonZeroconf()) GTEST_SKIP() << "python3-zeroconf is not installed (scripts/deps installs it)";
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", type.c_str()), 1);
  Child peer;
  // Times to live of 3 seconds, so the killed peer runs out soon.
  ASSERT_TRUE(peer.Start({kPython, PeerScript(), "register", type, "PyPeer", "4777", "3", "30"}));
  ASSERT_TRUE(Pump([&] { return Found(browser, "PyPeer") != nullptr; }, 15000)) << peer.text;
  const auto seen = std::chrono::steady_clock::now();
  const auto* found = Found(browser, "PyPeer");
  EXPECT_EQ(found->mPort, 4777);
  EXPECT_STREQ(found->mHost, "127.0.0.1");
  // Its user data is no text resource: the table stays empty.
  EXPECT_EQ(found->mUserData.Size(), 0u);
  // Killed: no goodbye. The record lives on while its time to live lasts, then goes.
  peer.Kill();
  Run(500);
  // Only a machine quick enough to get here well inside the 3 seconds can tell "still alive"; a
  // loaded one may already have seen the record run out, which is right too.
  if (std::chrono::steady_clock::now() - seen < std::chrono::milliseconds(2000))
    EXPECT_EQ(reports.Count(1, "PyPeer"), 0u);
  ASSERT_TRUE(Pump([&] { return reports.Count(1, "PyPeer") == 1; }, 8000));
  EXPECT_EQ(Found(browser, "PyPeer"), nullptr);
}

// A second process of the test itself publishes a game with short times to live and is killed.
// Disabled: it runs only as that child.
TEST(MDnsChild, DISABLED_PublishUntilKilled) {
  const char* type = getenv("QOZ_MDNS_CHILD_TYPE");
  if (!type) GTEST_SKIP() << "runs only as the child of TheGameLosesAKilledGameWhenItsTimeToLiveRunsOut";
  struct Fixture : test::NetPumpTest {
    void TestBody() override {}
  } fixture;
  fixture.SetUp();
  ASSERT_TRUE(CreatePropHolder());
  if (qot::CUtilTypes* types = qot::CUtilTypes::GetCurrent()) res::FillUtilTypes(*types);
  sal::GetMDnsLimits().mHostTtl = 2;
  sal::GetMDnsLimits().mServiceTtl = 2;
  CPropTable data;
  data.Add(NS("MatchName"), NS("Child"));
  salNetZeroConfService service;
  ASSERT_EQ(service.Register(salNetZeroConfService::TDelegate(), 4888, "local.", type, "Child game", nullptr, &data), 1);
  printf("READY\n");
  fflush(stdout);
  fixture.Run(30000);
}

TEST_F(MDnsTest, TheGameLosesAKilledGameWhenItsTimeToLiveRunsOut) {
  Reports reports;
  salNetZeroConfServiceBrowser browser;
  ASSERT_EQ(browser.Browse(salNetZeroConfServiceBrowser::TDelegate(&reports, &Reports::On), "local.", type.c_str()), 1);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  Child child;
  ASSERT_TRUE(child.Start({self, "--gtest_filter=MDnsChild.DISABLED_PublishUntilKilled", "--gtest_also_run_disabled_tests"}, {"QOZ_MDNS_CHILD_TYPE=" + type}));
  ASSERT_TRUE(Pump([&] { return Found(browser, "Child game") != nullptr; }, 15000)) << child.text;
  // Alive, it answers the browser's refresh questions: still there past its time to live.
  Run(3000);
  EXPECT_NE(Found(browser, "Child game"), nullptr);
  EXPECT_EQ(reports.Count(1, "Child game"), 0u);
  child.Kill();
  ASSERT_TRUE(Pump([&] { return reports.Count(1, "Child game") == 1; }, 8000));
}

}  // namespace

// The NTP client: the answers it takes, the configuration and backup it reads, and whole requests
// against a time server played by the test on 127.0.0.1 (the client's port comes from the
// community document).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Social/ntp/CNTP.h"
#include "SocialAppTest.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

using social::ntp::CNTP;

std::vector<u8> Answer(u8 first, u8 stratum, u32 seconds, size_t size = 48) {
  std::vector<u8> p(size, 0);
  p[0] = first;
  if (size > 1) p[1] = stratum;
  if (size >= 44) {
    p[40] = u8(seconds >> 24), p[41] = u8(seconds >> 16), p[42] = u8(seconds >> 8), p[43] = u8(seconds);
  }
  return p;
}

TEST(NtpAnswer, TheClientTakesOnlyServerAnswersWithATime) {
  s32 time = 0;
  auto answer = Answer(0x24, 1, 0xE93C7F00u);
  ASSERT_TRUE(CNTP::ReadAnswer(answer.data(), u32(answer.size()), time));
  EXPECT_EQ(time, 1704067200);  // 2024-01-01 00:00 UTC
  const struct {
    const char* what;
    std::vector<u8> bytes;
  } refused[] = {{"47 bytes", Answer(0x24, 1, 0xE93C7F00u, 47)},
                 {"client mode", Answer(0x23, 1, 0xE93C7F00u)},
                 {"stratum 0 (kiss of death)", Answer(0x24, 0, 0xE93C7F00u)},
                 {"stratum 16", Answer(0x24, 16, 0xE93C7F00u)},
                 {"no transmit time", Answer(0x24, 2, 0)}};
  for (const auto& r : refused) EXPECT_FALSE(CNTP::ReadAnswer(r.bytes.data(), u32(r.bytes.size()), time)) << r.what;
  u8 request[CNTP::kPacketBytes];
  CNTP::BuildRequest(request);
  EXPECT_EQ(request[0], 0x08);
  for (u32 i = 1; i < CNTP::kPacketBytes; ++i) EXPECT_EQ(request[i], 0) << i;
}

// A time server on 127.0.0.1: answers every request with the configured bytes, from its own port or
// (as a stranger would) from another socket.
class TimeServer {
 public:
  TimeServer() {
    mFd = Bound(mPort);
    mOther = Bound(mOtherPort);
    mThread = std::thread([this] { Run(); });
  }
  ~TimeServer() {
    mStop = true;
    mThread.join();
    ::close(mFd);
    ::close(mOther);
  }
  u16 Port() const { return mPort; }
  std::atomic<int> requests{0};
  std::atomic<bool> fromStranger{false};
  std::atomic<u32> seconds{0xE93C7F00u};

 private:
  static int Bound(u16& port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    timeval t{0, 50000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return fd;
  }
  void Run() {
    u8 buffer[512];
    while (!mStop) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      const ssize_t got = ::recvfrom(mFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got <= 0) continue;
      ++requests;
      if (got != 48 || buffer[0] != 0x08) continue;
      const auto answer = Answer(0x0C, 1, seconds);
      ::sendto(fromStranger ? mOther : mFd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
    }
  }
  int mFd = -1, mOther = -1;
  u16 mPort = 0, mOtherPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

bool Online() { return true; }

class Ntp : public SocialAppTest {
 protected:
  void TearDown() override {
    if (CNTP::Exists()) CNTP::Shutdown();
    SocialAppTest::TearDown();
  }
  res::CRes Document(const std::string& text) {
    res::CRes out;
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, out)) << text;
    return out;
  }
  std::string Config(const std::string& europe, const std::string& asia = "[ ]") {
    return "{ .NTPServersByContinent { .ActionWhenReady TimeReady .Port " + std::to_string(server.Port()) +
           " .Africa [ ] .Asia " + asia + " .Europe " + europe + " .NAmerica [ ] .Oceania [ ] .SAmerica [ ] } }";
  }
  CNTP* Client(const std::string& config) {
    CNTP* client = CNTP::GetInstance();
    client->SetNetworkProbe(&Online);
    res::CRes document = Document(config);
    EXPECT_TRUE(client->LoadConfiguration(resLock(&document)));
    return client;
  }
  bool Run(CNTP* client, int rounds = 3000) {
    for (int i = 0; i < rounds && client->IsRequested(); ++i) {
      client->Update(50);
      sal::SleepMs(1);
    }
    return !client->IsRequested();
  }
  TimeServer server;
};

TEST_F(Ntp, ARequestResolvesTheServerCachesItsAddressAndRaisesTheActionOnce) {
  CNTP* client = Client(Config("[ eu1 localhost ]"));
  client->Request();
  ASSERT_TRUE(Run(client));
  EXPECT_EQ(client->GetTime(), 1704067200);
  EXPECT_EQ(Count("TimeReady"), 1u);
  ASSERT_EQ(client->GetServers(CNTP::kEurope).size(), 1u);
  ASSERT_EQ(client->GetServers(CNTP::kEurope)[0].mAddresses.size(), 1u);
  EXPECT_STREQ(client->GetServers(CNTP::kEurope)[0].mAddresses[0].c_str(), "127.0.0.1");
  // A second request raises the action again.
  server.seconds = 0xE93C7F01u;
  client->Request();
  EXPECT_EQ(client->GetTime(), -1);
  ASSERT_TRUE(Run(client));
  EXPECT_EQ(client->GetTime(), 1704067201);
  EXPECT_EQ(Count("TimeReady"), 2u);
}

TEST_F(Ntp, TheBackupKeepsTheAddressForTheNextStartAndAnOtherVersionIsIgnored) {
  CNTP* client = Client(Config("[ eu1 localhost eu2 localhost ]"));
  client->Request();
  ASSERT_TRUE(Run(client));
  CNTP::Shutdown();
  CNTP* next = Client(Config("[ eu1 localhost eu2 localhost ]"));
  u32 cached = 0;
  for (const auto& s : next->GetServers(CNTP::kEurope)) cached += s.mAddresses.size();
  EXPECT_EQ(cached, 1u);
  CNTP::Shutdown();

  res::CRes old = Document(
      "{ .NTPServersByContinent { .Version \"1.0\" .Africa [ ] .Asia [ ] .Europe [ [ eu1 \"127.0.0.9\" ] ] "
      ".NAmerica [ ] .Oceania [ ] .SAmerica [ ] } }");
  CNTP* third = Client(Config("[ eu1 localhost ]"));
  const u32 before = third->GetServers(CNTP::kEurope)[0].mAddresses.size();
  EXPECT_FALSE(third->MergeBackup(resLock(&old)));
  EXPECT_EQ(third->GetServers(CNTP::kEurope)[0].mAddresses.size(), before);
  res::CRes hostile = Document(
      "{ .NTPServersByContinent { .Version \"1.1\" .Africa [ ] .Asia [ ] .Europe [ [ eu1 \"evil.example\" "
      "\"127.0.0.7\" 5 ] ] .NAmerica [ ] .Oceania [ ] .SAmerica [ ] } }");
  EXPECT_TRUE(third->MergeBackup(resLock(&hostile)));
  EXPECT_STREQ(third->GetServers(CNTP::kEurope)[0].mAddresses.back().c_str(), "127.0.0.7") << "only dotted addresses";
}

TEST_F(Ntp, ContinentListsOfAnOddLengthAreIgnoredAndDrawsStayInTheFilledContinent) {
  CNTP* client = Client(Config("[ eu1 localhost eu2 localhost ]", "[ a1 host a2 ]"));
  EXPECT_TRUE(client->GetServers(CNTP::kAsia).empty());
  EXPECT_EQ(client->GetServers(CNTP::kEurope).size(), 2u);
  client->Request();
  ASSERT_TRUE(Run(client));
  EXPECT_EQ(client->GetTime(), 1704067200);
}

TEST_F(Ntp, AnAnswerFromAnotherPortIsNotTaken) {
  server.fromStranger = true;
  CNTP* client = Client(Config("[ eu1 \"127.0.0.1\" ]"));
  client->Request();
  for (int i = 0; i < 200 && server.requests < 2; ++i) {
    client->Update(500);
    sal::SleepMs(2);
  }
  EXPECT_GE(server.requests.load(), 2) << "the client asks again";
  EXPECT_EQ(client->GetTime(), -1);
  EXPECT_TRUE(client->IsRequested());
  EXPECT_EQ(Count("TimeReady"), 0u);
}

}  // namespace
}  // namespace qoz::test

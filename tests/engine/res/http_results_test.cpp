// The JSON, XML and multicast HTTP results the resource module installs, filled by real requests
// against servers started here on 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/http/qotNetConnectionHttp.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/HttpResults.h"
#include "res/StrData.h"
#include "sal/clock.h"
#include "support/HttpTestServer.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using res::CEditResRef;
using res::CResLock;
using res::EditRes;
using res::StrData;

struct HttpResults : ::testing::Test {
  qotQueueManager queues;
  std::optional<CUtilTypes> types;
  void SetUp() override {
    CHStrMgr::Init();
    ASSERT_TRUE(CreateQueueManager(queues, 1));
    SetQueueManager(queues);
    ASSERT_EQ(NetInit(), 1);
    // The converters are looked up in the catalogue made last.
    types.emplace();
    FillFormatConverters(*types);
    res::InstallHttpResultKinds();
  }
  void TearDown() override {
    SetHttpResultFactory(nullptr);
    NetShutdown();
    SetQueueManager(qotQueueManager());
    queues.Reset();
    types.reset();
    CHStrMgr::Shutdown();
  }
  bool Pump(const std::function<bool()>& done, int rounds = 4000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      NetUpdate();
      CQueueManager::Update(queues);
      sal::SleepMs(1);
    }
    return done();
  }
};

// What a connection reported, and the last result it reported with.
struct TLog {
  std::vector<int> results;
  qotHttpResult result;
  void On(qotNetConnectionHttp& c, qotNetConnectionHttp::EResult r, qotHttpResult* given, void*) {
    results.push_back(r);
    if (r == qotNetConnectionHttp::eResult_Connected) c.Start();
    if (given && given->IsValid()) result = *given;
  }
  qotNetConnectionHttp::TResultDelegate Delegate() { return {this, &TLog::On}; }
  bool Ended() const {
    for (int r : results)
      if (r == 1 || r == 3 || r == 5) return true;
    return false;
  }
  int Count(int code) const { return int(std::count(results.begin(), results.end(), code)); }
};

THttpRequestDesc Desc(u16 port) {
  THttpRequestDesc d;
  d.mPort = port;
  d.mTimeOut = 3000;
  return d;
}

std::string Str(const CEditResRef& cell) {
  const StrData s = cell.Val<StrData>(StrData());
  return s.mStr ? std::string(s.mStr, s.mLength) : std::string("(none)");
}

// One GET of the given kind against a server that answers with the pieces; the log once it ended.
enum EKind { eJSON, eXML };
struct TFetch {
  test::THttpTestServer server;
  TLog log;
  qotNetConnectionHttp connection;
};

TEST_F(HttpResults, JSONAndXMLBodiesBecomeEditableResources) {
  auto Fetch = [&](TFetch& f, EKind kind, std::vector<std::string> pieces) {
    f.server.pieces = std::move(pieces);
    f.server.keepOpen = true;
    ASSERT_TRUE(f.server.Start());
    qotHttpRequest request;
    ASSERT_TRUE(StartHttpRequest(request, "http://127.0.0.1/r", Desc(u16(f.server.port))));
    ASSERT_TRUE(kind == eJSON ? f.connection.RequestJSON(request, f.log.Delegate(), 0, nullptr, 0)
                              : f.connection.RequestXML(request, f.log.Delegate(), 0, nullptr, 0));
    ASSERT_TRUE(Pump([&] { return f.log.Ended(); }));
    EXPECT_EQ(f.log.results.back(), qotNetConnectionHttp::eResult_Complete);
    ASSERT_TRUE(f.log.result.IsValid());
  };

  {
    // Chunked, with the object split across chunks.
    TFetch f;
    Fetch(f, eJSON,
          {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n{\"name\": \r\n",
           "1e\r\n\"Quill\", \"hp\": 7, \"l\": [1, 2]}\r\n0\r\n\r\n"});
    EditRes edit;
    f.log.result.GetEditRes(&edit);
    const CEditResRef root = edit.GetRoot();
    EXPECT_EQ(Str(root("name")), "Quill");
    EXPECT_EQ(root("hp").GetInt(), 7);
    EXPECT_EQ(root("l").GetSize(), 2u);
    EXPECT_STREQ(f.log.result.GetError(), "");
    // The JSON kind has no XML reading.
    EXPECT_FALSE(f.log.result.Parse(nullptr));
  }
  {
    TFetch f;
    const std::string xml = "<?xml version=\"1.0\"?><root><dev id=\"4\">lamp</dev></root>";
    Fetch(f, eXML, {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml});
    EditRes edit;
    EXPECT_TRUE(f.log.result.Parse(&edit));
    const CEditResRef dev = edit.GetRoot().Find<StrData>(StrData("root"))("Value").Find<StrData>(StrData("dev"));
    EXPECT_EQ(dev("Attributes").Find<StrData>(StrData("id")).GetInt(), 4);
    EXPECT_EQ(Str(dev("Value")), "lamp");
    // Reading it again gives the same document: the body is not consumed.
    EditRes again;
    EXPECT_TRUE(f.log.result.Parse(&again));
    EXPECT_EQ(again.GetRoot().GetSize(), 1u);
  }
  {
    // Without a length an XML answer ends once the body is a whole document, though the server
    // keeps the connection open.
    TFetch f;
    Fetch(f, eXML, {"HTTP/1.1 200 OK\r\n\r\n<a><b>1</b>", "</a>"});
    EXPECT_GE(f.log.Count(qotNetConnectionHttp::eResult_MoreData), 1);
    EXPECT_TRUE(f.log.result.Parse(nullptr));
  }
}

TEST_F(HttpResults, MalformedBodiesGiveAnErrorAndNoDocument) {
  struct TCase {
    const char* name;
    EKind kind;
    std::string body;
  } cases[] = {
      {"json unclosed", eJSON, "{\"a\": 1"},
      {"json garbage", eJSON, "<html>oops</html>"},
      {"json nested too deep", eJSON, std::string(300, '[') + std::string(300, ']')},
      {"xml unclosed", eXML, "<a><b>1</b>"},
      {"xml mismatched", eXML, "<a></b>"},
      {"xml not xml", eXML, "{\"a\": 1}"},
  };
  for (const TCase& c : cases) {
    TFetch f;
    f.server.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body};
    f.server.keepOpen = true;
    ASSERT_TRUE(f.server.Start());
    qotHttpRequest request;
    ASSERT_TRUE(StartHttpRequest(request, "http://127.0.0.1/r", Desc(u16(f.server.port))));
    ASSERT_TRUE(c.kind == eJSON ? f.connection.RequestJSON(request, f.log.Delegate(), 0, nullptr, 0)
                                : f.connection.RequestXML(request, f.log.Delegate(), 0, nullptr, 0));
    ASSERT_TRUE(Pump([&] { return f.log.Ended(); })) << c.name;
    ASSERT_TRUE(f.log.result.IsValid()) << c.name;
    EditRes edit;
    if (c.kind == eJSON) {
      f.log.result.GetEditRes(&edit);
    } else {
      EXPECT_FALSE(f.log.result.Parse(&edit)) << c.name;
    }
    EXPECT_EQ(edit.GetRoot().GetSize(), 0u) << c.name;
    EXPECT_STREQ(f.log.result.GetError(), c.kind == eJSON ? "malformed JSON body" : "malformed XML body") << c.name;
  }
}

// A plain UDP socket on loopback stands in for the devices: the search goes to it as to a group
// address, and it answers to the address the search came from.
struct TUdpPeer {
  int fd = -1;
  unsigned port = 0;
  bool Start() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    timeval tv{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    return true;
  }
  ~TUdpPeer() {
    if (fd >= 0) close(fd);
  }
};

TEST_F(HttpResults, MulticastAnswersAreCollectedOnceEach) {
  TUdpPeer peer;
  ASSERT_TRUE(peer.Start());
  THttpRequestDesc d = Desc(u16(peer.port));
  d.mST = "ssdp:all";
  d.mMAN = "ssdp:discover";
  d.mMX = 1;
  qotHttpRequest request;
  ASSERT_TRUE(StartHttpMCASTRequest(request, "127.0.0.1", d));
  const dtl::vector<HashStringNS> names = {HashStringNS("ST"), HashStringNS("USN"), HashStringNS("LOCATION")};
  TLog log;
  qotNetConnectionHttp connection;
  ASSERT_TRUE(connection.RequestMCAST(request, log.Delegate(), 0, nullptr, 0, names));

  // The search arrives as one datagram.
  std::string search;
  sockaddr_in from{};
  ASSERT_TRUE(Pump([&] {
    char buffer[2048];
    socklen_t len = sizeof(from);
    const ssize_t n = recvfrom(peer.fd, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) search.assign(buffer, size_t(n));
    return !search.empty();
  }));
  EXPECT_EQ(search, "M-SEARCH * HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.port) +
                        "\r\nST: ssdp:all\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n");

  const std::string answers[] = {
      "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nUSN: uuid:one\r\nLocation: http://127.0.0.1:1/a.xml\r\n\r\n",
      // The same device again, its values in another case: no new entry.
      "HTTP/1.1 200 OK\r\nst: UPNP:rootdevice\r\nusn: UUID:ONE\r\nLOCATION:   http://127.0.0.1:1/A.xml\r\n\r\n",
      "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nUSN: uuid:two\r\n\r\n",
  };
  const bool counted[] = {true, false, true};
  for (u32 i = 0; i < 3; ++i) {
    const std::string& answer = answers[i];
    ASSERT_EQ(sendto(peer.fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from)),
              ssize_t(answer.size()));
    // Each datagram is taken in before the next goes, so the two firsts are compared as sent. A loaded
    // machine may take a while over a new entry; the repeated one is given a moment to show up wrongly.
    const int before = log.Count(qotNetConnectionHttp::eResult_MoreData);
    Pump([&] { return log.Count(qotNetConnectionHttp::eResult_MoreData) > before; }, counted[i] ? 2000 : 300);
  }
  EXPECT_EQ(log.Count(qotNetConnectionHttp::eResult_MoreData), 2);
  ASSERT_TRUE(log.result.IsValid());
  CResLock lock;
  ASSERT_TRUE(log.result.GetRes(lock));
  ASSERT_TRUE(lock.IsValid());
  const CResLock responses = lock.DictFind(HashStringNS("Responses"));
  ASSERT_EQ(responses.GetSize(), 2u);
  auto Text = [](const CResLock& cell) {
    const StrData s = cell.Val<StrData>(StrData());
    return s.mStr ? std::string(s.mStr, s.mLength) : std::string("(none)");
  };
  EXPECT_EQ(Text(responses.Item(0).DictFind(HashStringNS("USN"))), "uuid:one");
  EXPECT_EQ(Text(responses.Item(0).DictFind(HashStringNS("LOCATION"))), "http://127.0.0.1:1/a.xml");
  EXPECT_EQ(Text(responses.Item(1).DictFind(HashStringNS("USN"))), "uuid:two");
  // A header the answer lacks is left out, not stored empty.
  EXPECT_EQ(responses.Item(1).GetSize(), 2u);
}

}  // namespace

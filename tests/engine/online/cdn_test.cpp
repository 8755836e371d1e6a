// The content-delivery client against the services' /cdn/ routes and against scripted answers, and
// the server-list record byte for byte.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "OnlineFixture.h"
#include "ServicesCdn.h"
#include "com/kit/CDN_Http.h"
#include "com/kit/CMasterUploader.h"
#include "com/kit/TDataCDN.h"
#include "support/HttpTestServer.h"

namespace qoz::test {
namespace {

using com::kit::CDN_Http;
using com::kit::SystemAddress;
using com::kit::TDataCDN;

// A bitwise CRC-32 written apart from the engine's, to check the checksums the client sends.
std::string SignedCrc(const std::string& text) {
  u32 c = 0xFFFFFFFFu;
  for (unsigned char b : text) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return std::to_string(s32(~c));
}

std::string Answer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string NotFound(const std::string& body) {
  return "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class CdnTest : public OnlineTest {
 protected:
  CDN_Http::TResultCDN* WaitResult(CDN_Http& cdn, int rounds = 5000) {
    for (int i = 0; i < rounds; ++i) {
      if (CDN_Http::TResultCDN* r = cdn.GetFirstResult()) return r;
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      sal::SleepMs(1);
    }
    return cdn.GetFirstResult();
  }
  static CDN_Http::TConfigCDN Config(const std::string& dir, const std::string& ip) {
    CDN_Http::TConfigCDN c;
    c.mDirUrl = dir.c_str();
    c.mIpUrl = ip.c_str();
    return c;
  }
};

TEST_F(CdnTest, UploadSendsBase64AndTheSignedCrcOfItsText) {
  THttpTestServer server;
  server.pieces = {Answer("{\"status\":0}")};
  ASSERT_TRUE(server.Start());
  CDN_Http cdn;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/cdn/resources";
  cdn.SetConfig(Config(url, url));
  CDN_Http::TQuery* q = cdn.Upload("list.bin", reinterpret_cast<const u8*>("abc"), 3);
  ASSERT_NE(q, nullptr);
  CDN_Http::TResultCDN* r = WaitResult(cdn);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mStatus, CDN_Http::eStatus_UploadOk);
  EXPECT_EQ(r->mData, nullptr);
  EXPECT_STREQ(r->mResource, "list.bin");
  EXPECT_EQ(r->mQuery, q);
  const std::string sent = server.Request(0);
  EXPECT_EQ(sent.rfind("POST /cdn/resources HTTP/1.1\r\n", 0), 0u) << sent;
  EXPECT_NE(sent.find("User-Agent: QVA-Qozavia"), std::string::npos) << sent;
  EXPECT_NE(sent.find("application/x-www-form-urlencoded"), std::string::npos) << sent;
  TJsonTree body(sent.substr(sent.find("\r\n\r\n") + 4).c_str());
  EXPECT_STREQ(body.Root().Find("resource").AsString(""), "list.bin");
  EXPECT_STREQ(body.Root().Find("data").AsString(""), "YWJj");
  EXPECT_EQ(std::string(body.Root().Find("checksum").AsString("")), SignedCrc("YWJj"));
  cdn.DestroyResult(r);
  EXPECT_EQ(cdn.GetQueryCount(), 0u);
}

TEST_F(CdnTest, DownloadAnswersAreCheckedAgainstTheirChecksum) {
  const std::string crc = SignedCrc("YWJj");
  const std::string big(CDN_Http::kMaxDownloadBytes / 3 * 4 + 8, 'A');
  struct TCase {
    std::string answer;
    bool ok;
  } cases[] = {
      {"{\"status\":0,\"data\":\"YWJj\",\"checksum\":" + crc + "}", true},
      {"{\"status\":0,\"data\":\"YWJj\",\"checksum\":\"" + crc + "\"}", true},
      {"{\"status\":0,\"data\":\"YWJk\",\"checksum\":\"" + crc + "\"}", false},
      {"{\"status\":0,\"checksum\":\"" + crc + "\"}", false},
      {"{\"status\":0,\"data\":\"YWJj\"}", false},
      {"{\"status\":0,\"data\":\"YW*j\",\"checksum\":\"" + SignedCrc("YW*j") + "\"}", false},
      {"{\"status\":0,\"data\":\"YWJj\",\"checksum\":\"12x\"}", false},
      {"{\"status\":0,\"data\":\"" + big + "\",\"checksum\":\"" + SignedCrc(big) + "\"}", false},
  };
  for (const TCase& c : cases) {
    TJsonTree tree(c.answer.c_str());
    dtl::vector<u8> bytes;
    EXPECT_EQ(CDN_Http::ReadDownloadAnswer(tree.Root(), bytes), c.ok) << c.answer.substr(0, 80);
    if (c.ok) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
    else EXPECT_TRUE(bytes.empty());
  }
  // A checksum written as an unsigned number: that of "AABI" is one a float holds exactly.
  const std::string unsignedCrc = std::to_string(u32(std::stol(SignedCrc("AABI"))));
  ASSERT_EQ(unsignedCrc, "3204174592");
  for (const auto& [checksum, ok] : std::vector<std::pair<std::string, bool>>{
           {unsignedCrc, true}, {"3204174848", false}, {"12.5", false}, {"1e300", false}}) {
    TJsonTree tree(("{\"status\":0,\"data\":\"AABI\",\"checksum\":" + checksum + "}").c_str());
    dtl::vector<u8> bytes;
    EXPECT_EQ(CDN_Http::ReadDownloadAnswer(tree.Root(), bytes), ok) << checksum;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ok ? std::string("\0\0H", 3) : std::string()) << checksum;
  }
  // Through the client: the altered answer is status 5 without data; a "status" other than 0, and
  // an HTTP status other than 200, too.
  THttpTestServer server;
  server.answers = {{Answer("{\"status\":0,\"data\":\"YWJk\",\"checksum\":\"" + crc + "\"}")},
                    {Answer("{\"status\":1,\"data\":\"YWJj\",\"checksum\":\"" + crc + "\"}")},
                    {NotFound("{\"status\":0,\"data\":\"YWJj\",\"checksum\":\"" + crc + "\"}")},
                    {Answer("{\"status\":0,\"data\":\"YWJj\",\"checksum\":\"" + crc + "\"}")}};
  ASSERT_TRUE(server.Start());
  CDN_Http cdn;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/cdn/resources";
  cdn.SetConfig(Config(url, url));
  for (s32 expected : {CDN_Http::eStatus_DownloadFailed, CDN_Http::eStatus_DownloadFailed,
                       CDN_Http::eStatus_DownloadFailed, CDN_Http::eStatus_DownloadOk}) {
    cdn.Download("a b&c");
    CDN_Http::TResultCDN* r = WaitResult(cdn);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mStatus, expected);
    EXPECT_EQ(r->mData != nullptr, expected == CDN_Http::eStatus_DownloadOk);
    if (r->mData) EXPECT_EQ(std::string(reinterpret_cast<char*>(r->mData), r->mLength), "abc");
    cdn.DestroyResult(r);
  }
  EXPECT_EQ(server.Request(0).rfind("GET /cdn/resources?resource=a%20b%26c HTTP/1.1\r\n", 0), 0u) << server.Request(0);
}

TEST_F(CdnTest, AddressAnswersAreCutTo127Characters) {
  THttpTestServer server;
  server.answers = {{Answer(std::string(2000, '7'))}, {Answer("")}};
  ASSERT_TRUE(server.Start());
  CDN_Http cdn;
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/cdn/ip";
  cdn.SetConfig(Config(url, url));
  cdn.GetIp();
  CDN_Http::TResultCDN* r = WaitResult(cdn);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mStatus, CDN_Http::eStatus_IpKnown);
  ASSERT_NE(r->mData, nullptr);
  EXPECT_EQ(r->mLength, 127u);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(r->mData)), 127u);
  cdn.DestroyResult(r);
  cdn.GetIp();
  r = WaitResult(cdn);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mStatus, CDN_Http::eStatus_IpFailed);
  cdn.DestroyResult(r);
}

TEST_F(CdnTest, PlainHttpOnlyToTheLoopbackAddress) {
  struct TCase {
    const char* url;
    bool allowed;
  } cases[] = {{"http://127.0.0.1:8080/cdn/resources", true}, {"http://localhost/cdn", true},
               {"https://cdn.example.com/cdn", true},          {"http://cdn.example.com/cdn", false},
               {"http://127.0.0.1.example.com/cdn", false},     {"http://10.0.0.1/cdn", false}};
  for (const TCase& c : cases) EXPECT_EQ(CMasterUploader::IsUrlAllowed(c.url), c.allowed) << c.url;
  // A query over plain http elsewhere never starts: it gets no result, and its user drops it.
  CDN_Http cdn;
  cdn.SetConfig(Config("http://cdn.example.com/cdn", "http://cdn.example.com/ip"));
  CDN_Http::TQuery* q = cdn.Download("list.bin");
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(q->mUploader->IsBusy());
  EXPECT_EQ(WaitResult(cdn, 20), nullptr);
  cdn.DestroyQuery(q);
  EXPECT_EQ(cdn.GetQueryCount(), 0u);
}

TEST_F(CdnTest, TheServicesKeepFilesAcrossARestartAndTellTheCallersAddress) {
  StartServices();
  CDN_Http cdn;
  cdn.SetConfig(Config(Base("/cdn/resources"), Base("/cdn/ip")));
  // A list as large as the client takes.
  std::string file(CDN_Http::kMaxDownloadBytes, '\0');
  for (size_t i = 0; i < file.size(); ++i) file[i] = char(i * 7);
  cdn.Upload("servers_$1.bin", reinterpret_cast<const u8*>(file.data()), u32(file.size()));
  cdn.GetIp();
  // Results come in the order the answers do: each is told apart by its status.
  std::vector<s32> statuses;
  for (int i = 0; i < 2; ++i) {
    CDN_Http::TResultCDN* r = WaitResult(cdn);
    ASSERT_NE(r, nullptr);
    statuses.push_back(r->mStatus);
    if (r->mStatus == CDN_Http::eStatus_IpKnown)
      EXPECT_EQ(std::string(reinterpret_cast<char*>(r->mData), r->mLength), "127.0.0.1");
    cdn.DestroyResult(r);
  }
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<s32>{CDN_Http::eStatus_UploadOk, CDN_Http::eStatus_IpKnown}));
  svc.Stop();
  svc.services.Close();
  StartServices();
  cdn.SetConfig(Config(Base("/cdn/resources"), Base("/cdn/ip")));
  cdn.Download("servers_$1.bin");
  cdn.Download("no_such_file");
  for (int i = 0; i < 2; ++i) {
    CDN_Http::TResultCDN* r = WaitResult(cdn);
    ASSERT_NE(r, nullptr);
    if (std::string(r->mResource) == "servers_$1.bin") {
      ASSERT_EQ(r->mStatus, CDN_Http::eStatus_DownloadOk);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(r->mData), r->mLength), file);
    } else {
      EXPECT_STREQ(r->mResource, "no_such_file");
      EXPECT_EQ(r->mStatus, CDN_Http::eStatus_DownloadFailed);
      EXPECT_EQ(r->mData, nullptr);
    }
    cdn.DestroyResult(r);
  }
}

TEST_F(CdnTest, TheServicesRefuseWhatTheyCannotCheckOrHold) {
  StartServices();
  auto post = [&](const std::string& body) {
    quill::services::THttpRequest r;
    const std::string text = "POST /cdn/resources HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body;
    quill::services::ParseHttpRequest(text.data(), text.size(), r);
    return svc.services.Handle(r).body;
  };
  const std::string crc = SignedCrc("YWJj");
  EXPECT_EQ(post("{\"resource\":\"a\",\"data\":\"YWJj\",\"checksum\":" + crc + "}"), "{\"status\":0}");
  EXPECT_EQ(post("{\"resource\":\"a\",\"data\":\"YWJj\",\"checksum\":\"" + crc + "\"}"), "{\"status\":0}");
  for (const std::string& bad : {"{\"resource\":\"a\",\"data\":\"YWJk\",\"checksum\":" + crc + "}",
                                 "{\"resource\":\"a/b\",\"data\":\"YWJj\",\"checksum\":" + crc + "}",
                                 "{\"resource\":\"\",\"data\":\"YWJj\",\"checksum\":" + crc + "}",
                                 "{\"resource\":\"a\",\"data\":\"YW J\",\"checksum\":" + SignedCrc("YW J") + "}",
                                 std::string("not json")})
    EXPECT_NE(post(bad).find("\"status\":1"), std::string::npos) << bad;
  // Names are bound parameters: a quote goes in as text, and the table is still there after it.
  EXPECT_EQ(post("{\"resource\":\"a'; DROP TABLE cdn_resources; --\",\"data\":\"YWJj\",\"checksum\":" + crc + "}"),
            "{\"status\":0}");
  EXPECT_EQ(post("{\"resource\":\"b\",\"data\":\"YWJj\",\"checksum\":" + crc + "}"), "{\"status\":0}");
  quill::services::CCdnService cdn;
  std::string error;
  ASSERT_TRUE(cdn.Open(":memory:", error)) << error;
  cdn.SetMaxResources(8);
  for (int i = 0; i < 8; ++i) {
    quill::services::THttpRequest r;
    r.method = "POST";
    r.segments = {"cdn", "resources"};
    r.body = "{\"resource\":\"f" + std::to_string(i) + "\",\"data\":\"YWJj\",\"checksum\":" + crc + "}";
    ASSERT_EQ(cdn.Handle(r).body, "{\"status\":0}") << i;
  }
  quill::services::THttpRequest r;
  r.method = "POST";
  r.segments = {"cdn", "resources"};
  r.body = "{\"resource\":\"one_more\",\"data\":\"YWJj\",\"checksum\":" + crc + "}";
  EXPECT_NE(cdn.Handle(r).body.find("\"status\":1"), std::string::npos);
  // Replacing a file already there is still taken.
  r.body = "{\"resource\":\"f7\",\"data\":\"YWJj\",\"checksum\":" + crc + "}";
  EXPECT_EQ(cdn.Handle(r).body, "{\"status\":0}");
}

std::vector<u8> ListBytes(u32 count, u32 entries) {
  std::vector<u8> b(TDataCDN::kHeaderBytes + TDataCDN::kEntryBytes * entries, 0);
  for (int i = 0; i < 8; ++i) b[i] = u8(0x10 + i);
  b[8] = u8(~127), b[9] = u8(~0), b[10] = u8(~0), b[11] = u8(~1), b[12] = 0x1F, b[13] = 0x90;
  b[14] = 0x00, b[15] = 0x5E, b[16] = 0xD0, b[17] = 0xB2;  // 3,000,000,000 seconds
  for (int i = 0; i < 4; ++i) b[22 + i] = u8(count >> (8 * i));
  for (u32 e = 0; e < entries; ++e) {
    u8* p = &b[TDataCDN::kHeaderBytes + e * TDataCDN::kEntryBytes];
    p[0] = u8(~10), p[1] = u8(~0), p[2] = u8(~0), p[3] = u8(~(e + 1)), p[4] = 0x12, p[5] = u8(0x30 + e);
  }
  return b;
}

TEST(CdnListTest, ReadsTheListByteForByte) {
  TDataCDN list;
  std::vector<u8> bytes = ListBytes(3, 3);
  list.Deserialize(bytes.data(), u32(bytes.size()));
  EXPECT_EQ(list.mGuid.g, 0x1716151413121110ull);
  EXPECT_EQ(list.mAddress, SystemAddress(0x7F000001u, 8080));
  EXPECT_EQ(list.mTime.ToSeconds(), 3000000000ull);
  ASSERT_EQ(list.mAddresses.size(), 3u);
  for (u32 e = 0; e < 3; ++e) EXPECT_EQ(list.mAddresses[e], SystemAddress(0x0A000000u | (e + 1), u16(0x1230 + e)));
  // Written back with the same time, the same bytes.
  std::vector<u8> out(bytes.size() + 1);
  EXPECT_EQ(list.Serialize(out.data(), u32(out.size()), 3000000000ull), bytes.size());
  out.resize(bytes.size());
  EXPECT_EQ(out, bytes);
  // A count past the addresses there, or a short header, leaves the empty record; bytes after the
  // N-th address are ignored.
  struct TCase {
    std::vector<u8> bytes;
    u32 addresses;
    bool empty;
  };
  std::vector<u8> shortHeader = ListBytes(0, 0);
  shortHeader.pop_back();
  const TCase cases[] = {{ListBytes(4, 3), 0, true},
               {shortHeader, 0, true},
               {ListBytes(0, 0), 0, false},
               {ListBytes(1, 3), 1, false},
               {ListBytes(0xFFFFFFu, 2), 0, true}};
  for (const TCase& c : cases) {
    list.Deserialize(c.bytes.data(), u32(c.bytes.size()));
    EXPECT_EQ(list.mAddresses.size(), c.addresses);
    EXPECT_EQ(list.IsEmpty(), c.empty);
  }
}

TEST(CdnListTest, WritesAddressesOnlyWhileTheyStayBelowTheCapacity) {
  TDataCDN list;
  list.mAddresses.push_back(SystemAddress(0x0A000001u, 1));
  list.mAddresses.push_back(SystemAddress(0x0A000002u, 2));
  u8 buffer[64];
  EXPECT_EQ(list.Serialize(buffer, 32), 26u);
  EXPECT_EQ(buffer[22], 2);
  EXPECT_EQ(list.Serialize(buffer, 33), 32u);
  EXPECT_EQ(list.Serialize(buffer, 39), 38u);
  EXPECT_EQ(list.Serialize(buffer, 25), 0u);
  // The record is stamped with the current time.
  list.Serialize(buffer, 64);
  EXPECT_GT(list.mTime.ToSeconds(), 1700000000ull);
}

}  // namespace
}  // namespace qoz::test

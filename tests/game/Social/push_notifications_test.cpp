// Push notifications: the gateway frame and its payload, device and address tokens, the custom data
// a received notification hands the game, the "PNWINDOWS" record, the push client's and server's
// configuration and routing, and the push-notification objects.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Social/notifications/CPushNotificationsClientModule.h"
#include "Social/notifications/CPushNotificationsServerModule.h"
#include "Social/notifications/PushNotifications.h"
#include "Social/notifications/PushPayload.h"
#include "qot/io/CFileId.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "support/NetPumpTest.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::social::notifications;

// The JSON converters the game's runtime installs.
struct TConverters {
  qot::CUtilTypes types;
  TConverters() { qot::FillFormatConverters(types); }
};

const char kToken[] = "0123456789abcdef0123456789ABCDEF00112233445566778899aabbccddeeff";

std::string Payload(const TPushMessage& m) {
  dtl::string out;
  EXPECT_TRUE(m.BuildPayload(out));
  return out.c_str();
}

std::string TreeText(res::EditRes& tree) {
  char text[1024] = "";
  const res::CEditResRef root = tree.FindRoot();
  if (root.IsEmpty() || !qot::EditResToJSONText(text, sizeof text, root, false)) return "";
  return text;
}

TEST(PushFrame, FrameHoldsCommandTokenLengthAndPayload) {
  TPushMessage m;
  m.mDeviceToken = kToken;
  m.mBody = "hi";
  m.mCustomData = "{\"x\":\"\"}";
  // Pad the custom data until the payload is 200 bytes.
  std::string pad;
  while (Payload(m).size() < 200) {
    pad += 'p';
    m.mCustomData = ("{\"x\":\"" + pad + "\"}").c_str();
  }
  ASSERT_EQ(Payload(m).size(), 200u);
  ASSERT_TRUE(m.BuildFrame());
  EXPECT_EQ(m.mFrameLength, 237);
  EXPECT_EQ(m.mFrame[0], 0);
  EXPECT_EQ(m.mFrame[1], 0);
  EXPECT_EQ(m.mFrame[2], 32);
  EXPECT_EQ(m.mFrame[3], 0x01);
  EXPECT_EQ(m.mFrame[34], 0xff);
  EXPECT_EQ(m.mFrame[35], 0x00);
  EXPECT_EQ(m.mFrame[36], 0xC8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.mFrame + 37), 200), Payload(m));
}

TEST(PushFrame, PayloadOverTheFrameIsRefusedNotCut) {
  TPushMessage m;
  m.mDeviceToken = kToken;
  m.mBody = std::string(300, 'b').c_str();
  const char* why = nullptr;
  EXPECT_FALSE(m.BuildFrame(&why));
  EXPECT_EQ(m.mFrameLength, 0);
  ASSERT_NE(why, nullptr);
  // 259 bytes is the last that fits: 296 - 37.
  m.mBody = "";
  std::string body;
  while (true) {
    m.mBody = body.c_str();
    if (Payload(m).size() >= kMaxPayloadBytes) break;
    body += 'b';
  }
  ASSERT_EQ(Payload(m).size(), kMaxPayloadBytes);
  EXPECT_TRUE(m.BuildFrame());
  EXPECT_EQ(m.mFrameLength, 296);
}

TEST(PushFrame, PayloadTexts) {
  TPushMessage m;
  m.mBody = "Ann invites you";
  m.mButtonText = "Join";
  m.mBadge = 3;
  EXPECT_EQ(Payload(m), "{\"aps\":{\"alert\":{\"body\":\"Ann invites you\",\"action-loc-key\":\"Join\"},\"badge\":3}}");
  m.mImage = "splash.png";
  m.mSound = "ding.caf";
  m.mCustomData = "{\"a\":1}";
  EXPECT_EQ(Payload(m),
            "{\"aps\":{\"alert\":{\"body\":\"Ann invites you\",\"action-loc-key\":\"Join\",\"launch-image\":\"splash.png\"},"
            "\"badge\":3,\"sound\":\"ding.caf\"},\"d\":{\"a\":1}}");
  // Custom data that is not JSON is not sent at all.
  m.mCustomData = "{\"a\":";
  dtl::string out;
  EXPECT_FALSE(m.BuildPayload(out));
}

TEST(PushFrame, PlayerTextsCannotAddKeys) {
  TPushMessage m;
  m.mBody = "x\"},\"aps\":{\"alert\":\"spoof";
  m.mButtonText = "\\\n";
  const std::string text = Payload(m);
  cJSON* parsed = cJSON_Parse(text.c_str());
  ASSERT_NE(parsed, nullptr) << text;
  const cJSON* alert = cJSON_GetObjectItem(cJSON_GetObjectItem(parsed, "aps"), "alert");
  ASSERT_TRUE(cJSON_IsObject(alert));
  EXPECT_STREQ(cJSON_GetObjectItem(alert, "body")->valuestring, "x\"},\"aps\":{\"alert\":\"spoof");
  EXPECT_STREQ(cJSON_GetObjectItem(alert, "action-loc-key")->valuestring, "\\\n");
  cJSON_Delete(parsed);
}

TEST(PushTokens, DeviceTokenLengthsAndDigits) {
  u8 token[kTokenBytes];
  ASSERT_TRUE(ParseDeviceToken(kToken, token));
  EXPECT_EQ(token[0], 0x01);
  EXPECT_EQ(token[15], 0xEF);
  EXPECT_EQ(token[31], 0xFF);
  char back[2 * kTokenBytes + 1];
  FormatDeviceToken(token, back);
  EXPECT_STREQ(back, "0123456789abcdef0123456789abcdef00112233445566778899aabbccddeeff");
  // 64 digits and up to 6 blanks fit the 70 characters.
  EXPECT_TRUE(ParseDeviceToken("01234567 89abcdef 01234567 89abcdef 00112233 44556677 8899aabbccddeeff", token));
  EXPECT_EQ(token[31], 0xFF);
  // The description's eight groups with their seven blanks are 71 characters: not sent.
  EXPECT_FALSE(ParseDeviceToken("01234567 89abcdef 01234567 89abcdef 00112233 44556677 8899aabb ccddeeff", token));
  EXPECT_FALSE(ParseDeviceToken(std::string(63, 'a').c_str(), token));
  EXPECT_FALSE(ParseDeviceToken((std::string(63, 'a') + "g").c_str(), token));
  EXPECT_FALSE(ParseDeviceToken(nullptr, token));
  TPushMessage m;
  m.mDeviceToken = "01234567 89abcdef 01234567 89abcdef 00112233 44556677 8899aabb ccddeeff";
  EXPECT_FALSE(m.BuildFrame());
}

TEST(PushTokens, TokenDescriptionLosesBracketsAndBlanks) {
  dtl::string out;
  CNotificationsListener::StripTokenDescription("<01234567 89abcdef 01234567 89abcdef 00112233 44556677 8899aabb ccddeeff>", out);
  EXPECT_STREQ(out.c_str(), "0123456789abcdef0123456789abcdef00112233445566778899aabbccddeeff");
}

TEST(PushTokens, AddressTokens) {
  struct TCase {
    const char* token;
    bool ok;
    const char* host;
    u16 port;
  } cases[] = {
      {"192.168.1.20:40002", true, "192.168.1.20", 40002},
      {"127.0.0.1:40000", true, "127.0.0.1", 40000},
      {"10.0.0.7:8888", true, "10.0.0.7", 8888},
      {"172.20.1.1:1", true, "172.20.1.1", 1},
      {kToken, false, "", 0},
      {"192.168.1.20", false, "", 0},        // three dots, no colon
      {"192.168:40002", false, "", 0},       // two dots
      {"8.8.8.8:40002", false, "", 0},       // not a private or loopback address
      {"172.32.0.1:40002", false, "", 0},
      {"192.168.1.20:0", false, "", 0},
      {"192.168.1.20:70000", false, "", 0},
      {"192.168.1.20:4x", false, "", 0},
      {"192.168.001.020.0000000000000000001:1", false, "", 0},  // host past 31 characters
  };
  for (const TCase& c : cases) {
    char host[kMaxHostLength + 1] = "junk";
    u16 port = 7;
    EXPECT_EQ(ParseAddressToken(c.token, host, port), c.ok) << c.token;
    EXPECT_STREQ(host, c.host) << c.token;
    EXPECT_EQ(port, c.port) << c.token;
  }
}

TEST(PushTokens, LocalNetworkTokenPort) {
  EXPECT_STREQ(LocalNetworkToken("192.168.1.5", 3), "192.168.1.5:40003");
  EXPECT_STREQ(LocalNetworkToken("192.168.1.5", -1), "192.168.1.5:40000");
  EXPECT_STREQ(LocalNetworkToken("192.168.1.5", 0), "192.168.1.5:40000");
}

std::string Custom(const char* payload) {
  dtl::string out;
  CustomDataOfPayload(payload, u32(std::strlen(payload)), out);
  return out.c_str();
}

TEST(PushCustomData, WrittenAsJsonWithTextsEscaped) {
  EXPECT_EQ(Custom("{\"aps\":{},\"d\":{\"a\":1,\"b\":\"x\"}}"), "{\"a\":1,\"b\":\"x\"}");
  EXPECT_EQ(Custom("{\"d\":{\"t\":true,\"f\":false,\"r\":2.5}}"), "{\"t\":1,\"f\":0,\"r\":2.5}");
  // A member of a kind not written leaves no comma behind.
  EXPECT_EQ(Custom("{\"d\":{\"a\":null,\"b\":2}}"), "{\"b\":2}");
  EXPECT_EQ(Custom("{\"d\":[\"a\",null,[1,2]]}"), "[\"a\",[1,2]]");
  // A quote inside a text stays data: the text still parses.
  EXPECT_EQ(Custom("{\"d\":{\"n\":\"say \\\"hi\\\"\"}}"), "{\"n\":\"say \\\"hi\\\"\"}");
  EXPECT_EQ(Custom("{\"aps\":{}}"), "");
  EXPECT_EQ(Custom("{\"d\":null}"), "");
  EXPECT_EQ(Custom("not json"), "");
  // Nesting past the bound is refused whole, not cut.
  std::string deep = "{\"d\":";
  for (u32 i = 0; i < kMaxCustomDepth + 4; ++i) deep += "[";
  for (u32 i = 0; i < kMaxCustomDepth + 4; ++i) deep += "]";
  deep += "}";
  EXPECT_EQ(Custom(deep.c_str()), "");
}

TEST(PushPNWindows, FieldsFitWithTheirTerminator) {
  SSharedDataToRegisterPNWindows record;
  const std::string fits(255, 'a'), over(256, 'b');
  record.SetField(kPNCustomData, fits.c_str());
  EXPECT_EQ(std::string(record.mFields[kPNCustomData]), fits);
  record.SetField(kPNBody, over.c_str());
  EXPECT_STREQ(record.mFields[kPNBody], "");
  u8 bytes[kPNRecordBytes];
  std::memcpy(bytes, record.mFields, sizeof bytes);
  SSharedDataToRegisterPNWindows read;
  EXPECT_TRUE(ReadPNWindows(bytes, kPNRecordBytes, read));
  EXPECT_EQ(std::string(read.mFields[kPNCustomData]), fits);
  EXPECT_FALSE(ReadPNWindows(bytes, kPNRecordBytes - 1, read));
  // A field that does not end within its 256 bytes drops the message.
  std::memset(bytes + kPNImage * kPNFieldBytes, 'x', kPNFieldBytes);
  EXPECT_FALSE(ReadPNWindows(bytes, kPNRecordBytes, read));
}

struct TDelivered {
  int calls = 0;
  std::string text;
  bool fromSystem = true;
};
TDelivered gDelivered;
void OnNotification(const res::EditRes& tree, bool fromSystem) {
  ++gDelivered.calls;
  gDelivered.text = TreeText(const_cast<res::EditRes&>(tree));
  gDelivered.fromSystem = fromSystem;
}

TEST(PushObjects, FactoryTypesAndLocalNetworkDelivery) {
  TConverters converters;
  EXPECT_NE(CreatePushNotifications(kPushLocalNetwork), nullptr);
  EXPECT_EQ(CreatePushNotifications(kPushUrbanAirship), nullptr);
  EXPECT_EQ(GetPushNotifications(), nullptr);
  IPushNotifications* local = CreatePushNotifications(kPushLocalNetwork);
  ASSERT_NE(local, nullptr);
  EXPECT_FALSE(local->IsRegistered());
  gDelivered = TDelivered();
  res::EditRes tree;
  qot::JSONToEditRes(&tree, "{\"a\":1}");
  local->DeliverNotification(tree, false);
  EXPECT_EQ(gDelivered.calls, 0);  // no delegate yet
  local->Register(&OnNotification);
  local->DeliverNotification(tree, false);
  EXPECT_EQ(gDelivered.calls, 1);
  EXPECT_FALSE(gDelivered.fromSystem);
  DestroyPushNotifications();
  EXPECT_EQ(GetPushNotifications(), nullptr);
}

TEST(PushObjects, ListenerHandsCustomDataAndResetsTheBadge) {
  TConverters converters;
  CNotificationsListener* listener = CNotificationsListener::GetInstance();
  SetApplicationIconBadgeNumber(5);
  const char payload[] = "{\"aps\":{\"badge\":1},\"d\":{\"InviteParty\":[\"Ann\",[\"127.0.0.1\",\"5000\",\"42\"]]}}";
  listener->HandleRemoteNotification(payload, u32(sizeof payload - 1), false);
  EXPECT_EQ(GetApplicationIconBadgeNumber(), 0);  // reset with no delegate as well
  gDelivered = TDelivered();
  listener->SetDelegate(&OnNotification);
  listener->HandleRemoteNotification(payload, u32(sizeof payload - 1), true);
  EXPECT_EQ(gDelivered.calls, 1);
  EXPECT_TRUE(gDelivered.fromSystem);
  EXPECT_NE(gDelivered.text.find("InviteParty"), std::string::npos) << gDelivered.text;
  EXPECT_NE(gDelivered.text.find("127.0.0.1"), std::string::npos) << gDelivered.text;
  // No "d": the delegate still hears of it, with an empty tree.
  listener->HandleRemoteNotification("{\"aps\":{}}", 10, false);
  EXPECT_EQ(gDelivered.calls, 2);
  EXPECT_EQ(gDelivered.text.find("InviteParty"), std::string::npos);
  listener->OnRegistered("<01234567 89abcdef 01234567 89abcdef 00112233 44556677 8899aabb ccddeeff>");
  EXPECT_TRUE(listener->IsRegistered());
  EXPECT_STREQ(listener->GetDeviceToken(), "0123456789abcdef0123456789abcdef00112233445566778899aabbccddeeff");
  listener->OnRegistrationFailed("refused");
  EXPECT_FALSE(listener->IsRegistered());
  EXPECT_TRUE(listener->HasRegistrationFailed());
  EXPECT_STREQ(listener->GetDeviceToken(), "0123456789abcdef0123456789abcdef00112233445566778899aabbccddeeff");
  CNotificationsListener::DestroyInstance();
}

resLock Doc(test::TSampleDoc& doc) { return doc.Lock(); }

TEST(PushClient, ConfigurationTable) {
  struct TCase {
    const char* text;
    bool development;
    u16 developmentPort, productionPort;
    s32 type;
  } cases[] = {
      {"{}", false, 8888, 8888, kPushLocalNetwork},
      {"{ .NotificationsConfiguration { .PushNotifications { .ClientConfiguration qva } } }", false, 8888, 8888, kPushPlatform},
      {"{ .NotificationsConfiguration { .PushNotifications { .ClientConfiguration UrbanAirship } } }", false, 8888, 8888, -1},
      {"{ .NotificationsConfiguration { .PushNotifications { .EnableDevelopement 2 "
       ".DevelopementConfiguration { .BasePort 40000 } .ProductionConfiguration { .BasePort 9000 } } } }",
       false, 8888, 9000, kPushLocalNetwork},
      {"{ .NotificationsConfiguration { .PushNotifications { .EnableDevelopement 1 "
       ".DevelopementConfiguration { .BasePort 70000 } } } }",
       true, 4464, 8888, kPushLocalNetwork},
  };
  for (const TCase& c : cases) {
    test::TSampleDoc doc(c.text);
    ASSERT_TRUE(doc.ok) << c.text;
    CPushNotificationsClientModule client;
    client.Init();
    EXPECT_EQ(client.LoadConfiguration(Doc(doc), &OnNotification), c.type) << c.text;
    EXPECT_EQ(client.IsDevelopment(), c.development) << c.text;
    EXPECT_EQ(client.GetDevelopmentBasePort(), c.developmentPort) << c.text;
    EXPECT_EQ(client.GetProductionBasePort(), c.productionPort) << c.text;
    client.End();
    EXPECT_EQ(GetPushNotifications(), nullptr);
  }
}

TEST(PushClient, ListenPortAddsTheGameInstance) {
  test::TSampleDoc doc("{ .NotificationsConfiguration { .PushNotifications { .EnableDevelopement 1 "
                       ".DevelopementConfiguration { .BasePort 40000 .BindAddress \"8.8.8.8\" } } } }");
  CPushNotificationsClientModule client;
  client.Init();
  client.LoadConfiguration(Doc(doc), &OnNotification);
  // Only loopback or private addresses are listened on.
  EXPECT_STREQ(client.GetBindAddress(), "127.0.0.1");
  const int instance = qot::io::GetGameInstance();
  qot::io::SetGameInstance(2);
  EXPECT_EQ(client.GetListenPort(), 40002);
  qot::io::SetGameInstance(-1);
  EXPECT_EQ(client.GetListenPort(), 40000);
  qot::io::SetGameInstance(instance);
  client.End();
}

TEST(PushServer, EnvironmentChoosesGatewayAndCredentials) {
  test::TSampleDoc doc("{ .NotificationsConfiguration { .PushNotifications {"
                       " .DevelopementConfiguration { .CertificateFile \"dev.pem\" .KeyFile \"dev.key\" }"
                       " .ProductionConfiguration { .CertificateFile \"live.pem\" .KeyFile \"live.key\" } } } }");
  TPushConfiguration configuration;
  configuration.mProduction.Set("gateway.live", 2195, "", "", "/etc/ca.pem");
  configuration.mSandbox.Set("gateway.sandbox", 2196, "", "", "/etc/ca.pem");
  std::snprintf(configuration.mCredentialsFolder, sizeof configuration.mCredentialsFolder, "/secure");
  struct TCase {
    const char* environment;
    const char* host;
    const char* certificate;
  } cases[] = {{"DEV", "gateway.sandbox", "/secure/dev.pem"}, {"Dev", "gateway.live", "/secure/live.pem"},
               {"LIVE", "gateway.live", "/secure/live.pem"}};
  for (const TCase& c : cases) {
    CPushNotificationsServerModule server;
    server.Init();
    server.SetPushConfiguration(configuration);
    server.LoadConfiguration(Doc(doc), c.environment);
    TPushGateway gateway;
    server.GetGateway(gateway);
    EXPECT_STREQ(gateway.mHost, c.host) << c.environment;
    EXPECT_STREQ(gateway.mCertificateFile, c.certificate) << c.environment;
    EXPECT_STREQ(gateway.mAuthorityFile, "/etc/ca.pem") << c.environment;
    server.End();
  }
}

TEST(PushServer, AddressTokensOnlyInDevelopment) {
  test::TSampleDoc doc("{}");
  TPushConfiguration configuration;  // no gateway: a send fails at once, and says so
  for (const char* environment : {"DEV", "LIVE"}) {
    CPushNotificationsServerModule server;
    server.Init();
    server.SetPushConfiguration(configuration);
    server.LoadConfiguration(Doc(doc), environment);
    server.SendPushNotification("192.168.1.20:40002", "b", "j", "", "", "{}", 1);
    server.SendPushNotification("8.8.8.8:40002", "b", "j", "", "", "{}", 1);
    server.SendPushNotification(kToken, "b", "j", "", "", "{}", 1);
    const bool development = std::strcmp(environment, "DEV") == 0;
    ASSERT_EQ(server.GetQueue().size(), development ? 1u : 0u) << environment;
    if (development) {
      EXPECT_STREQ(server.GetQueue()[0].mHost.c_str(), "192.168.1.20");
      EXPECT_EQ(server.GetQueue()[0].mPort, 40002);
    }
    server.GetSender().WaitAll();
    // Every other token went to the sender: the public address and the bad token give no frame.
    EXPECT_EQ(server.GetSender().GetFailedCount(), development ? 2u : 3u) << environment;
    server.End();
  }
}

}  // namespace

namespace {

// A development host whose connection result never comes loses its notification after the time-out,
// and the next one goes on.
struct PushServerNet : test::NetPumpTest {};

TEST_F(PushServerNet, ConnectionResultThatNeverComesTimesOut) {
  test::TSampleDoc doc("{}");
  CPushNotificationsServerModule server;
  server.Init();
  server.SetPushConfiguration(TPushConfiguration());
  server.LoadConfiguration(Doc(doc), "DEV");
  server.SendPushNotification("127.0.0.1:40101", "first", "", "", "", "{}", 0);
  server.SendPushNotification("127.0.0.1:40102", "second", "", "", "", "{}", 0);
  server.Update(0);
  ASSERT_EQ(server.GetQueue().size(), 2u);
  ASSERT_TRUE(server.GetQueue()[0].mConnecting);
  // Nobody moves the network here: the answer never comes.
  server.Update(CPushNotificationsServerModule::kConnectTimeOutMs - 1);
  EXPECT_EQ(server.GetQueue().size(), 2u);
  server.Update(1);
  ASSERT_EQ(server.GetQueue().size(), 1u);
  EXPECT_STREQ(server.GetQueue()[0].mBody.c_str(), "second");
  server.Update(0);
  EXPECT_TRUE(server.GetQueue()[0].mConnecting);
  server.End();
}

}  // namespace

namespace {

// A key file others may read is refused before any connection is made.
TEST(PushSender, KeyReadableByOthersIsRefused) {
  char folder[] = "/tmp/qb_push_key_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string key = std::string(folder) + "/push.key";
  FILE* file = std::fopen(key.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("not a key", file);
  std::fclose(file);
  TPushGateway gateway;
  gateway.Set("127.0.0.1", 9, (std::string(folder) + "/push.pem").c_str(), key.c_str(), "");
  const u8 frame[1] = {0};
  char error[256] = "";
  chmod(key.c_str(), 0644);
  EXPECT_FALSE(SendPushFrame(gateway, frame, 1, error, sizeof error));
  EXPECT_NE(std::string(error).find("others may read it"), std::string::npos) << error;
  // Private, it passes that check and fails later (nothing listens on port 9, or the files are no PEM).
  chmod(key.c_str(), 0600);
  EXPECT_FALSE(SendPushFrame(gateway, frame, 1, error, sizeof error));
  EXPECT_EQ(std::string(error).find("others may read it"), std::string::npos) << error;
  std::remove(key.c_str());
  rmdir(folder);
}

}  // namespace

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "sal/clock.h"
#include "support/TlsTestContext.h"

namespace {

// A socket listening on 127.0.0.1 at a free port; -1 when none.
int ListenOnLoopback(u16& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A gateway of one device on 127.0.0.1: takes its registration, answers the token and two
// notifications in one write, then waits (bounded) for the device to close.
struct TOneDeviceGateway {
  test::TTlsContext tls;
  int listening = -1;
  u16 port = 0;
  std::thread thread;

  bool Start() {
    if (!tls.Make()) return false;
    listening = ListenOnLoopback(port);
    if (listening < 0) return false;
    thread = std::thread([this] { Serve(); });
    return true;
  }
  void Serve() {
    pollfd wait{listening, POLLIN, 0};
    if (poll(&wait, 1, 20000) != 1) return;
    const int fd = accept(listening, nullptr, nullptr);
    if (fd < 0) return;
    timeval bound{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    SSL* ssl = SSL_new(tls.ctx);
    SSL_set_fd(ssl, fd);
    u8 in[3 + 128];
    if (SSL_accept(ssl) == 1 && SSL_read(ssl, in, 3) == 3) {
      const int n = (in[1] << 8) | in[2];
      if (n == 0 || SSL_read(ssl, in + 3, n) == n) {
        u8 out[3 + 32 + 2 * 5] = {0xD0, 0x00, 0x20};
        const u8 notification[5] = {0xD1, 0x00, 0x02, '{', '}'};
        std::memcpy(out + 35, notification, 5);
        std::memcpy(out + 40, notification, 5);
        SSL_write(ssl, out, int(sizeof out));
        while (SSL_read(ssl, in, int(sizeof in)) > 0) {
        }
      }
    }
    SSL_free(ssl);
    close(fd);
  }
  ~TOneDeviceGateway() {
    if (thread.joinable()) thread.join();
    if (listening >= 0) close(listening);
  }
};

CPushGatewayLink* gLinkUnderTest = nullptr;
int gPayloads = 0;
void OnLinkToken(const u8*) {}
void OnLinkFailed(const char*) {}
void EndTheLinkOnPayload(const char*, u32) {
  ++gPayloads;
  delete gLinkUnderTest;  // as a delegate ending the push layer would
  gLinkUnderTest = nullptr;
}

// A handler that ends the link while the link reads is the last the link does: the notification
// after it in the same read is not handed on and nothing of the ended link is touched.
TEST(PushLink, HandlerMayEndTheLinkWhileItReads) {
  TOneDeviceGateway gateway;
  ASSERT_TRUE(gateway.Start());
  TPushGateway configuration;
  configuration.Set("localhost", gateway.port, "", "", gateway.tls.certFile.c_str());
  gLinkUnderTest = new CPushGatewayLink();
  gPayloads = 0;
  gLinkUnderTest->SetHandlers(&OnLinkToken, &OnLinkFailed, &EndTheLinkOnPayload);
  ASSERT_TRUE(gLinkUnderTest->Start(configuration, "review-device"));
  const u64 end = sal::GetTimeMs() + 20000;
  while (gLinkUnderTest && gLinkUnderTest->GetState() != CPushGatewayLink::kFailed && sal::GetTimeMs() < end) {
    gLinkUnderTest->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(gLinkUnderTest, nullptr);
  EXPECT_EQ(gPayloads, 1);
  delete gLinkUnderTest;
}

}  // namespace

namespace {

// Sends to a gateway that never answers its handshake hold their threads until the time-out: past
// the bound, a send is refused at once instead of starting another thread.
TEST(PushSender, SendsInFlightAreBounded) {
  u16 port = 0;
  const int listening = ListenOnLoopback(port);
  ASSERT_GE(listening, 0);
  TPushGateway gateway;
  gateway.Set("127.0.0.1", port, "", "", "");
  CPushSender sender;
  TPushMessage message;
  message.mDeviceToken = kToken;
  message.mBody = "Come";
  message.mCustomData = "{}";
  for (u32 i = 0; i < CPushSender::kMaxRunning; ++i) EXPECT_TRUE(sender.Start(gateway, message)) << i;
  EXPECT_FALSE(sender.Start(gateway, message));
  EXPECT_EQ(sender.GetRunningCount(), CPushSender::kMaxRunning);
  EXPECT_EQ(sender.GetFailedCount(), 1u);
  sender.WaitAll();
  EXPECT_EQ(sender.GetRunningCount(), 0u);
  close(listening);
}

}  // namespace

#include <atomic>

namespace {

// A client key written with a pass phrase is refused at once: no prompt waits for an answer on the
// terminal or the standard input (held open here, as a terminal would be).
TEST(PushSender, EncryptedKeyIsRefusedWithoutAPrompt) {
  char folder[] = "/tmp/qb_push_enc_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string certificate = std::string(folder) + "/push.pem";
  const std::string key = std::string(folder) + "/push.key";
  EVP_PKEY* pair = EVP_EC_gen("P-256");
  X509* made = X509_new();
  ASSERT_TRUE(pair && made);
  X509_gmtime_adj(X509_getm_notBefore(made), -60);
  X509_gmtime_adj(X509_getm_notAfter(made), 3600);
  X509_set_pubkey(made, pair);
  X509_sign(made, pair, EVP_sha256());
  FILE* out = std::fopen(certificate.c_str(), "w");
  ASSERT_NE(out, nullptr);
  PEM_write_X509(out, made);
  std::fclose(out);
  out = std::fopen(key.c_str(), "w");
  ASSERT_NE(out, nullptr);
  char phrase[] = "a pass phrase";
  PEM_write_PrivateKey(out, pair, EVP_aes_256_cbc(), nullptr, 0, nullptr, phrase);
  std::fclose(out);
  chmod(key.c_str(), 0600);
  X509_free(made);
  EVP_PKEY_free(pair);

  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const int savedInput = dup(0);
  dup2(input[0], 0);
  u16 port = 0;
  const int listening = ListenOnLoopback(port);
  ASSERT_GE(listening, 0);
  TPushGateway gateway;
  gateway.Set("127.0.0.1", port, certificate.c_str(), key.c_str(), "");
  std::atomic<bool> done{false};
  char error[256] = "";
  bool sent = true;
  std::thread send([&] {
    const u8 frame[1] = {0};
    sent = SendPushFrame(gateway, frame, 1, error, sizeof error);
    done = true;
  });
  const u64 end = sal::GetTimeMs() + 20000;
  while (!done && sal::GetTimeMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done) << "the key's pass phrase was asked for";
  close(input[1]);  // ends a prompt, if any
  send.join();
  dup2(savedInput, 0);
  close(savedInput);
  close(input[0]);
  close(listening);
  EXPECT_FALSE(sent);
  EXPECT_NE(std::string(error).find("key"), std::string::npos) << error;
  std::remove(certificate.c_str());
  std::remove(key.c_str());
  rmdir(folder);
}

}  // namespace

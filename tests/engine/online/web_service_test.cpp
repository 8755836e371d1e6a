// The services' /web/ route: files of the --web-root folder with their length, 404 for anything
// else, and no way out of the folder (dot segments, encoded separators, links leading outside).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ServicesHttp.h"
#include "ServicesNtp.h"
#include "ServicesShortener.h"
#include "ServicesWeb.h"

namespace {

using quill::services::CWebService;
using quill::services::THttpReply;
using quill::services::THttpRequest;

class WebService : public ::testing::Test {
 protected:
  void SetUp() override {
    base = std::filesystem::path(::testing::TempDir()) / ("qb_web_" + std::to_string(getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "root/packs");
    Write(base / "root/packs/extra.bin", std::string(70000, 'x'));
    Write(base / "secret.txt", "outside");
    std::string error;
    ASSERT_TRUE(web.SetRoot((base / "root").string(), error)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The reply to a request line as a client sends it (the reader decodes and splits the path).
  THttpReply Get(const std::string& target, const char* method = "GET", const std::string& headers = "") {
    const std::string text = std::string(method) + " " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n";
    THttpRequest request;
    const auto parsed = quill::services::ParseHttpRequest(text.data(), text.size(), request);
    if (parsed.state != quill::services::EHttpParse::Complete) {
      THttpReply bad;
      bad.status = parsed.status;
      return bad;
    }
    return shortener ? shortener->Handle(request) : web.Handle(request);
  }
  // The bytes a file answer sends (its body is read from the open file as it is sent).
  static std::string FileBody(const THttpReply& reply) {
    if (!reply.file) return reply.body;
    std::string bytes(reply.fileBytes, '\0');
    std::rewind(reply.file.get());
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), reply.file.get()));
    return bytes;
  }
  quill::services::CShortenerService* shortener = nullptr;
  std::filesystem::path base;
  CWebService web;
};

TEST_F(WebService, ServesTheFilesOfItsFolderWithTheirLength) {
  const THttpReply reply = Get("/web/packs/extra.bin");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(FileBody(reply), std::string(70000, 'x'));
  const std::string response =
      quill::services::HttpResponseHead(reply.status, reply.fileBytes, true, reply.contentType, reply.headers);
  EXPECT_NE(response.find("Content-Length: 70000\r\n"), std::string::npos);
  EXPECT_NE(response.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  // A link inside the folder to a file inside it is followed.
  std::filesystem::create_symlink(base / "root/packs/extra.bin", base / "root/alias.bin");
  EXPECT_EQ(Get("/web/alias.bin").status, 200);
}

TEST_F(WebService, AnswersNotFoundForAnythingElse) {
  std::filesystem::create_symlink(base / "secret.txt", base / "root/leak.txt");
  std::filesystem::create_directory_symlink(base, base / "root/up");
  for (const char* target : {"/web/missing.bin", "/web/packs", "/web/", "/web/../secret.txt", "/web/packs/../../secret.txt",
                             "/web/%2e%2e/secret.txt", "/web/..%2fsecret.txt", "/web/packs%2f..%2f..%2fsecret.txt",
                             "/web/%2fetc%2fpasswd", "/web/leak.txt", "/web/up/secret.txt", "/web/./packs/extra.bin",
                             "/web/packs\\extra.bin"})
    EXPECT_EQ(Get(target).status, 404) << target;
  EXPECT_EQ(Get("/web/packs/extra.bin", "POST").status, 404);
  // Without a folder nothing is served.
  CWebService none;
  THttpRequest request;
  request.method = "GET";
  request.segments = {"web", "packs", "extra.bin"};
  EXPECT_EQ(none.Handle(request).status, 404);
  std::string error;
  EXPECT_FALSE(none.SetRoot((base / "secret.txt").string(), error));
  EXPECT_FALSE(error.empty());
}


TEST_F(WebService, HeadAndConditionalGets) {
  const THttpReply head = Get("/web/packs/extra.bin", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty()) << "a HEAD answer carries no body";
  ASSERT_EQ(head.headers.rfind("Last-Modified: ", 0), 0u);
  const std::string stamp = head.headers.substr(15, head.headers.size() - 17);
  int64_t modified = 0;
  ASSERT_TRUE(quill::services::ParseHttpDate(stamp, modified)) << stamp;
  EXPECT_EQ(quill::services::FormatHttpDate(modified), stamp);
  const struct {
    std::string since;
    int status;
  } cases[] = {{stamp, 304},
               {quill::services::FormatHttpDate(modified + 3600), 304},
               {quill::services::FormatHttpDate(modified - 1), 200},
               {"yesterday", 200},
               {"Sun, 06 Nov 1994 08:49:37 UTC", 200}};
  for (const auto& c : cases) {
    const THttpReply reply = Get("/web/packs/extra.bin", "GET", "If-Modified-Since: " + c.since + "\r\n");
    EXPECT_EQ(reply.status, c.status) << c.since;
    EXPECT_EQ(FileBody(reply).size(), c.status == 304 ? 0u : 70000u) << c.since;
  }
}

TEST_F(WebService, ShortenerKeepsOneLinkPerUrlAndExpandsItAfterAReopen) {
  const std::string db = (base / "links.db").string();
  std::string error;
  {
    quill::services::CShortenerService links;
    ASSERT_TRUE(links.Open(db, error)) << error;
    shortener = &links;
    const std::string auth = "&login=l&apiKey=k&format=json";
    const THttpReply first = Get("/shortener/v3/shorten?longUrl=http%3A%2F%2Fa%2Fb%3Fc%3Dd" + auth);
    EXPECT_NE(first.body.find("\"url\":\"http://x/shortener/q1\""), std::string::npos) << first.body;
    const THttpReply again = Get("/shortener/v3/shorten?longUrl=http%3A%2F%2Fa%2Fb%3Fc%3Dd" + auth);
    EXPECT_NE(again.body.find("q1"), std::string::npos) << again.body;
    EXPECT_NE(Get("/shortener/v3/shorten?longUrl=x&format=json").body.find("MISSING_ARG_LOGIN"), std::string::npos);
    EXPECT_NE(Get("/shortener/v3/shorten?login=l&apiKey=k").body.find("MISSING_ARG_LONGURL"), std::string::npos);
    shortener = nullptr;
  }
  quill::services::CShortenerService reopened;
  ASSERT_TRUE(reopened.Open(db, error)) << error;
  shortener = &reopened;
  const THttpReply expand = Get("/shortener/v3/expand?shortUrl=http%3A%2F%2Fx%2Fshortener%2Fq1&login=l&apiKey=k");
  EXPECT_NE(expand.body.find("\"long_url\":\"http://a/b?c=d\""), std::string::npos) << expand.body;
  EXPECT_NE(Get("/shortener/v3/expand?shortUrl=q99&login=l&apiKey=k").body.find("NOT_FOUND"), std::string::npos);
  shortener = nullptr;
}

TEST(NtpServer, AnswersClientAndOldModeRequestsOnly) {
  uint8_t request[48] = {0x08};
  request[40] = 0xAB;
  uint8_t answer[48];
  ASSERT_TRUE(quill::services::CNtpServer::Answer(request, 48, 1704067200, 0, answer));
  EXPECT_EQ(answer[0], 0x0C) << "version 1, server mode";
  EXPECT_EQ(answer[1], 1);
  EXPECT_EQ(answer[24], 0xAB) << "the originate time is the request's transmit time";
  EXPECT_EQ(answer[40], 0xE9);
  EXPECT_EQ(answer[41], 0x3C);
  EXPECT_EQ(answer[42], 0x7F);
  EXPECT_EQ(answer[43], 0x00);
  EXPECT_FALSE(quill::services::CNtpServer::Answer(request, 47, 1, 0, answer));
  request[0] = 0x24;  // a server's answer: never answered, so two servers cannot loop
  EXPECT_FALSE(quill::services::CNtpServer::Answer(request, 48, 1, 0, answer));
  request[0] = 0x23;
  EXPECT_TRUE(quill::services::CNtpServer::Answer(request, 48, 1, 0, answer));
  EXPECT_EQ(answer[0], 0x24);
}

}  // namespace

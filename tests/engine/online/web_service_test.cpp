// The services' /web/ route: files of the --web-root folder with their length, 404 for anything
// else, and no way out of the folder (dot segments, encoded separators, links leading outside).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ServicesHttp.h"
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
  THttpReply Get(const std::string& target, const char* method = "GET") {
    const std::string text = std::string(method) + " " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
    THttpRequest request;
    const auto parsed = quill::services::ParseHttpRequest(text.data(), text.size(), request);
    if (parsed.state != quill::services::EHttpParse::Complete) {
      THttpReply bad;
      bad.status = parsed.status;
      return bad;
    }
    return web.Handle(request);
  }
  std::filesystem::path base;
  CWebService web;
};

TEST_F(WebService, ServesTheFilesOfItsFolderWithTheirLength) {
  const THttpReply reply = Get("/web/packs/extra.bin");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, std::string(70000, 'x'));
  const std::string response = quill::services::HttpResponse(reply.status, reply.body, true, reply.contentType);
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
  EXPECT_EQ(Get("/web/packs/extra.bin", "HEAD").status, 404);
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

}  // namespace

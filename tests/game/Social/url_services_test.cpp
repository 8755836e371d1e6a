// The URL services against a scripted HTTP server on 127.0.0.1: the request bytes each service
// sends, the answers it takes (304, 404, a body split over reads, bare LF line ends, HTTP/1.0
// without a length, chunked bodies), the bounds and the silence time-out, the download's file in
// the save folder and the pieces refused before anything is sent.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Social/url/CPartFileWriter.h"
#include "Social/url/CURLFileServices.h"
#include "Social/url/CURLLinkServices.h"
#include "SocialAppTest.h"
#include "gut/CSettings.h"
#include "qot/net/NetUpdate.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/tick/Tick.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "support/ScriptedHttpServer.h"

namespace qoz::test {
namespace {

using NS = qot::HashStringNS;
using namespace social::url;
using TAnswer = ScriptedHttpServer::TAnswer;

// The JSON reader converts through the type catalogue that networking makes at start-up.
struct TCatalogue {
  TCatalogue() {
    if (qot::CUtilTypes::GetCurrent()) return;
    types.emplace();
    qot::FillFormatConverters(*types);
  }
  std::optional<qot::CUtilTypes> types;
};

std::string Ok(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

class UrlServices : public SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    settings = app->GetService<CSettings>();
  }
  bool Pump(CURLService& service, int rounds = 3000) {
    // A start is taken at the next step, which clears the outcome of the exchange before.
    service.Update(0);
    for (int i = 0; i < rounds && !service.IsDone(); ++i) {
      qot::NetUpdate();
      qot::UpdateTasks();
      service.Update(16);
      if (!service.IsDone()) sal::SleepMs(1);
    }
    return service.IsDone();
  }
  void FileRequest(const char* file, const char* destination, const char* stamp = "", const char* path = "") {
    settings->SetString(NS("HTTPGetAddress"), "127.0.0.1");
    settings->SetInt(NS("HTTPGetPort"), server.Port());
    settings->SetString(NS("HTTPGetServerFile"), file);
    settings->SetString(NS("HTTPGetServerAbsolutePath"), path);
    settings->SetString(NS("HTTPGetDestinationFile"), destination);
    settings->SetString(NS("HTTPGetTimeStamp"), stamp);
  }
  std::string Saved(const char* name) {
    std::ifstream in(mTmp / (std::string("save/") + name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string Text(const char* key) { return settings->GetString(NS(key)); }

  TCatalogue catalogue;
  ScriptedHttpServer server;
  CSettings* settings = nullptr;
};

TEST_F(UrlServices, DownloadSendsItsRequestAndStoresTheBodyThatArrivesInTwoReads) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  server.Add({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n012345", "6789"}, 150});
  FileRequest("x.bin", "x.bin");
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader));
  EXPECT_FALSE(downloader.IsError());
  EXPECT_EQ(Saved("x.bin"), "0123456789");
  EXPECT_EQ(Count("URL_Service_OK"), 1u);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], "GET /x.bin HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                      "\r\nUser-Agent: Qozavia\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/x.bin.part"));
  downloader.End();
}

TEST_F(UrlServices, RequestLinesNormaliseTheServerPath) {
  CURLFileDownloader downloader(states);
  downloader.Init();
  const struct {
    const char* path;
    const char* line;
  } cases[] = {{"", "GET /x.bin HTTP/1.1\r\n"},
               {"files", "GET /files/x.bin HTTP/1.1\r\n"},
               {"/files/", "GET /files/x.bin HTTP/1.1\r\n"},
               {"/", "GET /x.bin HTTP/1.1\r\n"},
               {"/web", "GET /web/x.bin HTTP/1.1\r\n"}};
  for (const auto& c : cases) {
    FileRequest("x.bin", "x.bin", "", c.path);
    downloader.OnDoGetFile();
    dtl::vector<CURLService::TText> pieces;
    downloader.BuildRequest(pieces);
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_STREQ(pieces[0].c_str(), c.line) << c.path;
  }
  downloader.End();
}

TEST_F(UrlServices, IfModifiedSinceGoesOnlyWithAStampAndAStoredFileAndAnEmptyStampKeepsThePreviousOne) {
  CURLFileDownloader downloader(states);
  downloader.Init();
  const char* stamp = "Mon, 01 Jan 2024 00:00:00 GMT";
  auto since = [&] {
    dtl::vector<CURLService::TText> pieces;
    downloader.BuildRequest(pieces);
    for (const auto& p : pieces)
      if (std::string(p.c_str()).rfind("If-Modified-Since: ", 0) == 0) return std::string(p.c_str());
    return std::string();
  };
  FileRequest("x.bin", "x.bin", stamp);
  downloader.OnDoGetFile();
  EXPECT_EQ(since(), "") << "no stored file yet";
  WriteFile("save/x.bin", "old");
  EXPECT_EQ(since(), std::string("If-Modified-Since: ") + stamp + "\r\n");
  FileRequest("x.bin", "x.bin", "");
  downloader.OnDoGetFile();
  EXPECT_EQ(since(), std::string("If-Modified-Since: ") + stamp + "\r\n");

  // 304: the stored file stays as it is.
  server.Add({{"HTTP/1.1 304 Not Modified\r\n\r\n"}});
  ASSERT_TRUE(Pump(downloader));
  EXPECT_FALSE(downloader.IsError());
  EXPECT_EQ(Saved("x.bin"), "old");
  EXPECT_EQ(Count("URL_Service_OK"), 1u);
  downloader.End();
}

TEST_F(UrlServices, AnswersOfEveryShapeTheServiceTakes) {
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    const char* body;
  } cases[] = {
      {"bare LF", {"HTTP/1.1 200 OK\nContent-Length: 3\n\nabc"}, "abc"},
      {"HTTP/1.0 to the close", {"HTTP/1.0 200 OK\r\n\r\nabc", "def"}, "abcdef"},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "4;x=y\r\ndefg\r\n0\r\n\r\n"},
       "abcdefg"},
      {"interim 100 first", {"HTTP/1.1 100 Continue\r\n\r\n" + Ok("hi")}, "hi"},
  };
  CURLFileDownloader downloader(states);
  downloader.Init();
  for (const auto& c : cases) {
    server.Add({c.pieces, 50});
    FileRequest("x.bin", "y.bin");
    downloader.OnDoGetFile();
    ASSERT_TRUE(Pump(downloader)) << c.what;
    EXPECT_FALSE(downloader.IsError()) << c.what << ": " << Text("HTTPGet_ErrorTxt");
    EXPECT_EQ(Saved("y.bin"), c.body) << c.what;
  }
  downloader.End();
}

TEST_F(UrlServices, FailuresEndWithTheirErrorTexts) {
  const struct {
    const char* what;
    TAnswer answer;
    const char* message;
    const char* text;
  } cases[] = {
      {"404", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}}, "Error processing header", "404 Not Found"},
      {"not HTTP", {{"SSH-2.0-OpenSSH\r\n\r\n"}}, "Error processing header", "not an HTTP answer"},
      {"cut short", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123"}}, "Error processing header", "200 OK"},
      {"negative length", {{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"}}, "Error processing header", "200 OK"},
      {"over the bound",
       {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"}},
       "Error processing header",
       "the answer is over 67108864 bytes"},
  };
  CURLFileDownloader downloader(states);
  downloader.Init();
  for (const auto& c : cases) {
    server.Add(c.answer);
    FileRequest("x.bin", "z.bin");
    downloader.OnDoGetFile();
    ASSERT_TRUE(Pump(downloader)) << c.what;
    EXPECT_TRUE(downloader.IsError()) << c.what;
    EXPECT_EQ(Text("HTTPGet_ErrorMsg"), c.message) << c.what;
    EXPECT_EQ(Text("HTTPGet_ErrorTxt"), c.text) << c.what;
    EXPECT_FALSE(std::filesystem::exists(mTmp / "save/z.bin")) << c.what;
  }
  EXPECT_EQ(Count("URL_Service_Error"), std::size(cases));
  downloader.End();
}

TEST_F(UrlServices, ASilentServerEndsTheExchangeAfter15Seconds) {
  CURLFileDownloader downloader(states);
  downloader.Init();
  server.Add({{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01"}, 0, true});
  FileRequest("x.bin", "s.bin");
  downloader.OnDoGetFile();
  for (int i = 0; i < 300 && downloader.GetStatus() != 200; ++i) {
    qot::NetUpdate();
    qot::UpdateTasks();
    downloader.Update(16);
    sal::SleepMs(2);
  }
  ASSERT_EQ(downloader.GetStatus(), 200);
  EXPECT_FALSE(downloader.IsDone()) << Text("HTTPGet_ErrorMsg") << ": " << Text("HTTPGet_ErrorTxt");
  downloader.Update(CURLService::kSilenceMs);
  EXPECT_TRUE(downloader.IsDone());
  EXPECT_TRUE(downloader.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorTxt"), "no answer for 15 s");
  downloader.End();
}

TEST_F(UrlServices, PiecesThatWouldLeaveTheFolderOrBreakTheRequestAreRefusedBeforeAnyConnection) {
  CURLFileDownloader downloader(states);
  downloader.Init();
  const struct {
    const char* file;
    const char* destination;
    const char* path;
    const char* message;
  } cases[] = {{"x.bin", "../x.bin", "", "File name is invalid"},
               {"x.bin", "a/x.bin", "", "File name is invalid"},
               {"x.bin", "a\\x.bin", "", "File name is invalid"},
               {"x.bin", "..", "", "File name is invalid"},
               {"x.bin", "", "", "File name is invalid"},
               {"x.bin", "x\r\nHost: evil", "", "File name is invalid"},
               {"x.bin\r\nX-Evil: 1", "x.bin", "", "Request is invalid"},
               {"x.bin", "x.bin", "/a/../../etc", "Request is invalid"},
               {"../x.bin", "x.bin", "", "File name is invalid"}};
  for (const auto& c : cases) {
    FileRequest(c.file, c.destination, "", c.path);
    downloader.OnDoGetFile();
    EXPECT_EQ(downloader.GetState(), CURLService::kIdle) << c.destination;
    EXPECT_EQ(Text("HTTPGet_ErrorMsg"), c.message) << c.file << " " << c.destination;
  }
  settings->SetString(NS("HTTPGetAddress"), "");
  downloader.OnDoGetFile();
  EXPECT_EQ(Text("HTTPGet_ErrorMsg"), "Address is empty");
  EXPECT_EQ(Count("URL_Service_Error"), std::size(cases) + 1);
  EXPECT_TRUE(server.Requests().empty());
  downloader.End();
}

TEST_F(UrlServices, AFileThatCannotBeWrittenIsAnErrorAndTheOldCopyStays) {
  CURLFileDownloader downloader(states);
  downloader.Init();
  // The temporary name is taken by a folder: the body cannot be written.
  std::filesystem::create_directories(mTmp / "save/w.bin.part");
  WriteFile("save/w.bin", "old");
  server.Add({{Ok("new")}});
  FileRequest("x.bin", "w.bin");
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader));
  EXPECT_TRUE(downloader.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorMsg"), "Can't write the file");
  EXPECT_EQ(Saved("w.bin"), "old");
  EXPECT_EQ(Count("URL_Service_OK"), 0u);
  downloader.End();
}

TEST_F(UrlServices, TheCheckerSendsHeadAndTakesAnAnswerWithoutBody) {
  CURLFileChecker checker(states);
  ASSERT_EQ(checker.Init(), 1);
  server.Add({{"HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n"}, 0, true});
  server.Add({{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n"}});
  FileRequest("x.bin", "unused", "", "web");
  checker.OnDoCheckFile();
  ASSERT_TRUE(Pump(checker));
  EXPECT_FALSE(checker.IsError());
  checker.OnDoCheckFile();
  ASSERT_TRUE(Pump(checker));
  EXPECT_TRUE(checker.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorTxt"), "404 Not Found");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[0], "HEAD /web/x.bin HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                                      "\r\nUser-Agent: Qozavia\r\n\r\n");
  checker.End();
}

unsigned short gLinkPort = 0;
void LinkSettings(TLinkServiceSettings& out) {
  out.mHost = "127.0.0.1";
  out.mPort = gLinkPort;
  out.mBasePath = "/shortener";
  out.mLogin = "tester";
  out.mApiKey = "k3y";
}

TEST_F(UrlServices, ShortenerAndExpanderSendTheirRequestsAndReadTheirKeysAtAnyDepth) {
  gLinkPort = server.Port();
  SetLinkServiceSource(&LinkSettings);
  CURLShortener shortener(states);
  CURLExpander expander(states);
  shortener.Init();
  expander.Init();
  server.Add({{Ok(R"({"status_code":200,"data":{"hash":"q1","url":"http://127.0.0.1/shortener/q1"}})")}});
  server.Add({{Ok(R"({"status_code":500,"status_txt":"MISSING_ARG_LONGURL","data":null})")}});
  server.Add({{Ok(R"({"data":{"expand":[{"long_url":"http://x"}]}, "n": 1})")}});
  server.Add({{Ok("not json")}});
  settings->SetString(NS("URLAddress"), "a:b/c d");
  shortener.ShortenURL();
  ASSERT_TRUE(Pump(shortener));
  EXPECT_FALSE(shortener.IsError());
  EXPECT_STREQ(shortener.GetResult().c_str(), "http://127.0.0.1/shortener/q1");
  EXPECT_FALSE(shortener.HasCallback());
  shortener.ShortenURL();
  ASSERT_TRUE(Pump(shortener));
  EXPECT_TRUE(shortener.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorMsg"), "Error managing the string");
  EXPECT_EQ(Text("HTTPGet_ErrorTxt"), "");
  EXPECT_STREQ(shortener.GetResult().c_str(), "http://127.0.0.1/shortener/q1") << "the shortener keeps its result";

  settings->SetString(NS("URLAddress"), "http://127.0.0.1/shortener/q1");
  expander.OnDoExpandURL();
  ASSERT_TRUE(Pump(expander));
  EXPECT_FALSE(expander.IsError());
  EXPECT_STREQ(expander.GetResult().c_str(), "http://x");
  expander.OnDoExpandURL();
  ASSERT_TRUE(Pump(expander));
  EXPECT_TRUE(expander.IsError());
  EXPECT_STREQ(expander.GetResult().c_str(), "") << "the expander empties its result";

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0],
            "GET /shortener/v3/shorten?longUrl=a%3Ab%2Fc%20d&login=tester&apiKey=k3y&format=json HTTP/1.1\r\n"
            "User-Agent: Qozavia\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n\r\n");
  EXPECT_EQ(requests[2].rfind("GET /shortener/v3/expand?shortUrl=http%3A%2F%2F127%2E0%2E0%2E1%2Fshortener%2Fq1&", 0), 0u);
  shortener.End();
  expander.End();
  SetLinkServiceSource(nullptr);
}

TEST_F(UrlServices, WithoutAConfiguredShorteningServiceAStartEndsAtOnce) {
  SetLinkServiceSource(nullptr);
  CURLShortener shortener(states);
  shortener.Init();
  shortener.ShortenURL();
  EXPECT_TRUE(shortener.IsDone());
  EXPECT_TRUE(shortener.IsError());
  EXPECT_EQ(Count("URL_Service_Error"), 1u);
  shortener.End();
}

TEST(UrlEncoding, TheTableOfEscapedCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"a b&c", "a%20b%26c"},
               {"-_.~", "%2D%5F%2E%7E"},
               {"{}", "%7B}"},
               {"\n\r\t", "%0A\r\t"},
               {"!\"#$%'()*+,/:;<=>?@[\\]^`|", "%21%22%23%24%25%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7C"},
               {"Az09\xc3\xa9", "Az09\xc3\xa9"}};
  for (const auto& c : cases) EXPECT_STREQ(CURLService::EncodeURL(c.in).c_str(), c.out) << c.in;
}

TEST_F(UrlServices, FindKeyLooksIntoNestedObjectsInMemberOrder) {
  res::EditRes tree;
  ASSERT_EQ(qot::JSONToEditRes(&tree, R"({"a": 5, "b": {"url": "found"}, "c": {}, "d": {"url": "later"}})"), 1);
  res::CRes flat;
  ASSERT_TRUE(res::EditRes::ToRes(tree, flat));
  CURLService::TText out;
  ASSERT_TRUE(CURLService::FindKey(resLock(&flat), "url", out));
  EXPECT_STREQ(out.c_str(), "found");
  EXPECT_FALSE(CURLService::FindKey(resLock(&flat), "a", out)) << "a number is not a text";
  EXPECT_FALSE(CURLService::FindKey(resLock(&flat), "none", out));
}


// A body received straight into the caller's storage counts as one fed: bytes past the announced
// length are not body, the bound holds, and the answer is whole (or cut) as it would be.
TEST(HttpAnswer, BodyBytesReceivedIntoTheCallersStorageCountAsFedOnes) {
  const struct {
    const char* what;
    std::string head;
    u32 maxBody;
    std::vector<u32> reads;
    std::vector<s64> kept;
    bool closed;
    CHttpAnswer::EResult result;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 64, {4, 6}, {4, 6}, false, CHttpAnswer::kComplete},
      {"past the length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 64, {8, 9}, {8, 2}, false,
       CHttpAnswer::kComplete},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 64, {8}, {8}, true, CHttpAnswer::kBadAnswer},
      {"to the close", "HTTP/1.0 200 OK\r\n\r\n", 64, {30, 34}, {30, 34}, true, CHttpAnswer::kComplete},
      {"over the bound", "HTTP/1.0 200 OK\r\n\r\n", 64, {30, 35}, {30, -1}, false, CHttpAnswer::kTooLarge},
  };
  for (const auto& c : cases) {
    CHttpAnswer answer;
    answer.Reset(c.maxBody, false);
    ASSERT_TRUE(answer.Feed(c.head.data(), u32(c.head.size()))) << c.what;
    ASSERT_EQ(answer.Parse(false), CHttpAnswer::kWaiting) << c.what;
    ASSERT_TRUE(answer.TakesBodyDirect()) << c.what;
    for (size_t i = 0; i < c.reads.size(); ++i) EXPECT_EQ(answer.TakeDirect(c.reads[i]), c.kept[i]) << c.what << " " << i;
    EXPECT_EQ(answer.Parse(c.closed), c.result) << c.what;
    EXPECT_TRUE(answer.GetBody().empty()) << c.what;
  }
  // A body held here, or framed in chunks, is never received elsewhere.
  CHttpAnswer answer;
  answer.Reset(64, false);
  const std::string held = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc";
  answer.Feed(held.data(), u32(held.size()));
  answer.Parse(false);
  EXPECT_FALSE(answer.TakesBodyDirect());
  answer.TakeBody();
  EXPECT_TRUE(answer.TakesBodyDirect());
  EXPECT_EQ(answer.TakeDirect(7), 7);
  EXPECT_EQ(answer.Parse(false), CHttpAnswer::kComplete);
  answer.Reset(64, false);
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  answer.Feed(chunked.data(), u32(chunked.size()));
  answer.Parse(false);
  EXPECT_FALSE(answer.TakesBodyDirect());
}

TEST(HttpAnswer, BoundsAndFraming) {
  CHttpAnswer answer;
  // A length over the bound is refused before any body is held.
  answer.Reset(16, false);
  const std::string big = "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n";
  ASSERT_TRUE(answer.Feed(big.data(), u32(big.size())));
  EXPECT_EQ(answer.Parse(false), CHttpAnswer::kTooLarge);
  // A chunk larger than the bound likewise.
  answer.Reset(16, false);
  const std::string chunk = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n";
  answer.Feed(chunk.data(), u32(chunk.size()));
  EXPECT_EQ(answer.Parse(false), CHttpAnswer::kTooLarge);
  // Exactly the bound is taken.
  answer.Reset(16, false);
  const std::string exact = "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n0123456789abcdef";
  answer.Feed(exact.data(), u32(exact.size()));
  EXPECT_EQ(answer.Parse(false), CHttpAnswer::kComplete);
  EXPECT_EQ(answer.GetBody().size(), 16u);
  // A header block that never ends.
  answer.Reset(16, false);
  const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  const std::string start = "HTTP/1.1 200 OK\r\n";
  answer.Feed(start.data(), u32(start.size()));
  CHttpAnswer::EResult result = CHttpAnswer::kWaiting;
  for (int i = 0; i < 200 && result == CHttpAnswer::kWaiting; ++i) {
    if (!answer.Feed(line.data(), u32(line.size()))) result = CHttpAnswer::kTooLarge;
    else result = answer.Parse(false);
  }
  EXPECT_EQ(result, CHttpAnswer::kTooLarge);
}

TEST_F(UrlServices, ALargeBodyGoesToTheTemporaryFileAsItArrivesAndTheOldCopyStaysUntilItIsWhole) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  WriteFile("save/big.bin", "old");
  // More than one Update reads, with its last megabyte held back: what came is already on disk.
  std::string body(3u << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 2654435761u) >> 24);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  ScriptedHttpServer::TAnswer held{{head + body.substr(0, 2u << 20)}};
  held.holdOpen = true;
  server.Add(held);
  FileRequest("big.bin", "big.bin");
  downloader.OnDoGetFile();
  const auto part = mTmp / "save/big.bin.part";
  std::error_code error;
  downloader.Update(0);
  for (int i = 0; i < 3000 && !downloader.IsDone() && std::filesystem::file_size(part, error) != (2u << 20); ++i) {
    qot::NetUpdate();
    qot::UpdateTasks();
    downloader.Update(16);
    sal::SleepMs(1);
  }
  EXPECT_FALSE(downloader.IsDone()) << Text("HTTPGet_ErrorMsg") << ": " << Text("HTTPGet_ErrorTxt");
  EXPECT_EQ(std::filesystem::file_size(part, error), 2u << 20) << "the body is written as it arrives";
  EXPECT_EQ(Saved("big.bin"), "old");
  // Ended before the body was whole: nothing of it stays.
  downloader.End();
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(Saved("big.bin"), "old");

  CURLFileDownloader again(states);
  ASSERT_EQ(again.Init(), 1);
  server.Add({{head + body.substr(0, 1u << 20), body.substr(1u << 20)}});
  again.OnDoGetFile();
  ASSERT_TRUE(Pump(again));
  EXPECT_FALSE(again.IsError());
  EXPECT_TRUE(Saved("big.bin") == body);
  EXPECT_FALSE(std::filesystem::exists(part));
  again.End();
}

// Bodies of several reads received straight into the writer's storage: bytes past the announced
// length are not stored, and a body running to the close is stored whole.
TEST_F(UrlServices, LargeBodiesReceivedIntoTheWritersStorageAreStoredExactly) {
  std::string body((3u << 20) + 12345, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 2654435761u) >> 24);
  const std::string length = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const struct {
    const char* what;
    std::vector<std::string> pieces;
  } cases[] = {
      {"past its length", {length + body.substr(0, 1u << 20), body.substr(1u << 20) + "not asked for"}},
      {"to the close", {"HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, 100), body.substr(100)}},
  };
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  for (const auto& c : cases) {
    server.Add({c.pieces});
    FileRequest("big.bin", "big.bin");
    downloader.OnDoGetFile();
    ASSERT_TRUE(Pump(downloader)) << c.what;
    EXPECT_FALSE(downloader.IsError()) << c.what << ": " << Text("HTTPGet_ErrorTxt");
    EXPECT_TRUE(Saved("big.bin") == body) << c.what;
    EXPECT_FALSE(std::filesystem::exists(mTmp / "save/big.bin.part")) << c.what;
  }
  downloader.End();
}

// Pieces received into storage the writer lends go after what is queued, in order; storage given
// back unused leaves nothing, and nothing is lent for a file that failed.
TEST_F(UrlServices, ThePartWriterLendsItsStorageForPiecesReceivedInPlace) {
  CPartFileWriter writer;
  ASSERT_TRUE(writer.Start());
  const auto settle = [&]() {
    for (int i = 0; i < 5000 && writer.GetState() == CPartFileWriter::kWriting; ++i) sal::SleepMs(1);
    return writer.GetState();
  };
  const std::string path = mTmp / "save/lent.part";
  u8* storage = nullptr;
  u32 capacity = 0;
  EXPECT_FALSE(writer.BeginPiece(storage, capacity)) << "no file open";
  ASSERT_TRUE(writer.Open(path.c_str()));
  ASSERT_TRUE(writer.Write(reinterpret_cast<const u8*>("ab"), 2));
  std::string expected = "ab";
  for (u32 n : {CPartFileWriter::kPieceBytes, 0u, 5u}) {
    ASSERT_TRUE(writer.BeginPiece(storage, capacity));
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(capacity, CPartFileWriter::kPieceBytes);
    u8* again = nullptr;
    EXPECT_FALSE(writer.BeginPiece(again, capacity)) << "one piece is lent at a time";
    EXPECT_FALSE(writer.Write(reinterpret_cast<const u8*>("x"), 1)) << "nothing goes before the lent piece";
    for (u32 i = 0; i < n; ++i) storage[i] = u8('a' + (i + n) % 26);
    for (u32 i = 0; i < n; ++i) expected.push_back(char('a' + (i + n) % 26));
    ASSERT_TRUE(writer.EndPiece(n));
  }
  EXPECT_FALSE(writer.EndPiece(1)) << "nothing is lent";
  ASSERT_TRUE(writer.Write(reinterpret_cast<const u8*>("yz"), 2));
  expected += "yz";
  ASSERT_TRUE(writer.Close());
  EXPECT_FALSE(writer.BeginPiece(storage, capacity)) << "nothing goes after the closing";
  ASSERT_EQ(settle(), u32(CPartFileWriter::kStored));
  EXPECT_TRUE(Saved("lent.part") == expected);

  std::filesystem::create_directories(mTmp / "save/folder.part");
  ASSERT_TRUE(writer.Open((mTmp / "save/folder.part").c_str()));
  ASSERT_EQ(settle(), u32(CPartFileWriter::kFailed));
  EXPECT_FALSE(writer.BeginPiece(storage, capacity)) << "the file failed";
  EXPECT_EQ(storage, nullptr);
  writer.Stop();
}

// The writer thread: pieces reach the file in order (a piece over the entry size split), a file
// that cannot be made fails, and a dropped or stopped file leaves nothing behind while a stored
// one stays.
TEST_F(UrlServices, ThePartWriterStoresPiecesInOrderAndLeavesNothingOfAFileGivenUp) {
  CPartFileWriter writer;
  ASSERT_TRUE(writer.Start());
  const auto settle = [&]() {
    for (int i = 0; i < 5000 && writer.GetState() == CPartFileWriter::kWriting; ++i) sal::SleepMs(1);
    return writer.GetState();
  };
  const std::string stored = mTmp / "save/stored.part";
  const std::string dropped = mTmp / "save/dropped.part";
  const std::string stopped = mTmp / "save/stopped.part";
  std::filesystem::create_directories(mTmp / "save/folder.part");
  std::string body(CPartFileWriter::kPieceBytes * 2 + 777, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char((i * 2654435761u) >> 24);
  const auto* bytes = reinterpret_cast<const u8*>(body.data());

  ASSERT_TRUE(writer.Open(stored.c_str()));
  ASSERT_TRUE(writer.Write(bytes, 1000));
  ASSERT_TRUE(writer.Write(bytes + 1000, u32(body.size() - 1000)));
  ASSERT_TRUE(writer.Close());
  EXPECT_FALSE(writer.Write(bytes, 10)) << "nothing goes after the closing";
  EXPECT_EQ(settle(), u32(CPartFileWriter::kStored));
  EXPECT_TRUE(Saved("stored.part") == body);

  // Given up: the thread deletes it before it takes the next file, which cannot be made.
  ASSERT_TRUE(writer.Open(dropped.c_str()));
  ASSERT_TRUE(writer.Write(bytes, u32(body.size())));
  writer.Drop();
  ASSERT_TRUE(writer.Open((mTmp / "save/folder.part").c_str()));
  EXPECT_EQ(settle(), u32(CPartFileWriter::kFailed));
  EXPECT_FALSE(std::filesystem::exists(dropped));
  EXPECT_FALSE(writer.Write(bytes, 10));

  ASSERT_TRUE(writer.Open(stopped.c_str()));
  ASSERT_TRUE(writer.Write(bytes, u32(body.size())));
  EXPECT_GT(writer.GetRoom(64u * 1024u), 0u);
  writer.Stop();
  EXPECT_FALSE(writer.IsRunning());
  EXPECT_FALSE(std::filesystem::exists(stopped));
  EXPECT_TRUE(Saved("stored.part") == body);
  EXPECT_FALSE(writer.Open(stopped.c_str())) << "a stopped writer takes nothing";
}

// A closing that finds the file other than what was handed on fails and leaves nothing; a file
// stored before it is given up stays, and Drop says so, since its rename is the caller's.
TEST_F(UrlServices, ThePartWriterDeletesAFileWhoseClosingFailsAndSaysWhenADroppedFileWasStored) {
  CPartFileWriter writer;
  ASSERT_TRUE(writer.Start());
  const auto settle = [&]() {
    for (int i = 0; i < 5000 && writer.GetState() == CPartFileWriter::kWriting; ++i) sal::SleepMs(1);
    return writer.GetState();
  };
  const std::string changed = mTmp / "save/changed.part";
  const std::string kept = mTmp / "save/kept.part";
  const u8 bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

  ASSERT_TRUE(writer.Open(changed.c_str()));
  ASSERT_TRUE(writer.Write(bytes, 10));
  std::error_code error;
  for (int i = 0; i < 5000 && std::filesystem::file_size(changed, error) != 10u; ++i) sal::SleepMs(1);
  ASSERT_EQ(std::filesystem::file_size(changed, error), 10u);
  // Something else grows the file before it is closed: it is not the download any more.
  std::ofstream(changed, std::ios::binary | std::ios::app) << "more";
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(settle(), u32(CPartFileWriter::kFailed));
  EXPECT_FALSE(writer.Drop()) << "a failed file is not left to the caller";
  writer.Stop();
  EXPECT_FALSE(std::filesystem::exists(changed)) << "a failed closing leaves nothing";

  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(writer.Open(kept.c_str()));
  ASSERT_TRUE(writer.Write(bytes, 10));
  ASSERT_TRUE(writer.Close());
  ASSERT_EQ(settle(), u32(CPartFileWriter::kStored));
  EXPECT_TRUE(writer.Drop()) << "stored before it was given up: the caller deletes it";
  writer.Stop();
  EXPECT_EQ(Saved("kept.part"), std::string(reinterpret_cast<const char*>(bytes), 10));
}

// A download whose file is stored but not yet renamed (the outcome comes at the next Update) and
// is then replaced by a new download leaves no ".part" behind.
TEST_F(UrlServices, ADownloadReplacedWhileItsFileIsStoredButNotRenamedLeavesNoTemporaryFile) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  bool waiting = false;
  // The writer may store the file within the Update that hands on its closing, which then ends the
  // download at once: the download is asked again until its outcome waits for a later Update.
  for (int attempt = 0; attempt < 50 && !waiting; ++attempt) {
    server.Add({{Ok("first")}});
    FileRequest("a.bin", "a.bin");
    downloader.OnDoGetFile();
    downloader.Update(0);
    for (int i = 0; i < 3000 && !downloader.IsDone() && downloader.GetState() != CURLService::kComplete; ++i) {
      qot::NetUpdate();
      qot::UpdateTasks();
      downloader.Update(16);
      if (downloader.GetState() != CURLService::kComplete) sal::SleepMs(1);
    }
    waiting = downloader.GetState() == CURLService::kComplete;
  }
  ASSERT_TRUE(waiting);
  for (int i = 0; i < 5000 && downloader.GetWriter().GetState() == CPartFileWriter::kWriting; ++i) sal::SleepMs(1);
  ASSERT_EQ(downloader.GetWriter().GetState(), u32(CPartFileWriter::kStored));
  ASSERT_TRUE(std::filesystem::exists(mTmp / "save/a.bin.part"));

  server.Add({{Ok("second")}});
  FileRequest("b.bin", "b.bin");
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader));
  EXPECT_FALSE(downloader.IsError());
  EXPECT_EQ(Saved("b.bin"), "second");
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/a.bin.part"));
  downloader.End();
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/a.bin.part"));
}

// A refused request leaves the exchange under way as it was: it goes where it was asked to and its
// file gets the name it was given.
TEST_F(UrlServices, ARefusedRequestLeavesTheExchangeUnderWayAlone) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  server.Add({{Ok("0123456789")}});
  FileRequest("x.bin", "kept.bin");
  downloader.OnDoGetFile();
  const struct {
    const char* file;
    const char* destination;
    int port;
  } refused[] = {{"x.bin", "other.bin", 0}, {"a/b.bin", "other.bin", -1}, {"x.bin", "../other.bin", -1}};
  for (const auto& r : refused) {
    FileRequest(r.file, r.destination, "Mon, 01 Jan 2024 00:00:00 GMT");
    if (r.port >= 0) settings->SetInt(NS("HTTPGetPort"), r.port);
    downloader.OnDoGetFile();
  }
  EXPECT_EQ(Count("URL_Service_Error"), std::size(refused));
  ASSERT_TRUE(Pump(downloader));
  EXPECT_FALSE(downloader.IsError()) << Text("HTTPGet_ErrorMsg");
  EXPECT_EQ(Saved("kept.bin"), "0123456789");
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/other.bin"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /x.bin HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(server.Requests()[0].find("If-Modified-Since"), std::string::npos);
  downloader.End();

  CURLFileChecker checker(states);
  ASSERT_EQ(checker.Init(), 1);
  server.Add({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}});
  FileRequest("y.bin", "y.bin");
  checker.OnDoCheckFile();
  FileRequest("a/b.bin", "y.bin");
  checker.OnDoCheckFile();
  ASSERT_TRUE(Pump(checker));
  EXPECT_FALSE(checker.IsError()) << Text("HTTPGet_ErrorMsg");
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].rfind("HEAD /y.bin HTTP/1.1\r\n", 0), 0u);
  checker.End();
}

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(((i + seed) * 2654435761u) >> 24);
  return s;
}

// The disk refuses a piece in the middle of a body received into the writer's storage: the error is
// reported once, the older copy stays and nothing of the temporary file is left.
TEST_F(UrlServices, AWriteRefusedInTheMiddleOfTheFileIsAnErrorAndTheOldCopyStays) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  WriteFile("save/m.bin", "old");
  const std::string body = Pattern(3u << 20, 1);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  server.Add({{head + body.substr(0, 1u << 20), body.substr(1u << 20)}});
  FileRequest("m.bin", "m.bin");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // The file may not grow past 1.5 MiB: the write past it fails (the signal it would raise is ignored).
  const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  rlimit low = old;
  low.rlim_cur = 1500u * 1024u;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  downloader.OnDoGetFile();
  const bool done = Pump(downloader);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, signalBefore);
  ASSERT_TRUE(done);
  EXPECT_TRUE(downloader.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorMsg"), "Can't write the file");
  EXPECT_EQ(Saved("m.bin"), "old");
  for (int i = 0; i < 200 && std::filesystem::exists(mTmp / "save/m.bin.part"); ++i) sal::SleepMs(5);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/m.bin.part"));
  EXPECT_EQ(Count("URL_Service_Error"), 1u);
  EXPECT_EQ(Count("URL_Service_OK"), 0u);
  downloader.End();
}

// A body running to the close, received into the writer's storage: one byte over the bound is
// refused (the old copy stays), exactly the bound is stored whole.
TEST_F(UrlServices, ABodyToTheCloseIsRefusedOneBytePastTheBoundAndStoredAtIt) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  WriteFile("save/c.bin", "old");
  const std::string body = Pattern(CHttpAnswer::kMaxDownloadBytes, 2);
  server.Add({{"HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, 5000), body.substr(5000) + "x"}});
  FileRequest("c.bin", "c.bin");
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader, 60000));
  EXPECT_TRUE(downloader.IsError());
  EXPECT_EQ(Text("HTTPGet_ErrorTxt"), "the answer is over 67108864 bytes");
  EXPECT_EQ(Saved("c.bin"), "old");
  for (int i = 0; i < 200 && std::filesystem::exists(mTmp / "save/c.bin.part"); ++i) sal::SleepMs(5);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/c.bin.part"));
  // Exactly the bound is a legitimate download.
  server.Add({{"HTTP/1.0 200 OK\r\n\r\n" + body.substr(0, 5000), body.substr(5000)}});
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader, 60000));
  EXPECT_FALSE(downloader.IsError()) << Text("HTTPGet_ErrorTxt");
  EXPECT_TRUE(Saved("c.bin") == body);
  downloader.End();
}

// Two downloaders at once, three times over, each with its own writer: every file stored exactly.
TEST_F(UrlServices, DownloadsAtOnceAndInARowAreEachStoredExactly) {
  CURLFileDownloader a(states), b(states);
  ASSERT_EQ(a.Init(), 1);
  ASSERT_EQ(b.Init(), 1);
  for (int round = 0; round < 3; ++round) {
    const std::string one = Pattern((2u << 20) + 777u * round, 10 + round), two = Pattern((3u << 20) + 13, 20 + round);
    server.Add({{Ok(one)}});
    server.Add({{"HTTP/1.0 200 OK\r\n\r\n" + two.substr(0, 10), two.substr(10)}});
    FileRequest("a.bin", "a.bin");
    a.OnDoGetFile();
    FileRequest("b.bin", "b.bin");
    b.OnDoGetFile();
    a.Update(0);
    b.Update(0);
    for (int i = 0; i < 6000 && !(a.IsDone() && b.IsDone()); ++i) {
      qot::NetUpdate();
      qot::UpdateTasks();
      a.Update(16);
      b.Update(16);
      sal::SleepMs(1);
    }
    ASSERT_TRUE(a.IsDone() && b.IsDone()) << round;
    EXPECT_FALSE(a.IsError()) << Text("HTTPGet_ErrorTxt");
    EXPECT_FALSE(b.IsError()) << Text("HTTPGet_ErrorTxt");
    EXPECT_TRUE(Saved("a.bin") == one) << round;
    EXPECT_TRUE(Saved("b.bin") == two) << round;
  }
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/a.bin.part"));
  EXPECT_FALSE(std::filesystem::exists(mTmp / "save/b.bin.part"));
  a.End();
  b.End();
}

// A download given up half-way for another file, and one ended while its pieces are queued: neither
// leaves its temporary file, and the older copy stays.
TEST_F(UrlServices, ADownloadGivenUpOrEndedHalfWayLeavesNoTemporaryFile) {
  CURLFileDownloader downloader(states);
  ASSERT_EQ(downloader.Init(), 1);
  WriteFile("save/g.bin", "old");
  const std::string body = Pattern(6u << 20, 3);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  ScriptedHttpServer::TAnswer held{{head + body.substr(0, 4u << 20)}};
  held.holdOpen = true;
  server.Add(held);
  FileRequest("g.bin", "g.bin");
  downloader.OnDoGetFile();
  downloader.Update(0);
  std::error_code error;
  const auto part = mTmp / "save/g.bin.part";
  for (int i = 0; i < 3000 && std::filesystem::file_size(part, error) < (1u << 20); ++i) {
    qot::NetUpdate();
    qot::UpdateTasks();
    downloader.Update(16);
    sal::SleepMs(1);
  }
  EXPECT_GE(std::filesystem::file_size(part, error), 1u << 20);
  // Given up mid-way for another file.
  // (Another server: this one still sends the first answer to a connection being closed.)
  ScriptedHttpServer other;
  other.Add({{Ok("small")}});
  FileRequest("h.bin", "h.bin");
  settings->SetInt(NS("HTTPGetPort"), other.Port());
  downloader.OnDoGetFile();
  ASSERT_TRUE(Pump(downloader));
  EXPECT_FALSE(downloader.IsError()) << Text("HTTPGet_ErrorTxt");
  EXPECT_EQ(Saved("h.bin"), "small");
  EXPECT_EQ(Saved("g.bin"), "old");
  for (int i = 0; i < 200 && std::filesystem::exists(part); ++i) sal::SleepMs(5);
  EXPECT_FALSE(std::filesystem::exists(part));
  // Ended in the middle of a frame's pieces.
  other.Add({{head + body}});
  FileRequest("g.bin", "g.bin");
  settings->SetInt(NS("HTTPGetPort"), other.Port());
  downloader.OnDoGetFile();
  downloader.Update(0);
  for (int i = 0; i < 3000 && std::filesystem::file_size(part, error) < (1u << 20); ++i) {
    qot::NetUpdate();
    qot::UpdateTasks();
    downloader.Update(16);
  }
  downloader.End();
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(Saved("g.bin"), "old");
}

}  // namespace
}  // namespace qoz::test

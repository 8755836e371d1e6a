// The content download module against an HTTP server started here on 127.0.0.1: a package fetched,
// checked, recorded and mounted; every answer that must not be kept refused with the old copy intact
// and nothing mounted; time-outs on the test clock; the script functions' answers.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/qot/TestClock.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "qot/hash/md5.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/NetUpdate.h"
#include "qot/tasks/CQueueManager.h"
#include "res/ResFile.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"
#include "sal/net/tls.h"
#include "support/HttpTestServer.h"
#include "support/TlsTestContext.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;
using gut::app::CDownloadNewContentModule;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

std::string Md5(const std::string& bytes) {
  qot::THashValue<4> d;
  qot::MD5::Digest(bytes.data(), u32(bytes.size()), d);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (u32 i = 0; i < 16; ++i) {
    out += hex[d.Byte(i) >> 4];
    out += hex[d.Byte(i) & 15];
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(toupper(c));
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct TActions {
  std::vector<std::string> raised;
  bool On(const NS& action) {
    raised.push_back(action.c_str());
    return false;
  }
  bool Has(const char* name) const {
    for (const std::string& r : raised)
      if (r == name) return true;
    return false;
  }
};

u64 gFreeSpace = 0;
u64 FakeFreeSpace() { return gFreeSpace; }

class Download : public RuntimeTest {
 protected:
  void SetUp() override {
    setenv("QOZ_CACHE_DIR", (mTmp / "cache").c_str(), 1);
    std::filesystem::create_directories(mTmp / "cache");
    RuntimeTest::SetUp();
    WriteFile("empty.cfg", "{ }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "empty.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(&actions, &TActions::On));
    CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(true);
    ASSERT_TRUE(server.Start());
    Make();
  }
  void TearDown() override {
    app->Shutdown();
    CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(false);
    CDownloadNewContentModule::SetFreeSpaceSource(nullptr);
    RuntimeTest::TearDown();
    unsetenv("QOZ_CACHE_DIR");
  }

  // A fresh module in the manager, as the game adds it: inactive.
  void Make() {
    module = New<CDownloadNewContentModule>();
    app->GetModuleManager()->AddModule(module);
  }
  void Destroy() {
    CGameModuleManager* modules = app->GetModuleManager();
    modules->RemoveModule(modules->FindModule(module));
    modules->PurgeRemoved();
    cfg::DestroyObject(0, module);
    module = nullptr;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server.port) + "/"; }
  // A configuration file in the base folder; entries are the text of the array's elements.
  std::string Config(const std::string& name, const std::string& entries, const std::string& base = "") {
    WriteFile(name, "{ .BaseUrl \"" + (base.empty() ? Url() : base) + "\" .ExtraContent [ " + entries + " ] }");
    return (mTmp / name);
  }
  static std::string Entry(const std::string& file, size_t size, const std::string& md5, const std::string& more = "") {
    return "{ .file \"" + file + "\" .uri \"" + file + "\" .size " + std::to_string(size) + " .md5 \"" + md5 + "\" " +
           more + " }";
  }
  void Run(const char* trigger, const std::string& file = "", const char* extra = nullptr) {
    CPropTable args;
    if (!file.empty()) args.Add<resFileId>(NS("file"), resFileId(file.c_str()));
    if (extra) args.Add<resFileId>(NS("extra"), resFileId(extra));
    states->GetRootGraph()->ExecuteTrigger(NS(trigger), args);
  }
  // The network, the tasks and module updates until an action ends the run (bounded).
  bool PumpUntilEnd(int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
      for (const char* end : {"DownloadingNewContentData_Finished", "DownloadingNewContentData_Error",
                              "DownloadingNewContentData_Cancel"})
        if (actions.Has(end)) return true;
      PumpOnce();
      Step(50);
      sal::SleepMs(1);
    }
    return false;
  }
  // Under the test clock a frame never lasts its budget: the task queues take one step each (frame
  // target 0), whatever budget the module asked for.
  void PumpOnce() {
    qot::NetUpdate();
    if (frozenClock) qot::SetFrameTarget(qot::GetQueueManager(), 0);
    qot::CQueueManager::Update(qot::GetQueueManager());
  }

  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
  CDownloadNewContentModule* module = nullptr;
  TActions actions;
  THttpTestServer server;
  bool frozenClock = false;
};

TEST_F(Download, AVerifiedPackageIsRecordedAndMounted) {
  // A package of one document, as a download server would hold it.
  const std::filesystem::path stage = mTmp / "stage";
  std::filesystem::create_directories(stage);
  {
    qot::io::CPackagerFileSystem* pak = qot::io::CPackagerFileSystem::Create(
        qot::io::CFileId((stage / "extra").c_str()), qot::io::CPath(), 0, 1, false, false, false, 1.0f);
    ASSERT_NE(pak, nullptr);
    qot::IOutputStream* out = pak->OpenWrite(qot::io::CFileId("sgx/news.txt"), qot::io::kOpenWriteCreate);
    ASSERT_NE(out, nullptr);
    const std::string text = "new content";
    out->Write(text.data(), u32(text.size()));
    ASSERT_TRUE(pak->CloseWrite(out));
    delete pak;
  }
  const std::string header = ReadFile(stage / "extra.pakh"), data = ReadFile(stage / "extra.pakd000");
  ASSERT_NE(header, "<none>");
  ASSERT_NE(data, "<none>");
  // The files go last first: the header is fetched before its data.
  server.answers = {{Ok(header)}, {Ok(data)}};
  const std::string config = Config(
      "dl.cfg", Entry("extra.pakd000", data.size(), Upper(Md5(data))) + Entry("extra.pakh", header.size(), Md5(header), ".mount true"));

  Run("StartDownload", config);
  EXPECT_TRUE(module->IsActive());
  EXPECT_EQ(module->GetRequest().GetTimeOut(), 15000);
  EXPECT_STREQ(module->GetRequest().GetProtocol(), "HTTP/1.0");
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  EXPECT_EQ(ReadFile(mTmp / "cache/extra.pakh"), header);
  EXPECT_EQ(ReadFile(mTmp / "cache/extra.pakd000"), data);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "cache/extra.pakh.part"));
  EXPECT_EQ(module->GetDownloadedBytes(), 0u);  // the run is over: its counters are cleared
  ASSERT_EQ(module->GetMountedCount(), 1u);
  EXPECT_EQ(server.Request(0).rfind("GET /extra.pakh HTTP/1.0\r\n", 0), 0u);

  qot::IInputStream* in = qot::io::OpenRead(qot::io::CFileId("data/news.txt"));
  ASSERT_NE(in, nullptr);
  char text[32] = {};
  EXPECT_EQ(in->Read(text, sizeof text), 11u);
  qot::io::CloseRead(in);
  EXPECT_STREQ(text, "new content");

  // The record: lower-case digests, first byte first; a new module reads it back, and the files
  // verify again without a transfer.
  res::CRes record;
  ASSERT_TRUE(res::LoadResFile(resFileId("save/download.dat"), record));
  const resLock list = resLock(&record).DictFind("downloaded_files");
  ASSERT_EQ(list.GetSize(), 2u);
  EXPECT_STREQ(list.Item(0u).DictFind("file").AsString(""), "extra.pakh");
  EXPECT_STREQ(list.Item(0u).DictFind("md5").AsString(""), Md5(header).c_str());
  EXPECT_STREQ(list.Item(1u).DictFind("md5").AsString(""), Md5(data).c_str());
  EXPECT_TRUE(list.Item(0u).DictFind("mount").AsBool(false));
  Destroy();
  EXPECT_EQ(qot::io::OpenRead(qot::io::CFileId("data/news.txt")), nullptr);
  Make();
  ASSERT_EQ(module->GetDownloaded().size(), 2u);
  actions.raised.clear();
  Run("MountDownload", config);
  EXPECT_EQ(actions.raised, std::vector<std::string>{"MOUNT_OK"});
  EXPECT_EQ(module->GetMountedCount(), 1u);
  Run("VerifyDownload", config);
  EXPECT_TRUE(actions.Has("VERIFY_OK"));
  EXPECT_EQ(server.RequestCount(), 2u);
}

// Each answer below must not replace the copy there is, nor be mounted.
TEST_F(Download, AnswersThatMustNotBeKeptLeaveTheOldCopy) {
  const std::string body(1000, 'n');
  const std::string md5 = Md5(body);
  struct TCase {
    const char* what;
    std::vector<std::string> answer;
    std::string entry;
    bool requested;
  } cases[] = {
      {"wrong digest", {Ok(body)}, Entry("pack.bin", 1000, Md5("other"), ".mount false"), true},
      {"404 page of the right size", {"HTTP/1.0 404 Not Found\r\nContent-Length: 1000\r\n\r\n" + body},
       Entry("pack.bin", 1000, md5), true},
      {"short body", {"HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\n" + body.substr(0, 900)}, Entry("pack.bin", 1000, md5), true},
      {"over-long body, announced", {Ok(body + "0123456789")}, Entry("pack.bin", 1000, md5), true},
      {"over-long body, not announced", {"HTTP/1.0 200 OK\r\n\r\n", body + std::string(5000, 'x')},
       Entry("pack.bin", 1000, md5), true},
      {"over-long body kept in memory", {"HTTP/1.0 200 OK\r\n\r\n", body + std::string(5000, 'x')},
       Entry("pack.bin", 1000, md5, ".delaywrite true"), true},
      {"name with ..", {Ok(body)}, Entry("../pack.bin", 1000, md5), false},
      {"name with a folder", {Ok(body)}, Entry("sub/pack.bin", 1000, md5), false},
      {"md5 not 32 digits", {Ok(body)}, Entry("pack.bin", 1000, md5.substr(0, 31)), false},
      {"md5 not hexadecimal", {Ok(body)}, Entry("pack.bin", 1000, "zz" + md5.substr(2)), false},
      {"mounted without a digest", {Ok(body)}, "{ .file \"pack.pakh\" .uri \"p\" .size 1000 .mount true }", false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("cache/pack.bin", "old copy");
    WriteFile("cache/pack.pakh", "old header");
    server.answers = {c.answer};
    const size_t before = server.RequestCount();
    actions.raised.clear();
    Run("StartDownload", Config("case" + std::to_string(n++) + ".cfg", c.entry));
    ASSERT_TRUE(PumpUntilEnd());
    EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
    EXPECT_EQ(ReadFile(mTmp / "cache/pack.bin"), "old copy");
    EXPECT_EQ(ReadFile(mTmp / "cache/pack.pakh"), "old header");
    EXPECT_FALSE(std::filesystem::exists(mTmp / "cache/pack.bin.part"));
    EXPECT_EQ(module->GetMountedCount(), 0u);
    EXPECT_TRUE(module->GetDownloaded().empty());
    EXPECT_FALSE(module->IsActive());
    EXPECT_EQ(server.RequestCount() > before, c.requested);
  }
  EXPECT_FALSE(std::filesystem::exists(mTmp / "pack.bin"));
}

// A body past the file's size is stopped where it passes it, not taken until the server closes: these
// servers send more than the file and then hold the connection open.
TEST_F(Download, ABodyPastTheSizeIsStoppedThere) {
  const std::string body(1000, 'n');
  for (const char* more : {"", ".delaywrite true"}) {
    SCOPED_TRACE(more);
    THttpTestServer holding;
    holding.answers = {{"HTTP/1.0 200 OK\r\n\r\n", body + std::string(5000, 'x')}};
    holding.keepOpen = true;
    ASSERT_TRUE(holding.Start());
    WriteFile("cache/pack.bin", "old copy");
    actions.raised.clear();
    const std::string base = "http://127.0.0.1:" + std::to_string(holding.port) + "/";
    Run("StartDownload", Config(std::string("hold") + (more[0] ? "d" : "") + ".cfg", Entry("pack.bin", 1000, Md5(body), more), base));
    // Well inside the request's 15 s time-out.
    ASSERT_TRUE(PumpUntilEnd(60));
    EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
    EXPECT_EQ(ReadFile(mTmp / "cache/pack.bin"), "old copy");
  }
}

TEST_F(Download, OnlyHttpsReachesAServer) {
  WriteFile("cache/pack.bin", "old copy");
  const std::string entry = Entry("pack.bin", 3, Md5("new"));
  CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(false);
  int n = 0;
  for (const std::string& base : {Url(), std::string("http://example.org/"), std::string("ftp://127.0.0.1/"),
                                  std::string("https:///x"), std::string("http://127.0.0.1.example.org/")}) {
    SCOPED_TRACE(base);
    actions.raised.clear();
    Run("StartDownload", Config("plain" + std::to_string(n++) + ".cfg", entry, base));
    ASSERT_TRUE(PumpUntilEnd(50));
    EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(ReadFile(mTmp / "cache/pack.bin"), "old copy");
}

// Over https the server's certificate is checked: a trusted one delivers, an unknown one refuses.
TEST_F(Download, HttpsDeliversOnlyFromATrustedServer) {
  TTlsContext tls;
  ASSERT_TRUE(tls.Make());
  THttpTestServer secure;
  secure.ctx = tls.ctx;
  const std::string body = "secure content";
  secure.answers = {{Ok(body)}};
  ASSERT_TRUE(secure.Start());
  CDownloadNewContentModule::SetPlainHttpLoopbackAllowed(false);
  const std::string base = "https://localhost:" + std::to_string(secure.port) + "/";
  WriteFile("cache/tls.bin", "old copy");

  sal::SetTlsTrustFile(nullptr);
  Run("StartDownload", Config("untrusted.cfg", Entry("tls.bin", body.size(), Md5(body)), base));
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
  EXPECT_EQ(ReadFile(mTmp / "cache/tls.bin"), "old copy");

  actions.raised.clear();
  sal::SetTlsTrustFile(tls.certFile.c_str());
  Run("StartDownload", Config("trusted.cfg", Entry("tls.bin", body.size(), Md5(body)), base));
  ASSERT_TRUE(PumpUntilEnd());
  sal::SetTlsTrustFile(nullptr);
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  EXPECT_EQ(ReadFile(mTmp / "cache/tls.bin"), body);
}

TEST_F(Download, TimeOutsFollowTheFileSizeOnTheTestClock) {
  TTestClock clock;
  frozenClock = true;
  // A server that answers nothing.
  server.answers = {{}};
  server.keepOpen = true;
  WriteFile("cache/big.bin", "old copy");
  struct TCase {
    size_t size;
    s32 timeOut;
  } cases[] = {{0, 5000}, {262144, 15000}, {262145, 60000}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size);
    actions.raised.clear();
    const std::string entry = c.size ? Entry("big.bin", c.size, Md5("x")) : "{ .file \"big.bin\" .uri \"b\" }";
    Run("StartDownload", Config("t" + std::to_string(n++) + ".cfg", entry));
    ASSERT_TRUE(module->GetRequest().IsValid());
    EXPECT_EQ(module->GetRequest().GetTimeOut(), c.timeOut);
    // Connected and asked, then silence up to just before the limit: still running.
    for (int i = 0; i < 200 && server.RequestCount() < size_t(n); ++i) {
      PumpOnce();
      Step(10);
      sal::SleepMs(2);
    }
    TTestClock::Advance(u64(c.timeOut) - 100);
    for (int i = 0; i < 5; ++i) {
      PumpOnce();
      Step(10);
    }
    EXPECT_TRUE(module->IsActive());
    TTestClock::Advance(200);
    ASSERT_TRUE(PumpUntilEnd(200));
    EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
    EXPECT_EQ(ReadFile(mTmp / "cache/big.bin"), "old copy");
  }
}

TEST_F(Download, NothingToFetchFinishesAtOnce) {
  WriteFile("cache/here.bin", "abc");
  server.answers = {{Ok("abc")}};
  const std::string config = Config("none.cfg", "{ .file \"here.bin\" .uri \"here.bin\" }");
  Run("StartDownload", config);
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  // A file without a size that is present is valid, but it is still fetched (it counts as not present).
  EXPECT_EQ(server.RequestCount(), 1u);
  actions.raised.clear();
  Run("StartDownload", Config("empty_list.cfg", ""));
  ASSERT_TRUE(PumpUntilEnd(20));
  EXPECT_EQ(actions.raised, std::vector<std::string>{"DownloadingNewContentData_Finished"});
  // A configuration that names no server verifies as nothing to do.
  WriteFile("noserver.cfg", "{ .ExtraContent [ ] }");
  actions.raised.clear();
  Run("VerifyDownload", (mTmp / "noserver.cfg"));
  EXPECT_EQ(actions.raised, std::vector<std::string>{"VERIFY_OK"});
}

TEST_F(Download, ScriptFunctionAnswers) {
  CPropTable args;
  auto run = [&](const char* trigger) {
    actions.raised.clear();
    states->GetRootGraph()->ExecuteTrigger(NS(trigger), args);
    return actions.raised;
  };
  args.Add<u32>(NS("maxValue"), 3u);
  run("ResetTries");
  args = CPropTable();
  args.Add<NS>(NS("onSuccess"), NS("Again"));
  args.Add<NS>(NS("onMaxExceded"), NS("GiveUp"));
  EXPECT_EQ(run("IncreaseTries"), std::vector<std::string>{"Again"});
  EXPECT_EQ(run("IncreaseTries"), std::vector<std::string>{"Again"});
  EXPECT_EQ(run("IncreaseTries"), std::vector<std::string>{"GiveUp"});

  CDownloadNewContentModule::SetFreeSpaceSource(&FakeFreeSpace);
  gFreeSpace = 5000;
  args = CPropTable();
  args.Add<u32>(NS("size"), 5000u);
  EXPECT_EQ(run("CheckDownloadSize"), std::vector<std::string>{"NotEnoughFreeSpace"});
  args = CPropTable();
  args.Add<u32>(NS("size"), 4999u);
  EXPECT_EQ(run("CheckDownloadSize"), std::vector<std::string>{"CheckInInternetAvailable"});
  EXPECT_EQ(run("CheckAvailableRAM"), std::vector<std::string>{"VERIFY_RAM_OK"});

  // Capability: 2 MiB besides what is still to fetch.
  args = CPropTable();
  const std::string config = Config("cap.cfg", Entry("cap.bin", 1000, Md5("c")));
  args.Add<resFileId>(NS("file"), resFileId(config.c_str()));
  gFreeSpace = 2097152 + 1000;
  EXPECT_EQ(run("CheckDownloadCapability"), std::vector<std::string>{"NotEnoughFreeSpace"});
  gFreeSpace = 2097152 + 1001;
  EXPECT_EQ(run("CheckDownloadCapability"), std::vector<std::string>{"CheckInInternetAvailable"});
  EXPECT_EQ(module->GetPendingCount(), 0u);
}

TEST_F(Download, CancellingTheLastFileKeepsWhatVerifies) {
  TTestClock clock;
  frozenClock = true;
  server.answers = {{}};
  server.keepOpen = true;
  const std::string body = "kept";
  WriteFile("cache/keep.bin", body);
  // The file there is not the one configured: the cancelled run does not verify.
  Run("StartDownload", Config("cancel.cfg", Entry("keep.bin", 4, Md5("else"))));
  Run("UserCancelDownload");
  ASSERT_TRUE(PumpUntilEnd(50));
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Error"));
  EXPECT_FALSE(module->GetRequest().IsValid());
  EXPECT_EQ(ReadFile(mTmp / "cache/keep.bin"), body);
  EXPECT_FALSE(std::filesystem::exists(mTmp / "cache/keep.bin.part"));
}

TEST_F(Download, TheModuleTakesItsScriptFunctionsWithIt) {
  Destroy();
  CPropTable args;
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("StartDownload"), args), 0);
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("UserCancelDownload"), args), 0);
  Make();
}

TEST_F(Download, LanguageCodesAreFolderNamesOnly) {
  module->SetLanguage("es");
  EXPECT_STREQ(module->GetLanguage(), "es");
  for (const char* bad : {"../x", "a/b", "es\\x", ".."}) {
    module->SetLanguage(bad);
    EXPECT_STREQ(module->GetLanguage(), "es") << bad;
  }
}

// A newer copy of a file the game ships in its bundle folder is downloaded into the caches folder;
// the shipped copy is left alone.
TEST_F(Download, ADownloadStaysInTheCachesFolder) {
  std::filesystem::create_directories(mTmp / "bundle");
  WriteFile("bundle/pack.bin", "shipped");
  setenv("QOZ_DATA_DIR", (mTmp / "bundle").c_str(), 1);
  Destroy();
  Make();
  const std::string body = "newer content";
  server.answers = {{Ok(body)}};
  Run("StartDownload", Config("bundled.cfg", Entry("pack.bin", body.size(), Md5(body))));
  ASSERT_TRUE(PumpUntilEnd());
  unsetenv("QOZ_DATA_DIR");
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  EXPECT_EQ(ReadFile(mTmp / "cache/pack.bin"), body);
  EXPECT_EQ(ReadFile(mTmp / "bundle/pack.bin"), "shipped");
}

// A file with a size and no digest verifies after a restart too: it is not fetched again at every
// start.
TEST_F(Download, ASizedFileWithoutDigestStaysRecorded) {
  const std::string body = "abc";
  server.answers = {{Ok(body)}, {Ok(body)}};
  const std::string config = Config("nodigest.cfg", "{ .file \"plain.bin\" .uri \"plain.bin\" .size 3 }");
  Run("StartDownload", config);
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  actions.raised.clear();
  Run("VerifyDownload", config);
  EXPECT_EQ(actions.raised, std::vector<std::string>{"VERIFY_OK"});
  Destroy();
  Make();
  actions.raised.clear();
  Run("VerifyDownload", config);
  EXPECT_EQ(actions.raised, std::vector<std::string>{"VERIFY_OK"});
  actions.raised.clear();
  Run("StartDownload", config);
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A capability check of a configuration that cannot be read still answers: no flow waits for ever.
TEST_F(Download, ACapabilityCheckAlwaysAnswers) {
  WriteFile("broken.cfg", "[ 1 2 ]");
  CPropTable args;
  args.Add<resFileId>(NS("file"), resFileId((mTmp / "broken.cfg").c_str()));
  actions.raised.clear();
  states->GetRootGraph()->ExecuteTrigger(NS("CheckDownloadCapability"), args);
  EXPECT_FALSE(actions.raised.empty());
}

// The longest name a configuration may give still leaves room for the temporary name.
TEST_F(Download, ALongAcceptedNameDownloads) {
  const std::string name(250, 'n');
  const std::string body = "abc";
  server.answers = {{Ok(body)}};
  Run("StartDownload", Config("long.cfg", Entry(name, body.size(), Md5(body))));
  ASSERT_TRUE(PumpUntilEnd());
  EXPECT_TRUE(actions.Has("DownloadingNewContentData_Finished"));
  EXPECT_EQ(ReadFile(std::filesystem::path(mTmp / "cache") / name), body);
}

// The module goes while its transfer is under way: nothing calls it afterwards.
TEST_F(Download, AModuleDestroyedMidTransferIsNotCalled) {
  for (int wait : {0, 1, 3, 10, 30}) {
    SCOPED_TRACE(wait);
    const std::string body(2000, 'b');
    server.answers = {{"HTTP/1.0 200 OK\r\n\r\n", body.substr(0, 1000), body.substr(1000)}};
    server.keepOpen = true;
    Run("StartDownload", Config("mid" + std::to_string(wait) + ".cfg", Entry("mid.bin", body.size(), Md5(body))));
    for (int i = 0; i < wait; ++i) {
      PumpOnce();
      Step(50);
      sal::SleepMs(2);
    }
    Destroy();
    for (int i = 0; i < 40; ++i) {
      PumpOnce();
      Step(50);
      sal::SleepMs(2);
    }
    Make();
  }
}

}  // namespace

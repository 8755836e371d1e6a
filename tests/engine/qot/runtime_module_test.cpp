// The runtime module "qot": the services its Init brings up, step by step, the order its Shutdown
// takes them down, a second start, the "-allocator" option and the file-system root.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "qot/bindings/TBindManager.h"
#include "qot/cmd/Types.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/sched/CScheduler.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "qot/tick/Tick.h"
#include "qot/strings/HashString.h"
#include "sal/platform.h"
#include "sal/sync.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using test::ScopedEnv;
using test::TempDir;

// Which services exist, one letter each: Allocators, Strings, File-system registry, Os-callback
// lock, Property holder, Bindings, Command types, Queue manager, Timer scheduler, Networking,
// type catalogue (Utility types).
std::string Services() {
  std::string s;
  if (mem::AreAllocatorsInstalled()) s += 'A';
  if (CHStrMgr::IsLive()) s += 'S';
  if (io::CFileSystem::Peek()) s += 'F';
  if (sal::GetOsCallbackMutex()) s += 'O';
  if (CPropHolder::Get()) s += 'P';
  if (GetBindManager()) s += 'B';
  if (Types::GetFn(Types::Return, dtl::TypeId<int>::Get())) s += 'C';
  if (GetQueueManager().IsValid()) s += 'Q';
  if (time::CScheduler::Exists()) s += 'T';
  if (IsNetStarted()) s += 'N';
  if (CUtilTypes::GetCurrent()) s += 'U';
  return s;
}

struct TStepSeen {
  std::string step;
  std::string services;
  bool operator==(const TStepSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TStepSeen& s) { return os << s.step << ":" << s.services; }

std::vector<TStepSeen> gSteps;
std::vector<std::string> gReport;
u32 gReportLinesAtShutdownAllocators = 0;
void* gLeftover = nullptr;

void RecordStep(const char* step) {
  gSteps.push_back({step, Services()});
  const std::string name = step;
  // A block still live at the report is shown; it goes back before the allocators do.
  if (name == "ReportLeftovers" && gLeftover) {
    gReportLinesAtShutdownAllocators = u32(gReport.size());
    mem::Free(gLeftover, nullptr);
    gLeftover = nullptr;
  }
}
void RecordReport(const char* line) { gReport.push_back(line); }

struct RuntimeModule : ::testing::Test {
  void SetUp() override {
    // The module brings these up itself: take down what the test main and earlier suites of this
    // program left.
    DestroyBindings();
    DestroyPropHolder();
    CHStrMgr::Shutdown();
    io::CFileSystem::DestroyInstance();
    mem::ShutdownAllocators();
    SetArgs({"quillbrawler"});
    GetRuntimeModule();  // registers it
    gSteps.clear();
    gReport.clear();
    SetRuntimeStepHook(&RecordStep);
  }
  void TearDown() override {
    SetRuntimeStepHook(nullptr);
    mem::SetReportSink(nullptr);
    UnloadModules("qot");
    sal::SetCommandLine(0, nullptr);
    mem::SetAllocatorSpec(nullptr);
    mem::InstallAllocators();
  }
  void SetArgs(std::vector<const char*> args) {
    mArgs = std::move(args);
    sal::SetCommandLine(int(mArgs.size()), mArgs.data());
  }
  std::vector<const char*> mArgs;
  TempDir mFolders;
  ScopedEnv mBundle{"QOZ_DATA_DIR", (mFolders / "bundle/").c_str()};
  ScopedEnv mSave{"QOZ_SAVE_DIR", (mFolders / "save/").c_str()};
  ScopedEnv mCache{"QOZ_CACHE_DIR", (mFolders / "cache/").c_str()};
  ScopedEnv mSharing{"QOZ_FILE_SHARING", nullptr};
};

const std::vector<TStepSeen> kInitSteps = {
    {"StartPlatform", ""},
    {"InitCallStacks", ""},
    {"RegisterLogger", ""},
    {"CheckLeftovers", ""},
    {"AllocatorOption", ""},
    {"InstallAllocators", "A"},
    {"CHStrMgr::Init", "AS"},
    {"InitInput", "AS"},
    {"SetFileSystemRoot", "ASF"},
    {"InitOsCallbackSync", "ASFO"},
    {"CreatePropHolder", "ASFOP"},
    {"CreateBindings", "ASFOPB"},
    {"Types::RegisterAll", "ASFOPBC"},
    {"InitTaskSystem", "ASFOPBCQT"},
    {"NetInit", "ASFOPBCQTNU"},
};

const std::vector<TStepSeen> kShutdownSteps = {
    {"NetShutdown", "ASFOPBCQT"},
    {"ShutdownTaskSystem", "ASFOPBC"},
    {"Types::UnregisterAll", "ASFOPB"},
    {"DestroyBindings", "ASFOP"},
    {"DestroyPropHolder", "ASFO"},
    {"ShutdownOsCallbackSync", "ASF"},
    {"ShutdownFileSystems", "AS"},
    {"ShutdownInput", "AS"},
    {"CHStrMgr::Shutdown", "A"},
    {"ReportLeftovers", "A"},
    {"ShutdownAllocators", ""},
    {"UnregisterLogger", ""},
    {"ShutdownCallStacks", ""},
    {"StopPlatform", ""},
};

TEST_F(RuntimeModule, InitBringsEveryServiceUpInOrder) {
  ASSERT_EQ(Services(), "");
  EXPECT_EQ(GetRuntimeModule().Init(), 0);
  EXPECT_TRUE(GetRuntimeModule().IsUp());
  EXPECT_EQ(gSteps, kInitSteps);
  EXPECT_EQ(GetRuntimeModule().Shutdown(), 0);
}

TEST_F(RuntimeModule, ShutdownRunsItsOwnListAndReportsLeftoversFirst) {
  // The guarded allocator dumps its live blocks.
  SetArgs({"quillbrawler", "-allocator", "guarded-alloc"});
  ASSERT_EQ(LoadModules("qot"), 0);
  ASSERT_TRUE(GetRuntimeModule().IsUp());
  ASSERT_STREQ(mem::GetActiveAllocator()->GetName(), "CGuardedAllocator");
  gLeftover = mem::Alloc(48, 0, nullptr);
  ASSERT_NE(gLeftover, nullptr);
  mem::SetReportSink(&RecordReport);
  gSteps.clear();

  UnloadModules("qot");
  EXPECT_EQ(gSteps, kShutdownSteps);
  EXPECT_FALSE(GetRuntimeModule().IsUp());
  EXPECT_EQ(gLeftover, nullptr);
  // The dump came while the allocators were still there to describe their blocks.
  EXPECT_GT(gReportLinesAtShutdownAllocators, 0u);
  EXPECT_EQ(GetQueueManager().IsValid(), false);
  EXPECT_EQ(CPropHolder::Get(), nullptr);
  EXPECT_EQ(GetBindManager(), nullptr);
  EXPECT_EQ(CUtilTypes::GetCurrent(), nullptr);
}

TEST_F(RuntimeModule, SecondInitAfterShutdownBringsEverythingBack) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    gSteps.clear();
    ASSERT_EQ(LoadModules("qot"), 0);
    EXPECT_TRUE(IsModuleLoaded(&GetRuntimeModule()));
    EXPECT_EQ(gSteps, kInitSteps);
    // The services work, not only exist.
    const HashStringNS name("RuntimeRound");
    EXPECT_STREQ(name.c_str(), "RuntimeRound");
    EXPECT_EQ(Tick(0), 1);
    UnloadModules("qot");
    EXPECT_EQ(Services(), "");
  }
}

TEST_F(RuntimeModule, AllocatorOptionIsTheFirstWithAValue) {
  struct TCase {
    std::vector<const char*> args;
    const char* expected;
  };
  const TCase cases[] = {
      {{"quillbrawler"}, nullptr},
      {{"quillbrawler", "-allocator"}, nullptr},  // last: the default allocators
      {{"-allocator", "guarded-alloc"}, nullptr},  // the program's own name is not an option
      {{"quillbrawler", "-ALLOCATOR", "guarded-alloc"}, "guarded-alloc"},
      {{"quillbrawler", "-allocator", "douglea-alloc", "-allocator", "guarded-alloc"}, "douglea-alloc"},
      {{"quillbrawler", "/allocator", "guarded-alloc"}, nullptr},
      {{"quillbrawler", "-x", "-allocator", "guarded-alloc"}, "guarded-alloc"},
  };
  for (const TCase& c : cases) {
    const char* found = FindAllocatorOption(int(c.args.size()), c.args.data());
    if (c.expected)
      EXPECT_STREQ(found, c.expected);
    else
      EXPECT_EQ(found, nullptr);
  }
  EXPECT_EQ(FindAllocatorOption(3, nullptr), nullptr);

  SetArgs({"quillbrawler", "-allocator"});
  ASSERT_EQ(LoadModules("qot"), 0);
  EXPECT_STREQ(mem::GetActiveAllocator()->GetName(), "CSimpleAllocator");
}

TEST_F(RuntimeModule, FilesAreRootedAtTheBundleUnlessACorePackageIsShared) {
  ASSERT_EQ(LoadModules("qot"), 0);
  EXPECT_EQ(std::string(io::CFileSystem::Instance()->GetBasePath().c_str()), mFolders / "bundle/");
  UnloadModules("qot");

  ScopedEnv sharing("QOZ_FILE_SHARING", "1");
  ASSERT_EQ(LoadModules("qot"), 0);  // sharing on, but no package there
  EXPECT_EQ(std::string(io::CFileSystem::Instance()->GetBasePath().c_str()), mFolders / "bundle/");
  UnloadModules("qot");

  std::ofstream(mFolders / "save/core.pak") << "pak";
  ASSERT_EQ(LoadModules("qot"), 0);
  EXPECT_EQ(std::string(io::CFileSystem::Instance()->GetBasePath().c_str()), mFolders / "save/");
}

}  // namespace

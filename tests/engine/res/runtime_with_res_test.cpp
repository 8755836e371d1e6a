// The runtime module and the resource module started together, as the program starts them: the
// catalogue the runtime creates is filled once "res" loads, and again after a restart.
#include <gtest/gtest.h>

#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/strings/CHStrMgr.h"
#include "res/ResModule.h"
#include "sal/platform.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

struct RuntimeWithRes : ::testing::Test {
  void SetUp() override {
    DestroyPropHolder();
    CHStrMgr::Shutdown();
    io::CFileSystem::DestroyInstance();
    mem::ShutdownAllocators();
    sal::SetCommandLine(1, kArgs);
    GetRuntimeModule();
    res::GetModule();
  }
  void TearDown() override {
    UnloadModules("res qot");
    sal::SetCommandLine(0, nullptr);
    mem::InstallAllocators();
  }
  static constexpr const char* kArgs[] = {"quillbrawler"};
};

TEST_F(RuntimeWithRes, CatalogueIsFilledWhenResLoadsAndAfterARestart) {
  u32 counts[2] = {};
  for (u32& count : counts) {
    ASSERT_EQ(LoadModules("qot"), 0);
    // Created by the runtime's networking before any fill is there.
    CUtilTypes* types = CUtilTypes::GetCurrent();
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(LoadModules("res"), 0);
    EXPECT_NE(GetResManager(), nullptr);
    EXPECT_EQ(CUtilTypes::GetCurrent(), types);
    count = types->GetCount();
    EXPECT_GT(count, 0u);
    EXPECT_FALSE(types->GetEditResToJSON().empty());
    EXPECT_FALSE(types->GetXMLToEditRes().empty());
    EXPECT_GE(types->FindType(dtl::TypeId<int>::Get()), 0);
    UnloadAllModules();
    EXPECT_EQ(CUtilTypes::GetCurrent(), nullptr);
    EXPECT_EQ(GetResManager(), nullptr);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace

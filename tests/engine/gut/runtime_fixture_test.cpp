// The runtime fixture in one process: a test that loaded graphics leaves none to the next one, which
// starts headless as it would in a process of its own. The pair runs in declaration order; alone, the
// second test sees what a fresh process gives.
#include <gtest/gtest.h>

#include "support/GutRuntime.h"
#include "gfx/api/CManager.h"

namespace qoz::test {
namespace {

class RuntimeFixture : public RuntimeTest {};

TEST_F(RuntimeFixture, ATestLoadsGraphics) {
  LoadGraphics();
  EXPECT_TRUE(qot::AreModulesLoaded("anm gal gfx"));
  EXPECT_NE(gfx::CManager::Get(), nullptr);
}

TEST_F(RuntimeFixture, TheNextStartsWithoutThem) {
  EXPECT_TRUE(qot::AreModulesLoaded("res gut"));
  EXPECT_FALSE(qot::AreModulesLoaded("gfx"));
  EXPECT_FALSE(qot::AreModulesLoaded("gal"));
  EXPECT_EQ(gfx::CManager::Get(), nullptr);
  LoadGraphics();
  EXPECT_NE(gfx::CManager::Get(), nullptr);
}

}  // namespace
}  // namespace qoz::test

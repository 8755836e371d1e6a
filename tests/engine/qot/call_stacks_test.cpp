#include <gtest/gtest.h>

#include <vector>

#include "qot/mem/CallStacks.h"

namespace {
using namespace qoz;
using namespace qoz::qot::mem;

void* F(uintptr_t v) { return reinterpret_cast<void*>(v); }

struct CallStacks : ::testing::Test {
  void SetUp() override {
    ShutdownCallStacks();
    ASSERT_TRUE(InitCallStacks());
  }
  void TearDown() override { ShutdownCallStacks(); }
};

TEST_F(CallStacks, SharedOuterFramesShareNodes) {
  void* captured[4];
  EXPECT_EQ(CaptureStack(captured, 4), 0u);
  EXPECT_EQ(InternStack(captured, 0), 0u);

  // Innermost first; both stacks share main -> run.
  void* a[] = {F(0x30), F(0x20), F(0x10)};
  void* b[] = {F(0x31), F(0x20), F(0x10)};
  const u32 ida = InternStack(a, sizeof(a));
  EXPECT_EQ(GetCallStackNodeCount(), 4u);
  const u32 idb = InternStack(b, sizeof(b));
  EXPECT_EQ(GetCallStackNodeCount(), 5u);
  EXPECT_NE(ida, idb);
  EXPECT_EQ(InternStack(a, sizeof(a)), ida);
  EXPECT_EQ(GetCallStackNodeCount(), 5u);

  void* out[8];
  ASSERT_EQ(ResolveStack(idb, out, sizeof(out), 0), 3u);
  EXPECT_EQ(out[0], F(0x31));
  EXPECT_EQ(out[1], F(0x20));
  EXPECT_EQ(out[2], F(0x10));
  EXPECT_EQ(out[3], nullptr);
  ASSERT_EQ(ResolveStack(ida, out, sizeof(out), 1), 2u);
  EXPECT_EQ(out[0], F(0x20));
  EXPECT_EQ(ResolveStack(ida, out, 2 * sizeof(void*), 0), 2u);
  EXPECT_EQ(ResolveStack(ida, out, sizeof(out), 5), 0u);
  EXPECT_EQ(ResolveStack(9999, out, sizeof(out), 0), 0u);
  EXPECT_EQ(ResolveStack(0, out, sizeof(out), 0), 0u);
}

TEST_F(CallStacks, GrowsAcrossPagesAndForgetsAtShutdown) {
  std::vector<void*> deep(700);
  for (size_t i = 0; i < deep.size(); ++i) deep[i] = F(0x1000 + i);
  const u32 id = InternStack(deep.data(), static_cast<u32>(deep.size() * sizeof(void*)));
  EXPECT_EQ(GetCallStackNodeCount(), 701u);
  std::vector<void*> out(800);
  ASSERT_EQ(ResolveStack(id, out.data(), static_cast<u32>(out.size() * sizeof(void*)), 0), 700u);
  EXPECT_EQ(out[0], deep[0]);
  EXPECT_EQ(out[699], deep[699]);
  ShutdownCallStacks();
  EXPECT_EQ(ResolveStack(id, out.data(), 16, 0), 0u);
}

}  // namespace

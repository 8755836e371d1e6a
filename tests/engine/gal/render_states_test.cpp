// Render-state blocks read into pixel modes.
#include <gtest/gtest.h>

#include <string>

#include "gal/RenderStates.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"

namespace qoz::test {
namespace {

using gal::TPixelMode;
using gal::TStencilFace;

class RenderStates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qot::CHStrMgr::Init(); }
  static void TearDownTestSuite() { qot::CHStrMgr::Shutdown(); }

  // Reads the block text over the given state; the answer and the state after.
  static int Read(const std::string& text, TPixelMode& state) {
    res::CRes doc;
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, doc)) << text;
    return gal::ReadRenderStates(resLock(&doc), state);
  }
};

TEST_F(RenderStates, AnEmptyBlockGivesTheDefaultState) {
  TPixelMode state;
  ASSERT_EQ(Read("{ }", state), 1);
  EXPECT_EQ(state, TPixelMode());
  EXPECT_EQ(state.mDepthFunc, 4u);
  EXPECT_EQ(state.mBlendMode, 4u);
  EXPECT_EQ(state.mStencilFront, (TStencilFace{0, 0, 0, 7}));
}

TEST_F(RenderStates, NamesMapToTheirCodes) {
  struct TCase {
    const char* text;
    u32 depthFunc, blend, cull;
  };
  const TCase cases[] = {
      {"{ .DepthFunc Never .BlendMode Modulate .CullFace Back }", 0, 0, 0},
      {"{ .DepthFunc less .BlendMode Additive .CullFace Front }", 1, 1, 1},
      {"{ .DepthFunc NotEqual .BlendMode Burn .CullFace None }", 3, 2, 2},
      {"{ .DepthFunc GEqual .BlendMode None }", 6, 4, 0},
      {"{ .DepthFunc \"Always\" }", 7, 4, 0},
  };
  for (const TCase& c : cases) {
    TPixelMode state;
    ASSERT_EQ(Read(c.text, state), 1) << c.text;
    EXPECT_EQ(state.mDepthFunc, c.depthFunc) << c.text;
    EXPECT_EQ(state.mBlendMode, c.blend) << c.text;
    EXPECT_EQ(state.mCullFace, c.cull) << c.text;
  }
}

TEST_F(RenderStates, AnUnknownNameFailsTheBlockAndLeavesTheState) {
  for (const char* text : {"{ .CullFace FrontAndBack }", "{ .DepthFunc Lesser }", "{ .BlendMode 3 }",
                           "{ .StencilMode { .Func Sometimes } }", "{ .StencilBack { .DepthPass Explode } }"}) {
    TPixelMode state;
    state.mDepthWrite = 0;
    state.mDepthFunc = 2;
    const TPixelMode before = state;
    EXPECT_EQ(Read(text, state), 0) << text;
    EXPECT_EQ(state, before) << text;
  }
}

TEST_F(RenderStates, StencilModeSetsBothFacesAndWinsOverTheSingleFaces) {
  TPixelMode state;
  ASSERT_EQ(Read("{ .StencilMode { .Func Equal } .StencilFront { .Func Less } .StencilEnabled true }", state), 1);
  EXPECT_EQ(state.mStencilFront, (TStencilFace{0, 0, 0, 2}));
  EXPECT_EQ(state.mStencilBack, (TStencilFace{0, 0, 0, 2}));
  EXPECT_EQ(state.mStencilEnabled, 1);

  ASSERT_EQ(Read("{ .StencilBack { .StencilFail Zero .DepthFail Decr_Wrap .DepthPass Invert .Func Greater } }",
                 state),
            1);
  EXPECT_EQ(state.mStencilBack, (TStencilFace{1, 6, 7, 5}));
  EXPECT_EQ(state.mStencilFront, (TStencilFace{0, 0, 0, 2}));
}

TEST_F(RenderStates, AFaceBlockStartsFromTheFaceDefaults) {
  TPixelMode state;
  state.mStencilFront.mFunc = 1;
  ASSERT_EQ(Read("{ .StencilFront { .DepthPass Incr_Wrap } }", state), 1);
  EXPECT_EQ(state.mStencilFront, (TStencilFace{0, 0, 4, 7}));
}

TEST_F(RenderStates, BooleansFollowTheResourceConversion) {
  struct TCase {
    const char* text;
    u8 alphaTest;
  };
  const TCase cases[] = {
      {"{ .AlphaTest true }", 1},          {"{ .AlphaTest false }", 0},       {"{ .AlphaTest \"falsehood\" }", 0},
      {"{ .AlphaTest \"yes\" }", 1},       {"{ .AlphaTest 2 }", 1},           {"{ .AlphaTest 0 }", 0},
      {"{ .AlphaTest maybe }", 0},  // an id that is neither: the state's value
  };
  for (const TCase& c : cases) {
    TPixelMode state;
    ASSERT_EQ(Read(c.text, state), 1) << c.text;
    EXPECT_EQ(state.mAlphaTest, c.alphaTest) << c.text;
  }
  TPixelMode state;
  ASSERT_EQ(Read("{ .DepthWrite false .ColorWrite 0 .Unknown 5 }", state), 1);
  EXPECT_EQ(state.mDepthWrite, 0);
  EXPECT_EQ(state.mColorWrite, 0);
  // Absent booleans keep what the state had.
  ASSERT_EQ(Read("{ }", state), 1);
  EXPECT_EQ(state.mDepthWrite, 0);
}

}  // namespace
}  // namespace qoz::test

// Post-process filters: the base size rule, the factory from descriptions, and chains read from text
// (dependency order, cycles, unknown kinds, bad links, pooled targets between nodes).
#include <string>
#include <vector>

#include "DescFixture.h"
#include "gfx/api/CManager.h"
#include "support/OffscreenFrame.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/gles20/gles20.h"
#include "gfx/api/CFilterChain.h"
#include "gfx/api/CFilterDOF.h"
#include "gfx/api/CFilterPass.h"
#include "gfx/api/CRenderer.h"
#include "qot/modules/Services.h"

namespace qoz::test {
namespace {

// A filter kind of the test: it logs its name when it renders, what it was given, and where it drew.
struct TRun {
  std::string name;
  std::vector<const gal::CTexture*> inputs;
  const gal::CTexture* drewInto;
};
std::vector<TRun> gRuns;
bool gFailRender = false;
// When set, node "a" lets go of this reference while it draws (the chain's last owner gone mid-run).
gfx::CFilter::TRef* gDropWhileRendering = nullptr;

class LogFilter : public gfx::CFilter {
 public:
  static gfx::CFilter* Create(gfx::CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
    return gfx::InitCreatedFilter(cfg::CreateObject<LogFilter>(0), name, api, params);
  }
  bool Render() override {
    TRun run{GetName().c_str(), {}, nullptr};
    for (gal::CTexture::TRef& in : mIn) {
      run.inputs.push_back(in.get());
      in.reset();
    }
    gal::CRenderTarget* target = qot::GetRenderAPI()->GetMainTarget();
    run.drewInto = target->GetStack().Top().mColor.get();
    gRuns.push_back(run);
    if (gDropWhileRendering && GetName() == HS("a")) gDropWhileRendering->reset();
    return !gFailRender || GetName() != HS("b");
  }
  bool SetInput(u32 index, const gal::CTexture::TRef& texture) override {
    if (index >= 4) return false;
    mIn[index] = texture;
    return true;
  }
  bool GetOutputSize(u32& width, u32& height, u32& format) const override {
    if (!mIn[0]) return false;
    width = mIn[0]->GetWidth();
    height = mIn[0]->GetHeight();
    format = mIn[0]->GetFormat();
    return CFilter::GetOutputSize(width, height, format);
  }
  gal::CTexture::TRef mIn[4];
};

class GfxFilters : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gRuns.clear();
    gFailRender = false;
    gDropWhileRendering = nullptr;
    gfx::CFilterFactory::Get()->Register(HS("Log"), &LogFilter::Create);
    mManager = qot::GetRenderAPI()->GetRenderManager();
    mSource = mManager->GetTarget(64, 32, 2, 1, 1, 0, 0, 0);
    ASSERT_TRUE(mSource);
  }
  void TearDown() override {
    mManager->ReleaseTarget(mSource.get());
    mSource.reset();
    gfx::CFilterFactory::Get()->Register(HS("Log"), nullptr);
    GfxTest::TearDown();
  }
  gfx::CFilter::TRef Make(const std::string& text) {
    TextDoc doc(text);
    EXPECT_TRUE(doc.ok) << text;
    return gfx::CFilterFactory::Get()->Create(gfx::CAPI::Get(), HS("chain"), doc.Root());
  }
  static std::string Order() {
    std::string s;
    for (const TRun& r : gRuns) s += r.name + " ";
    return s;
  }
  gal::CRenderManager* mManager = nullptr;
  gal::CTexture::TRef mSource;
};

TEST_F(GfxFilters, TheOutputSizeIsFixedOnlyWithBothSidesElseScaledToEvenSides) {
  struct TCase {
    const char* params;
    u32 w, h, wantW, wantH;
  };
  const TCase cases[] = {
      {"{ }", 1023, 767, 1022, 766},
      {"{ .output_scale [ 0.5 0.5 ] }", 1023, 767, 510, 382},
      {"{ .output_size [ 256 0 ] .output_scale [ 0.25 1 ] }", 1024, 768, 256, 768},
      {"{ .output_size [ 256 128.9 ] }", 1024, 768, 256, 128},
      {"{ .output_size [ 65537 3 ] }", 8, 8, 1, 3},
      {"{ .output_size [ -5 3 ] }", 8, 8, 8, 8},
      // A scale past any target side gives nothing rather than a wrapped size.
      {"{ .output_scale [ 100000.0 1 ] }", 640, 480, 0, 480},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.params);
    gfx::CFilter::TRef f = Make(std::string("{ .Type Log .Params ") + c.params + " }");
    ASSERT_TRUE(f);
    u32 bw = c.w, bh = c.h, format = 7;
    EXPECT_TRUE(f->gfx::CFilter::GetOutputSize(bw, bh, format));
    EXPECT_EQ(bw, c.wantW);
    EXPECT_EQ(bh, c.wantH);
    EXPECT_EQ(format, 7u);
  }
}

TEST_F(GfxFilters, TheFactoryNeedsARegisteredTypeAndTakesParamsWhenGiven) {
  gfx::CFilter::TRef plain = Make("{ .Type Log }");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetName(), HS("chain"));
  EXPECT_EQ(plain->GetOutputScale(), GVec2<float>(1.0f, 1.0f));
  EXPECT_EQ(plain->GetFixedWidth(), 0u);
  EXPECT_FALSE(Make("{ .Type Bloom }"));
  EXPECT_FALSE(Make("{ .Params { } }"));
  EXPECT_FALSE(Make("{ .Type \"Log\" }"));
  EXPECT_FALSE(Make("[ Log ]"));
  gfx::CFilter::TRef chain = Make("{ .Type FilterChain }");
  ASSERT_TRUE(chain);
  EXPECT_TRUE(chain->Render()) << "a chain without nodes has nothing to do";
}

const char* kNodes = ".Nodes { .a { .Type Log } .b { .Type Log } .c { .Type Log .Params { .output_scale [ 0.5 0.5 ] } } }";

TEST_F(GfxFilters, NodesRunAfterTheirSourcesIntoPooledTargetsAndTheLastIntoTheCallers) {
  // Listed so that "Nodes" order alone would run them wrongly.
  gfx::CFilter::TRef chain = Make(std::string("{ .Type FilterChain .Params { ") + kNodes +
                                  " .Links [ { .dst_node a .dst_input 0 .src_node c .src_output 0 }"
                                  " { .dst_node c .dst_input 0 .src_node b .src_output 0 }"
                                  " { .dst_node c .dst_input 1 .src_node root .src_output 1 }"
                                  " { .dst_node b .dst_input 0 .src_node root .src_output 0 } ] } }");
  ASSERT_TRUE(chain);
  gal::CTexture::TRef depth = mManager->GetTarget(64, 32, 2, 0, 0, 0, 0, 0);
  ASSERT_TRUE(chain->SetInput(0, mSource));
  ASSERT_TRUE(chain->SetInput(1, depth));
  EXPECT_FALSE(chain->SetInput(4, mSource));
  gal::CRenderTarget* target = qot::GetRenderAPI()->GetMainTarget();
  const gal::CTexture* callers = target->GetStack().Top().mColor.get();
  const u32 inUse = mManager->GetTargetsInUse().size();

  EXPECT_TRUE(chain->Render());
  ASSERT_EQ(Order(), "b c a ");
  EXPECT_EQ(gRuns[0].inputs[0], mSource.get());
  // b's output (full size) feeds c; c is scaled by half; a draws into the caller's target.
  const gal::CTexture* bOut = gRuns[1].inputs[0];
  ASSERT_TRUE(bOut);
  EXPECT_EQ(bOut->GetWidth(), 64u);
  EXPECT_EQ(gRuns[1].inputs[1], depth.get()) << "root output 1 is the chain's input 1";
  const gal::CTexture* cOut = gRuns[2].inputs[0];
  ASSERT_TRUE(cOut);
  EXPECT_EQ(cOut->GetWidth(), 32u);
  EXPECT_EQ(cOut->GetHeight(), 16u);
  EXPECT_EQ(gRuns[0].drewInto, bOut);
  EXPECT_EQ(gRuns[1].drewInto, cOut);
  EXPECT_EQ(gRuns[2].drewInto, callers);
  EXPECT_EQ(target->GetStack().Top().mColor.get(), callers);
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse) << "every node's target went back";
  mManager->ReleaseTarget(depth.get());
}

TEST_F(GfxFilters, AOneNodeChainDrawsStraightIntoTheCallersTarget) {
  gfx::CFilter::TRef chain = Make("{ .Type FilterChain .Params { .Nodes { .only { .Type Log } }"
                                  " .Links [ { .dst_node only .dst_input 0 .src_node root .src_output 0 } ] } }");
  ASSERT_TRUE(chain);
  chain->SetInput(0, mSource);
  const u32 inUse = mManager->GetTargetsInUse().size();
  EXPECT_TRUE(chain->Render());
  ASSERT_EQ(Order(), "only ");
  EXPECT_EQ(gRuns[0].drewInto, qot::GetRenderAPI()->GetMainTarget()->GetStack().Top().mColor.get());
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
}

TEST_F(GfxFilters, NodesInACycleAndThoseTheyFeedDoNotRun) {
  gfx::CFilter::TRef hold = Make("{ .Type FilterChain .Params { .Nodes { .x { .Type Log } .y { .Type Log } .fed { .Type Log } .free { .Type Log } }"
           " .Links [ { .dst_node x .dst_input 0 .src_node y .src_output 0 }"
           " { .dst_node y .dst_input 0 .src_node x .src_output 0 }"
           " { .dst_node fed .dst_input 0 .src_node y .src_output 0 }"
           " { .dst_node free .dst_input 0 .src_node root .src_output 0 } ] } }");
  auto* chain = static_cast<gfx::CFilterChain*>(hold.get());
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->GetNodeCount(), 4u);
  ASSERT_EQ(chain->GetOrder().size(), 1u);
  chain->SetInput(0, mSource);
  EXPECT_TRUE(chain->Render());
  EXPECT_EQ(Order(), "free ");
}

TEST_F(GfxFilters, UnknownKindsDropNodesAndBadLinksFailTheChain) {
  // The unknown node is dropped; the chain stands while nothing names it and its last node was made.
  gfx::CFilter::TRef hold = Make("{ .Type FilterChain .Params { .Nodes { .glow { .Type Bloom } .a { .Type Log } } } }");
  auto* dropped = static_cast<gfx::CFilterChain*>(hold.get());
  ASSERT_TRUE(dropped);
  EXPECT_EQ(dropped->GetNodeCount(), 1u);
  const char* failing[] = {
      // A link naming the dropped node.
      "{ .Type FilterChain .Params { .Nodes { .glow { .Type Bloom } .a { .Type Log } }"
      " .Links [ { .dst_node a .dst_input 0 .src_node glow .src_output 0 } ] } }",
      // The last entry makes no node.
      "{ .Type FilterChain .Params { .Nodes { .a { .Type Log } .glow { .Type Bloom } } } }",
      // A link without "src_output", and one naming no node.
      "{ .Type FilterChain .Params { .Nodes { .a { .Type Log } }"
      " .Links [ { .dst_node a .dst_input 0 .src_node root } ] } }",
      "{ .Type FilterChain .Params { .Nodes { .a { .Type Log } }"
      " .Links [ { .dst_node b .dst_input 0 .src_node root .src_output 0 } ] } }",
      "{ .Type FilterChain .Params { .Nodes [ a ] } }",
  };
  for (const char* text : failing) EXPECT_FALSE(Make(text)) << text;
}

TEST_F(GfxFilters, AFailingNodeStopsTheLaterOnesAndEveryTargetGoesBack) {
  gfx::CFilter::TRef chain = Make(std::string("{ .Type FilterChain .Params { ") + kNodes +
                                  " .Links [ { .dst_node b .dst_input 0 .src_node a .src_output 0 }"
                                  " { .dst_node c .dst_input 0 .src_node b .src_output 0 }"
                                  " { .dst_node a .dst_input 0 .src_node root .src_output 0 } ] } }");
  ASSERT_TRUE(chain);
  gFailRender = true;
  const u32 inUse = mManager->GetTargetsInUse().size();
  chain->SetInput(0, mSource);
  EXPECT_FALSE(chain->Render());
  EXPECT_EQ(Order(), "a b ");
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
  // Without input 0 the first node has no size: nothing runs.
  gRuns.clear();
  gFailRender = false;
  EXPECT_FALSE(chain->Render());
  EXPECT_EQ(Order(), "");
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
}

TEST_F(GfxFilters, AChainLetGoWhileItRunsFinishesItsRunAndGivesItsTargetsBack) {
  gfx::CFilter::TRef chain = Make(std::string("{ .Type FilterChain .Params { ") + kNodes +
                                  " .Links [ { .dst_node b .dst_input 0 .src_node a .src_output 0 }"
                                  " { .dst_node c .dst_input 0 .src_node b .src_output 0 }"
                                  " { .dst_node a .dst_input 0 .src_node root .src_output 0 } ] } }");
  ASSERT_TRUE(chain);
  const u32 inUse = mManager->GetTargetsInUse().size();
  gfx::CFilter* running = chain.get();
  running->SetInput(0, mSource);
  gDropWhileRendering = &chain;
  EXPECT_TRUE(running->Render());
  EXPECT_FALSE(chain);
  EXPECT_EQ(Order(), "a b c ");
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
}

// The single-pass filters draw a source cleared to one colour into the back buffer; the pixel read
// back is the shader's answer.
class GfxFilterPasses : public GfxFilters {
 protected:
  void SetUp() override {
    GfxFilters::SetUp();
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &mData);
    mTarget = qot::GetRenderAPI()->GetMainTarget();
    ASSERT_TRUE(mTarget->BeginFrame(0));
  }
  void TearDown() override {
    mTarget->EndFrame(nullptr);
    qot::io::CFileSystem::Instance()->Unmount(&mData);
    GfxFilters::TearDown();
  }
  void Fill(const GColor<float>& color) {
    ASSERT_TRUE(mTarget->PushState());
    mTarget->SetTargets(mSource.get(), nullptr);
    mTarget->Validate();
    mTarget->Clear(color, 1.0f, 0, 7);
    mTarget->PopState();
  }
  // A pooled target cleared to one colour; the test gives it back.
  gal::CTexture::TRef Filled(u32 width, u32 height, const GColor<float>& color) {
    gal::CTexture::TRef texture = mManager->GetTarget(width, height, 2, 1, 1, 0, 0, 0);
    if (!texture || !mTarget->PushState()) return texture;
    mTarget->SetTargets(texture.get(), nullptr);
    mTarget->Validate();
    mTarget->Clear(color, 1.0f, 0, 7);
    mTarget->PopState();
    return texture;
  }
  std::vector<int> Pixel() {
    s32 w = 0, h = 0;
    gal::gles20::GetBackBufferSize(w, h);
    u8 px[4] = {};
    EXPECT_EQ(gal::gles20::ReadPixels(w / 2, h / 2, 1, 1, px), 1);
    return {px[0], px[1], px[2]};
  }
  static void Near(const std::vector<int>& got, const std::vector<int>& want) {
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2) << "channel " << i;
  }
  qot::io::CStdFileSystem mData{qot::io::CPath::Normalize(QOZ_TEST_DATA "/../../data")};
  gal::CRenderTarget* mTarget = nullptr;
};

TEST_F(GfxFilterPasses, CopyAndLuminanceDrawTheirInput) {
  Fill(GColor<float>(0.8f, 0.4f, 0.2f, 1.0f));
  gfx::CFilter::TRef copy = Make("{ .Type Copy }");
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->Render()) << "no input";
  EXPECT_FALSE(copy->SetInput(1, mSource));
  ASSERT_TRUE(copy->SetInput(0, mSource));
  ASSERT_TRUE(copy->Render());
  Near(Pixel(), {204, 102, 51});
  EXPECT_FALSE(copy->Render()) << "the input is let go after each draw";
  gfx::CFilter::TRef luminance = Make("{ .Type Luminance }");
  ASSERT_TRUE(luminance);
  luminance->SetInput(0, mSource);
  ASSERT_TRUE(luminance->Render());
  const int l = int((0.2126f * 204 + 0.7152f * 102 + 0.0722f * 51) + 0.5f);
  Near(Pixel(), {l, l, l});
}

TEST_F(GfxFilterPasses, TheBrightPassUsesItsThresholdUntilTheGameSetsTheGlobal) {
  Fill(GColor<float>(0.9f, 0.6f, 0.3f, 1.0f));
  gfx::CFilter::TRef bright = Make("{ .Type BrightPass .Params { .threshold 0.5 } }");
  ASSERT_TRUE(bright);
  gal::CParams* globals = mManager->GetGlobalParams();
  const s32 slot = globals->Find<float>(HS("Bloom Threshold"));
  ASSERT_GE(slot, 0);
  EXPECT_FLOAT_EQ(globals->GetValue<float>(u32(slot)), 0.5f);
  bright->SetInput(0, mSource);
  ASSERT_TRUE(bright->Render());
  Near(Pixel(), {204, 51, 0});
  globals->SetValue<float>(u32(slot), 0.75f, true);
  bright->SetInput(0, mSource);
  ASSERT_TRUE(bright->Render());
  Near(Pixel(), {153, 0, 0});
  EXPECT_FLOAT_EQ(static_cast<gfx::CFilterBrightPass*>(bright.get())->GetThreshold(), 0.75f);
  // A threshold that is not a number counts as 0.
  gfx::CFilter::TRef zero = Make("{ .Type BrightPass .Params { .threshold Bright } }");
  ASSERT_TRUE(zero);
  EXPECT_FLOAT_EQ(static_cast<gfx::CFilterBrightPass*>(zero.get())->GetThreshold(), 0.0f);
}

TEST_F(GfxFilterPasses, AddNeedsTwoInputsAndWeighsTheSecondByTheBloomIntensity) {
  Fill(GColor<float>(0.2f, 0.4f, 0.1f, 1.0f));
  gal::CTexture::TRef second = Filled(64, 32, GColor<float>(0.4f, 0.2f, 0.0f, 1.0f));
  ASSERT_TRUE(second);
  gfx::CFilter::TRef add = Make("{ .Type Add .Params { .weights [ 1 0.5 0 0 ] } }");
  ASSERT_TRUE(add);
  // Inputs 2 and 3 are not given: an empty texture samples as the default one, so their weights are 0.
  EXPECT_FALSE(add->SetInput(4, mSource));
  add->SetInput(0, mSource);
  EXPECT_FALSE(add->Render()) << "input 1 is needed";
  add->SetInput(0, mSource);
  add->SetInput(1, second);
  ASSERT_TRUE(add->Render());
  Near(Pixel(), {102, 128, 26});
  gal::CParams* globals = mManager->GetGlobalParams();
  const s32 slot = globals->Find<float>(HS("Bloom Intensity"));
  ASSERT_GE(slot, 0);
  globals->SetValue<float>(u32(slot), 1.5f, true);
  add->SetInput(0, mSource);
  add->SetInput(1, second);
  ASSERT_TRUE(add->Render());
  Near(Pixel(), {204, 179, 26});
  mManager->ReleaseTarget(second.get());
}

TEST_F(GfxFilterPasses, AThresholdOrWeightPastAFloatCountsAsZero) {
  const std::string huge = "99999999999999999999999999999999999999999999.0";
  gfx::CFilter::TRef bright = Make("{ .Type BrightPass .Params { .threshold " + huge + " } }");
  ASSERT_TRUE(bright);
  EXPECT_FLOAT_EQ(static_cast<gfx::CFilterBrightPass*>(bright.get())->GetThreshold(), 0.0f);
  gfx::CFilter::TRef add = Make("{ .Type Add .Params { .weights [ 1 " + huge + " 0.25 0 ] } }");
  ASSERT_TRUE(add);
  const GVec4<float>& w = static_cast<gfx::CFilterAdd*>(add.get())->GetWeights();
  EXPECT_FLOAT_EQ(w.x, 1.0f);
  EXPECT_FLOAT_EQ(w.y, 0.0f);
  EXPECT_FLOAT_EQ(w.z, 0.25f);
  gal::CParams* globals = mManager->GetGlobalParams();
  const s32 slot = globals->Find<float>(HS("Bloom Intensity"));
  ASSERT_GE(slot, 0);
  EXPECT_FLOAT_EQ(globals->GetValue<float>(u32(slot)), 0.0f);
}

TEST_F(GfxFilterPasses, DepthOfFieldNeedsThreeMapsAndBlendsTowardsTheBlurByDepth) {
  Fill(GColor<float>(0.8f, 0.4f, 0.2f, 1.0f));
  gal::CTexture::TRef maps[3];
  const GColor<float> colours[3] = {GColor<float>(1.0f, 1.0f, 1.0f, 1.0f), GColor<float>(0.0f, 0.0f, 0.4f, 1.0f),
                                    GColor<float>(0.2f, 0.2f, 0.0f, 1.0f)};
  for (u32 i = 0; i < 3; ++i) {
    maps[i] = mManager->GetTarget(64, 32, 2, 1, 1, 0, 0, 0);
    ASSERT_TRUE(maps[i]);
    ASSERT_TRUE(mTarget->PushState());
    mTarget->SetTargets(maps[i].get(), nullptr);
    mTarget->Validate();
    mTarget->Clear(colours[i], 1.0f, 0, 7);
    mTarget->PopState();
  }
  // Depth 1 is past the far start 0.5: half way to the blur; then the bloom at weight 0.5.
  gfx::CFilter::TRef dof = Make("{ .Type DOF .Params { .threshold [ 0 0.5 0.5 0.5 ] } }");
  ASSERT_TRUE(dof);
  EXPECT_FALSE(dof->SetInput(4, mSource));
  dof->SetInput(0, mSource);
  dof->SetInput(1, maps[0]);
  EXPECT_FALSE(dof->Render()) << "the blur map is needed";
  dof->SetInput(0, mSource);
  dof->SetInput(1, maps[0]);
  dof->SetInput(2, maps[1]);
  dof->SetInput(3, maps[2]);
  ASSERT_TRUE(dof->Render());
  Near(Pixel(), {128, 77, 77});
  // Without the optional bloom the blend stands alone: the empty input samples black, not the
  // bloom the unit held from the draw before.
  dof->SetInput(0, mSource);
  dof->SetInput(1, maps[0]);
  dof->SetInput(2, maps[1]);
  ASSERT_TRUE(dof->Render());
  Near(Pixel(), {102, 51, 77});
  gfx::CFilter::TRef defaults = Make("{ .Type DOF }");
  ASSERT_TRUE(defaults);
  const GVec4<float> t = static_cast<gfx::CFilterDOF*>(defaults.get())->GetThreshold();
  EXPECT_FLOAT_EQ(t.y, 0.985f);
  EXPECT_FLOAT_EQ(t.w, 0.7f);
  for (gal::CTexture::TRef& map : maps) mManager->ReleaseTarget(map.get());
}

TEST_F(GfxFilterPasses, AMissingShaderFileMakesNoFilter) {
  qot::io::CFileSystem::Instance()->Unmount(&mData);
  EXPECT_FALSE(Make("{ .Type Copy }"));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &mData);
}

TEST_F(GfxFilterPasses, BlurGoesAcrossThroughAHalfSizeTargetThenDownIntoTheCallers) {
  gal::CTexture::TRef input = Filled(512, 256, GColor<float>(0.6f, 0.4f, 0.2f, 1.0f));
  ASSERT_TRUE(input);
  gfx::CFilter::TRef blur = Make("{ .Type Blur .Params { .output_scale [ 0.5 0.5 ] } }");
  ASSERT_TRUE(blur);
  EXPECT_FALSE(blur->Render()) << "no input";
  EXPECT_FALSE(blur->SetInput(1, input));
  ASSERT_TRUE(blur->SetInput(0, input));
  const size_t inUse = mManager->GetTargetsInUse().size();
  ASSERT_TRUE(blur->Render());
  // A plain colour stays itself (the taps' weights sum to 1).
  Near(Pixel(), {153, 102, 51});
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse) << "the temporary target went back";
  bool half = false;
  for (const auto& t : mManager->GetFreeTargets()) half = half || (t.mDesc.mWidth == 256 && t.mDesc.mHeight == 128);
  EXPECT_TRUE(half) << "across into 256 x 128";
  // The second pass goes down by the input's height (256), not the temporary target's.
  const gal::CParams* p = static_cast<gfx::CFilterPass*>(blur.get())->GetParams();
  const GVec4<float> offset = p->GetValue<GVec4<float>>(u32(p->Find<GVec4<float>>(HS("Offset"))));
  EXPECT_EQ(offset, GVec4<float>(0.0f, 1.5f / 256.0f, 0.0f, 3.5f / 256.0f));

  // An output size the device cannot make leaves no temporary target: nothing is drawn, and the
  // blur says so (a later node, or the chain's caller, must not take the picture as blurred).
  gfx::CFilter::TRef huge = Make("{ .Type Blur .Params { .output_size [ 65535 65535 ] } }");
  ASSERT_TRUE(huge);
  ASSERT_TRUE(huge->SetInput(0, input));
  EXPECT_FALSE(huge->Render());
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
  mManager->ReleaseTarget(input.get());
}

TEST_F(GfxFilterPasses, TheSeparationPulseRisesFallsTwiceThenRests) {
  gfx::CFilterRGBSeparation::TPulse pulse;
  struct TStep {
    double now;
    float k;
  } steps[] = {{100.0, 0.0f},  {100.2, 0.2f},  {100.5, 1.0f - 0.15f / 0.35f},
               {100.8, 0.0f},  // the first pulse ends; the second starts at once
               {101.0, 0.2f},  {101.8, 0.0f},  // the second ends: rest
               {105.0, 0.0f},  {111.0, 0.0f},  // ten seconds: the next pair begins
               {111.1, 0.1f}};
  for (const TStep& s : steps) EXPECT_NEAR(pulse.Step(s.now), s.k, 1e-4f) << s.now;
}

TEST_F(GfxFilterPasses, TheSeparationReadsEachGlobalByNameAndAddsTheBloom) {
  Fill(GColor<float>(0.2f, 0.4f, 0.1f, 1.0f));
  gal::CTexture::TRef bloom = Filled(64, 32, GColor<float>(0.4f, 0.2f, 0.0f, 1.0f));
  ASSERT_TRUE(bloom);
  // "Bloom Intensity" is published first (by the bloom's add) and something else after it, so the
  // separation's three values do not sit one after another in the global block.
  ASSERT_TRUE(Make("{ .Type Add }"));
  ASSERT_TRUE(Make("{ .Type BrightPass }"));
  gfx::CFilter::TRef split =
      Make("{ .Type RGBSeparation .Params { .min_offset [ 4 2 ] .max_offset [ 4 2 ] .bloom_intensity 0.25 } }");
  ASSERT_TRUE(split);
  gal::CParams* globals = mManager->GetGlobalParams();
  const s32 intensity = globals->Find<float>(HS("Bloom Intensity"));
  ASSERT_GE(intensity, 0);
  EXPECT_FLOAT_EQ(globals->GetValue<float>(u32(intensity)), 0.25f);
  EXPECT_GE(globals->Find<GVec2<float>>(HS("RGBSeparationMin")), 0);
  globals->SetValue<float>(u32(intensity), 0.5f, true);
  globals->FindAndSetValue<GVec2<float>>(HS("RGBSeparationMax"), GVec2<float>(4, 2), true);
  EXPECT_FALSE(split->SetInput(2, mSource));
  split->SetInput(1, bloom);
  EXPECT_FALSE(split->Render()) << "the scene is needed";
  split->SetInput(0, mSource);
  split->SetInput(1, bloom);
  ASSERT_TRUE(split->Render());
  // Whatever the pulse, min = max: 4 and 2 pixels of the 64 x 32 scene; the game's intensity.
  const GVec3<float> params = static_cast<gfx::CFilterRGBSeparation*>(split.get())->GetLastParams();
  EXPECT_FLOAT_EQ(params.x, 4.0f / 64.0f);
  EXPECT_FLOAT_EQ(params.y, 2.0f / 32.0f);
  EXPECT_FLOAT_EQ(params.z, 0.5f);
  // A plain scene does not move apart; the bloom adds at half.
  Near(Pixel(), {102, 128, 26});
  mManager->ReleaseTarget(bloom.get());
}

TEST_F(GfxFilterPasses, PadDrawsItsColourWhereTheTexelSizeReaches) {
  Fill(GColor<float>(0.2f, 0.4f, 0.6f, 1.0f));
  gfx::CFilter::TRef pad = Make("{ .Type Pad }");
  ASSERT_TRUE(pad);
  CPropTable* table = pad->GetProperties();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->FindValue<GColor<float>>(HS("Color0")), nullptr);
  EXPECT_EQ(*table->FindValue<GColor<float>>(HS("Color0")), GColor<float>(0, 0, 0, 0));
  ASSERT_NE(table->FindValue<GVec2<float>>(HS("TexelSize")), nullptr);
  pad->SetInput(0, mSource);
  ASSERT_TRUE(pad->Render());
  Near(Pixel(), {51, 102, 153});
  // A frame wider than half the picture covers its middle too.
  table->FindAndSetValue(HS("Color0"), GColor<float>(1, 0, 0, 1));
  table->FindAndSetValue(HS("TexelSize"), GVec2<float>(0.6f, 0.6f));
  pad->SetInput(0, mSource);
  ASSERT_TRUE(pad->Render());
  Near(Pixel(), {255, 0, 0});
}

// The game's bloom chain over a synthetic picture: a black field with a white square (bright enough
// to bloom) and a mid-grey one (below the threshold). How the golden image was made: the test ran
// once without it and wrote bloom_actual.png (build/test/tests); the probes below were checked and
// the image copied to tests/data/gfx/bloom_golden.png.
TEST_F(GfxFilterPasses, TheFastBloomChainGlowsAroundWhatIsBrightAsTheGoldenImage) {
  gal::CTexture::TRef picture = mManager->GetTarget(128, 96, 2, 1, 1, 0, 0, 0);
  ASSERT_TRUE(picture);
  ASSERT_TRUE(mTarget->PushState());
  mTarget->SetTargets(picture.get(), nullptr);
  mTarget->Validate();
  mTarget->SetViewport(gal::TViewport{0, 0, 128, 96});
  mTarget->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  mTarget->SetScissor(gal::TViewport{24, 32, 32, 32});
  mTarget->Clear(GColor<float>(1, 1, 1, 1), 1.0f, 0, 7);
  mTarget->SetScissor(gal::TViewport{80, 32, 32, 32});
  mTarget->Clear(GColor<float>(0.5f, 0.5f, 0.5f, 1), 1.0f, 0, 7);
  mTarget->PopState();

  gfx::CFilter::TRef bloom = gfx::CManager::Get()->CreateFilter(resFileId("data/postprocess/common/FastBloom.ppf"));
  ASSERT_TRUE(bloom) << "the sample chain reads and all its filters are made";
  ASSERT_TRUE(bloom->SetInput(0, picture));
  const size_t inUse = mManager->GetTargetsInUse().size();
  const s32 w = 128, h = 96;
  std::vector<u8> frame;
  bool drawn = false;
  ASSERT_TRUE(DrawOffscreen(mTarget, mManager, w, h, 0, GColor<float>(0, 0, 0, 1), [&] { drawn = bloom->Render(); },
                            frame));
  EXPECT_TRUE(drawn);
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse) << "every node's target went back";
  const auto at = [&](float u, float v) {
    const int x = int(u * float(w)), y = int(v * float(h));
    const u8* p = &frame[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // Inside the white square: white. Beside it, in the black field: a glow. Beside the grey square:
  // nothing, and the grey itself unchanged (128).
  EXPECT_EQ(at(40.0f / 128, 48.0f / 96)[0], 255);
  EXPECT_GT(at(58.0f / 128, 48.0f / 96)[0], 10) << "the glow reaches past the white square";
  EXPECT_LT(at(114.0f / 128, 48.0f / 96)[0], 3) << "no glow beside the grey one";
  EXPECT_NEAR(at(96.0f / 128, 48.0f / 96)[0], 128, 2);
  EXPECT_LT(at(4.0f / 128, 4.0f / 96)[0], 3);
  ExpectGolden(frame, w, h, std::string(QOZ_TEST_DATA) + "/gfx/bloom_golden.png", "bloom_actual.png");
  mManager->ReleaseTarget(picture.get());
}

}  // namespace
}  // namespace qoz::test

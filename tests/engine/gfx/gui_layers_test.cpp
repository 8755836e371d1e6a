// The 2D layer manager: creating and finding layers, their draw order and its moves (the empty list
// included), removal, rendering with failing and hidden objects, and empty handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CFilter.h"
#include "qot/modules/Services.h"
#include "sal/gpu_device.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "gfx/api/DebugDrawer.h"
#include "qot/debug/assert.h"

namespace qoz::test {
namespace {

std::vector<std::string> gDrawn;

// A 2D object that records its drawing and answers as told.
class TestObj : public gfx::CGuiObj {
 public:
  TestObj(const char* name, bool answer) : CGuiObj(HS(name)), mAnswer(answer) {}
  bool Render(gal::CRenderTarget* target) override {
    gDrawn.push_back(GetName().c_str());
    mTarget = target;
    if (mThenRemove) mThenRemove->RemoveObject(mVictim);
    return mAnswer;
  }
  bool mAnswer;
  gal::CRenderTarget* mTarget = nullptr;
  gfx::CGuiLayer* mThenRemove = nullptr;
  gfx::CGuiObj* mVictim = nullptr;
};

gfxGuiObj Obj(const char* name, bool answer = true) { return gfxGuiObj(cfg::CreateObject<TestObj>(0, cfg::TMemoryMonitorInfo(), name, answer)); }

int gReports = 0;
std::string gLastReport;
void CountReport(u8*, int, int, u32, const char*, int, const char* expression, const char* message) {
  ++gReports;
  gLastReport = std::string(expression ? expression : "") + "|" + (message ? message : "");
}

class GuiLayers : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGui = gfxGui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(mGui.Get()->Init(gfx::CAPI::Get()), 1);
    gDrawn.clear();
  }
  void TearDown() override {
    mGui = gfxGui();
    GfxTest::TearDown();
  }
  std::string Order() const {
    std::string out;
    for (u32 i = 0; i < mGui.GetLayerCount(); ++i) out += std::string(out.empty() ? "" : " ") + mGui.GetLayer(i).GetName().c_str();
    return out;
  }
  gfxGui mGui;
};

TEST_F(GuiLayers, LayersAreMadeOnceAndDrawnInTheirOrder) {
  gfxGuiLayer scene = mGui.CreateLayer(HS("SceneDraw"), 1);
  gfxGuiLayer sprites = mGui.CreateLayer(HS("SpriteGui"), 1);
  ASSERT_TRUE(scene && sprites);
  EXPECT_EQ(Order(), "SceneDraw SpriteGui");
  // An existing name: itself with return-existing, an empty handle without; never a second layer.
  EXPECT_EQ(mGui.CreateLayer(HS("scenedraw"), 1), scene);
  EXPECT_FALSE(mGui.CreateLayer(HS("SceneDraw"), 0));
  EXPECT_EQ(mGui.GetLayerCount(), 2u);
  // A new layer goes to the end whatever exists.
  mGui.CreateLayer(HS("DebugGui"), 0);
  EXPECT_EQ(Order(), "SceneDraw SpriteGui DebugGui");
  EXPECT_EQ(mGui.FindLayer(HS("SpriteGui")), sprites);
  EXPECT_FALSE(mGui.FindLayer(HS("Missing")));
  EXPECT_FALSE(mGui.GetLayer(3));  // the index equal to the count

  // The process's manager is the API root's.
  EXPECT_TRUE(gfx::CAPI::GetGui());
}

TEST_F(GuiLayers, OrderMoves) {
  gfxGuiLayer a = mGui.CreateLayer(HS("a"), 0), b = mGui.CreateLayer(HS("b"), 0), c = mGui.CreateLayer(HS("c"), 0);
  gfx::CGui& gui = *mGui.Get();
  const struct {
    const char* what;
    int (gfx::CGui::*move)(gfx::CGuiLayer*);
    gfxGuiLayer* layer;
    int result;
    const char* order;
  } moves[] = {
      {"up, last already", &gfx::CGui::MoveLayerUp, &c, 1, "a b c"},
      {"down, first already", &gfx::CGui::MoveLayerDown, &a, 1, "a b c"},
      {"up", &gfx::CGui::MoveLayerUp, &a, 1, "b a c"},
      {"up again", &gfx::CGui::MoveLayerUp, &a, 1, "b c a"},
      {"down", &gfx::CGui::MoveLayerDown, &a, 1, "b a c"},
      {"to top", &gfx::CGui::MoveLayerToTop, &b, 1, "a c b"},
      {"to bottom", &gfx::CGui::MoveLayerToBottom, &c, 1, "c a b"},
      {"to bottom, first already", &gfx::CGui::MoveLayerToBottom, &c, 1, "c a b"},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    EXPECT_EQ((gui.*m.move)(m.layer->Get()), m.result);
    EXPECT_EQ(Order(), m.order);
  }
  // Through the layer handles.
  EXPECT_EQ(a.MoveToTop(), 1);
  EXPECT_EQ(Order(), "c b a");
  EXPECT_EQ(b.MoveDown(), 1);
  EXPECT_EQ(Order(), "b c a");
  EXPECT_EQ(c.MoveUp(), 1);
  EXPECT_EQ(Order(), "b a c");

  // A layer of another manager is not in this list: every move answers 0 and changes nothing.
  gfxGui other(cfg::CreateObject<gfx::CGui>(0));
  ASSERT_EQ(other.Get()->Init(gfx::CAPI::Get()), 1);
  gfxGuiLayer stranger = other.CreateLayer(HS("x"), 0);
  for (auto move : {&gfx::CGui::MoveLayerUp, &gfx::CGui::MoveLayerDown, &gfx::CGui::MoveLayerToTop,
                    &gfx::CGui::MoveLayerToBottom})
    EXPECT_EQ((gui.*move)(stranger.Get()), 0);
  EXPECT_EQ(Order(), "b a c");

  // The empty list has no first or last entry to compare with.
  ASSERT_EQ(mGui.RemoveLayer(a) + mGui.RemoveLayer(b) + mGui.RemoveLayer(c), 3);
  EXPECT_EQ(mGui.GetLayerCount(), 0u);
  for (auto move : {&gfx::CGui::MoveLayerUp, &gfx::CGui::MoveLayerDown, &gfx::CGui::MoveLayerToTop,
                    &gfx::CGui::MoveLayerToBottom}) {
    EXPECT_EQ((gui.*move)(a.Get()), 0);
    EXPECT_EQ((gui.*move)(nullptr), 0);
  }
  EXPECT_EQ(mGui.GetLayerCount(), 0u);
}

TEST_F(GuiLayers, RemovedLayersAndLayersOfAGoneManagerAnswerNothing) {
  gfxGuiLayer a = mGui.CreateLayer(HS("a"), 0), b = mGui.CreateLayer(HS("b"), 0);
  EXPECT_EQ(mGui.RemoveLayer(a), 1);
  EXPECT_EQ(mGui.RemoveLayer(a), 0);
  EXPECT_EQ(Order(), "b");
  EXPECT_EQ(a.MoveToTop(), 0);
  EXPECT_EQ(a.GetName(), HS("a"));  // the handle still holds the layer
  // The manager goes first; its layers' handles must not reach it.
  mGui = gfxGui();
  EXPECT_EQ(b.MoveUp(), 0);
  EXPECT_EQ(b.MoveToBottom(), 0);
  EXPECT_EQ(b.GetRefCount(), 1);
}

TEST_F(GuiLayers, RenderingDrawsEveryVisibleObjectAndAnswersForAll) {
  gfxGuiLayer first = mGui.CreateLayer(HS("first"), 0), second = mGui.CreateLayer(HS("second"), 0);
  gfxGuiObj failing = Obj("failing", false), hidden = Obj("hidden"), after = Obj("after"), last = Obj("last");
  first.AddObject(failing);
  first.AddObject(hidden);
  first.AddObject(after);
  EXPECT_FALSE(first.AddObject(after));  // held once, where it was
  second.AddObject(last);
  hidden.SetVisible(0);
  EXPECT_EQ(first.GetObjectCount(), 3u);
  EXPECT_EQ(mGui.Render(), 0);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"failing", "after", "last"}));

  gDrawn.clear();
  first.RemoveObject(failing);
  EXPECT_EQ(mGui.Render(), 1);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"after", "last"}));

  // An object taken out by an earlier one's drawing is not drawn in that pass.
  gDrawn.clear();
  gfxGuiObj remover = Obj("remover");
  static_cast<TestObj*>(remover.Get())->mThenRemove = first.Get();
  static_cast<TestObj*>(remover.Get())->mVictim = after.Get();
  first.RemoveAllObjects();
  first.AddObject(remover);
  first.AddObject(after);
  EXPECT_EQ(mGui.Render(), 1);
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"remover", "last"}));
  static_cast<TestObj*>(remover.Get())->mThenRemove = nullptr;

  // No layers: nothing to fail.
  gfxGui empty(cfg::CreateObject<gfx::CGui>(0));
  ASSERT_EQ(empty.Get()->Init(gfx::CAPI::Get()), 1);
  EXPECT_EQ(empty.Render(), 1);
}

TEST_F(GuiLayers, EmptyHandlesAndAManagerWithoutAnAPI) {
  const gfxGui none;
  EXPECT_EQ(none.GetLayerCount(), 0u);
  EXPECT_FALSE(none.GetLayer(0));
  EXPECT_FALSE(none.FindLayer(HS("SceneDraw")));
  EXPECT_FALSE(none.CreateLayer(HS("SceneDraw"), 1));
  EXPECT_EQ(none.RemoveLayer(gfxGuiLayer()), 0);
  EXPECT_EQ(none.Render(), 0);
  EXPECT_FALSE(none.CreateSpriteBatch(HS("s")));
  const gfxGuiLayer noLayer;
  EXPECT_EQ(noLayer.MoveUp(), 0);
  EXPECT_EQ(noLayer.GetObjectCount(), 0u);
  EXPECT_FALSE(noLayer.AddObject(Obj("x")));
  gfxGuiObj().SetVisible(0);

  const auto previous = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler(&CountReport);
  gReports = 0;
  gfx::CGui* bare = cfg::CreateObject<gfx::CGui>(0);
  const int initialised = bare->Init(nullptr);
  cfg::DestroyObject(0, bare);
  const int reportsOfInit = gReports;
  const std::string report = gLastReport;
  // The debug drawer is a stand-in drawing nothing yet; the sprite batch and the scene object are
  // the real ones.
  const gfxGuiSpriteBatch batch = mGui.CreateSpriteBatch(HS("batch"));
  const gfxGuiObj drawer = mGui.CreateDebugDrawer(HS("debug"));
  const gfxGuiScene render = mGui.CreateSceneObj(HS("Render"));
  qot::dbg::SetAssertHandler(previous);
  EXPECT_EQ(initialised, 0);
  EXPECT_EQ(reportsOfInit, 1);
  EXPECT_EQ(report.substr(0, 5), "aAPI|");
  EXPECT_TRUE(batch && gfxDebugDrawer(drawer) && render);
  EXPECT_FALSE(gfxDebugDrawer(render));
  EXPECT_TRUE(drawer.Get()->Render(nullptr));
  EXPECT_FALSE(gfxGui().CreateSceneObj(HS("Render")));
}

TEST_F(GuiLayers, ObjectsMoveBetweenLayersAndKnowTheirLayer) {
  gfxGuiLayer a = mGui.CreateLayer(HS("a"), 0), b = mGui.CreateLayer(HS("b"), 0);
  gfxGuiObj object = Obj("o");
  EXPECT_TRUE(a.AddObject(object));  // a free object
  EXPECT_EQ(object.Get()->GetLayer(), a.Get());
  // Into another layer: moved, and the answer says it had one.
  EXPECT_FALSE(b.AddObject(object));
  EXPECT_EQ(a.GetObjectCount(), 0u);
  EXPECT_EQ(b.GetObjectCount(), 1u);
  EXPECT_EQ(object.Get()->GetLayer(), b.Get());
  // Removing through a layer that does not hold it changes nothing.
  EXPECT_FALSE(a.RemoveObject(object));
  EXPECT_EQ(b.GetObjectCount(), 1u);
  EXPECT_EQ(object.Get()->GetLayer(), b.Get());
  EXPECT_EQ(b.GetObject(0), object);
  EXPECT_TRUE(b.RemoveObject(object));
  EXPECT_EQ(object.Get()->GetLayer(), nullptr);
  EXPECT_EQ(object.GetRefCount(), 1);
  EXPECT_FALSE(b.AddObject(gfxGuiObj()));
}

TEST_F(GuiLayers, ObjectsLeftByTheirLayerKeepNoLinkToIt) {
  gfxGuiObj kept = Obj("kept"), cleared = Obj("cleared");
  gfxGuiLayer layer = mGui.CreateLayer(HS("a"), 0);
  layer.AddObject(kept);
  layer.AddObject(cleared);
  layer.RemoveAllObjects();
  EXPECT_EQ(layer.GetObjectCount(), 0u);
  EXPECT_EQ(kept.Get()->GetLayer(), nullptr);
  EXPECT_EQ(cleared.Get()->GetLayer(), nullptr);

  // A layer that goes while its objects live on: they come out free, and another layer takes them in
  // as such (with a link left behind this would reach the freed layer).
  layer.AddObject(kept);
  layer.SetCamera(gfxScnCam(gfx::CWorld::CreateNamedCamera(HS("c"), HS("c"))));
  EXPECT_TRUE(layer.Get()->GetCamera() && layer.Get()->GetProjCamera());
  mGui.RemoveLayer(layer);
  layer = gfxGuiLayer();
  EXPECT_EQ(kept.Get()->GetLayer(), nullptr);
  gfxGuiLayer other = mGui.CreateLayer(HS("b"), 0);
  EXPECT_TRUE(other.AddObject(kept));

  // Clear lets the cameras go as well.
  other.SetCamera(gfxScnCam(gfx::CWorld::CreateNamedCamera(HS("c"), HS("c"))));
  other.Get()->Clear();
  EXPECT_EQ(other.GetObjectCount(), 0u);
  EXPECT_EQ(kept.Get()->GetLayer(), nullptr);
  EXPECT_FALSE(other.GetCamera());
  EXPECT_EQ(other.Get()->GetProjCamera(), nullptr);
}

// A filter that records what the layer hands it.
class RecordingFilter : public gfx::CFilter {
 public:
  bool Render() override {
    ++renders;
    return false;  // the layer's answer must not depend on it
  }
  bool SetInput(u32 index, const gal::CTexture::TRef& texture) override {
    if (index < 2) inputs[index] = texture;
    return true;
  }
  int renders = 0;
  gal::CTexture::TRef inputs[2];
};

class FilteredLayers : public GuiLayers {
 protected:
  void SetUp() override {
    GuiLayers::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    mManager = api->GetRenderManager();
    for (u32 f : {6u, 7u}) mFormats[f - 6] = sal::GetDeviceRecord().mFormats[f];
    ASSERT_TRUE(mTarget->BeginFrame(0));
  }
  void TearDown() override {
    if (mTarget) mTarget->EndFrame(nullptr);
    for (u32 f : {6u, 7u}) sal::GetDeviceRecord().mFormats[f] = mFormats[f - 6];
    GuiLayers::TearDown();
  }
  static void SetDepthFormats(u32 z16, u32 z32) {
    sal::GetDeviceRecord().mFormats[6] = z16;
    sal::GetDeviceRecord().mFormats[7] = z32;
  }
  gal::CRenderTarget* mTarget = nullptr;
  gal::CRenderManager* mManager = nullptr;
  u32 mFormats[2] = {};
};

TEST_F(FilteredLayers, DrawOffscreenAndHandTheTargetsToTheFilter) {
  // Only Z16 is a full depth target here (the device's own flags are put back after the test).
  SetDepthFormats(0x1F, 0x01);
  gfxGuiLayer layer = mGui.CreateLayer(HS("bloom"), 0);
  dtl::CRefPtr<RecordingFilter> filter(cfg::CreateObject<RecordingFilter>(0));
  layer.SetFilter(filter);
  ASSERT_EQ(layer.Get()->GetFilter(), filter.get());
  gfxGuiObj drawn = Obj("drawn"), hidden = Obj("hidden");
  layer.AddObject(drawn);
  layer.AddObject(hidden);
  hidden.SetVisible(0);

  gal::TViewport viewport;
  mTarget->GetViewport(viewport);
  const u32 inUse = mManager->GetTargetsInUse().size();
  EXPECT_TRUE(layer.Get()->Render());
  EXPECT_EQ(gDrawn, std::vector<std::string>{"drawn"});
  EXPECT_EQ(static_cast<TestObj*>(drawn.Get())->mTarget, mTarget);
  EXPECT_EQ(filter->renders, 1);
  ASSERT_TRUE(filter->inputs[0] && filter->inputs[1]);
  EXPECT_EQ(filter->inputs[0]->GetFormat(), 2u);
  EXPECT_EQ(filter->inputs[0]->GetWidth(), u32(viewport.width));
  EXPECT_EQ(filter->inputs[0]->GetHeight(), u32(viewport.height));
  EXPECT_EQ(filter->inputs[1]->GetFormat(), 6u);
  // Both targets are back in the pool and the viewport is the layer's own again.
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
  gal::TViewport after;
  mTarget->GetViewport(after);
  EXPECT_EQ(after, viewport);

  // With Z32 complete as well, Z32 is taken.
  SetDepthFormats(0x1F, 0x1F);
  filter->inputs[1].reset();
  EXPECT_TRUE(layer.Get()->Render());
  ASSERT_TRUE(filter->inputs[1]);
  EXPECT_EQ(filter->inputs[1]->GetFormat(), 7u);

  // No complete depth format: the objects still draw, the filter gets no input 1.
  SetDepthFormats(0x01, 0x10);
  filter->inputs[1].reset();
  gDrawn.clear();
  static_cast<TestObj*>(drawn.Get())->mAnswer = false;
  EXPECT_FALSE(layer.Get()->Render());
  EXPECT_EQ(gDrawn, std::vector<std::string>{"drawn"});
  EXPECT_EQ(filter->renders, 3);
  EXPECT_FALSE(filter->inputs[1]);
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);

  // A null filter takes it away.
  layer.SetFilter(dtl::CRefPtr<gfx::CFilter>());
  EXPECT_EQ(layer.Get()->GetFilter(), nullptr);

  // An object whose drawing takes the filter off the layer (the layer held the only reference): the
  // pass still ends through that filter.
  SetDepthFormats(0x1F, 0x1F);
  RecordingFilter* alone = cfg::CreateObject<RecordingFilter>(0);
  layer.SetFilter(dtl::CRefPtr<gfx::CFilter>(alone));
  static gfx::CGuiLayer* sLayer = nullptr;
  sLayer = layer.Get();
  struct TDropper : TestObj {
    TDropper() : TestObj("dropper", true) {}
    bool Render(gal::CRenderTarget* t) override {
      sLayer->SetFilter(dtl::CRefPtr<gfx::CFilter>());
      return TestObj::Render(t);
    }
  };
  layer.RemoveAllObjects();
  layer.AddObject(gfxGuiObj(cfg::CreateObject<TDropper>(0)));
  EXPECT_TRUE(layer.Get()->Render());
  EXPECT_EQ(layer.Get()->GetFilter(), nullptr);
  EXPECT_EQ(mManager->GetTargetsInUse().size(), inUse);
}

TEST_F(FilteredLayers, ADeviceWithoutDepthFormatsKeepsTheLayerUnfiltered) {
  SetDepthFormats(0x0E, 0x06);  // neither bit 0x01 nor 0x10
  gfxGuiLayer layer = mGui.CreateLayer(HS("plain"), 0);
  dtl::CRefPtr<RecordingFilter> filter(cfg::CreateObject<RecordingFilter>(0));
  layer.SetFilter(filter);
  EXPECT_EQ(layer.Get()->GetFilter(), nullptr);
  layer.AddObject(Obj("drawn"));
  EXPECT_TRUE(layer.Get()->Render());
  EXPECT_EQ(filter->renders, 0);
  EXPECT_EQ(gDrawn, std::vector<std::string>{"drawn"});
}

}  // namespace
}  // namespace qoz::test

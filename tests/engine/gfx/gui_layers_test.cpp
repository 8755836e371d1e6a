// The 2D layer manager: creating and finding layers, their draw order and its moves (the empty list
// included), removal, rendering with failing and hidden objects, and empty handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GfxFixture.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "gfx/api/GuiStandIns.h"
#include "qot/debug/assert.h"

namespace qoz::test {
namespace {

std::vector<std::string> gDrawn;

// A 2D object that records its drawing and answers as told.
class TestObj : public gfx::CGuiObj {
 public:
  TestObj(const char* name, int answer) : CGuiObj(HS(name)), mAnswer(answer) {}
  int Render() override {
    gDrawn.push_back(GetName().c_str());
    if (mThenRemove) mThenRemove->RemoveObject(mVictim);
    return mAnswer;
  }
  int mAnswer;
  gfx::CGuiLayer* mThenRemove = nullptr;
  gfx::CGuiObj* mVictim = nullptr;
};

gfxGuiObj Obj(const char* name, int answer = 1) { return gfxGuiObj(cfg::CreateObject<TestObj>(0, cfg::TMemoryMonitorInfo(), name, answer)); }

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
  gfxGuiObj failing = Obj("failing", 0), hidden = Obj("hidden"), after = Obj("after"), last = Obj("last");
  first.AddObject(failing);
  first.AddObject(hidden);
  first.AddObject(after);
  first.AddObject(after);  // held once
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
  EXPECT_EQ(noLayer.AddObject(Obj("x")), 0);
  gfxGuiObj().SetVisible(0);

  const auto previous = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler(&CountReport);
  gReports = 0;
  gfx::CGui* bare = cfg::CreateObject<gfx::CGui>(0);
  const int initialised = bare->Init(nullptr);
  cfg::DestroyObject(0, bare);
  const int reportsOfInit = gReports;
  const std::string report = gLastReport;
  // The debug drawer and the scene-drawing object are stand-ins: made, each of its own kind, drawing
  // nothing yet. The sprite batch is a batch.
  const gfxGuiSpriteBatch batch = mGui.CreateSpriteBatch(HS("batch"));
  const gfxGuiObj drawer = mGui.CreateDebugDrawer(HS("debug"));
  const gfxGuiObj render = mGui.CreateSceneRenderObject(HS("Render"));
  qot::dbg::SetAssertHandler(previous);
  EXPECT_EQ(initialised, 0);
  EXPECT_EQ(reportsOfInit, 1);
  EXPECT_EQ(report.substr(0, 5), "aAPI|");
  EXPECT_TRUE(batch && gfxDebugDrawer(drawer) && gfxGuiSceneRenderer(render));
  EXPECT_FALSE(gfxDebugDrawer(render) || gfxGuiSceneRenderer(drawer));
  EXPECT_EQ(render.Get()->Render(), 1);
}

}  // namespace
}  // namespace qoz::test

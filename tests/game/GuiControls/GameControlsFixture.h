#pragma once
// The GUI over a headless graphics device (engine/gui_draw/GuiDrawFixture.h) with the game's control
// types registered in its factory, and helpers that read back the quads a canvas recorded: where each
// landed (from the batch's vertices), its colour and its texture rectangle.
#include <string>
#include <vector>

#include "Game/CSingletonRepository.h"
#include "GuiControls/GameControlTypes.h"
#include "engine/gui_draw/GuiDrawFixture.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gui/CCustomControlBase.h"
#include "gui/CLayout.h"

namespace qoz::test {

struct TQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the corners' bounds
  GColor<float> colour;
  GVec4<float> uv;
  const gal::CTexture* texture = nullptr;
};

template <s32 kWidth = 320, s32 kHeight = 200>
class GameControlsTest : public GuiOffscreenTest<kWidth, kHeight> {
 protected:
  using Base = GuiOffscreenTest<kWidth, kHeight>;
  void SetUp() override {
    Base::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    const game::TGameControlTypes types = game::GetGameControlTypes();
    for (u32 i = 0; i < types.mCount; ++i)
      if (types.mTypes[i].mCreate)
        guiAPI(this->mSystem).RegisterControlType(NS(types.mTypes[i].mName), types.mTypes[i].mCreate, types.mTypes[i].mReplace);
    this->mSystem->Update();  // starts the step clock
  }
  void TearDown() override {
    this->mSystem->Reset();
    // The cached pictures hold textures: they go before the device does.
    game::CSingletonRepository::GetInstance().DestroyAll();
    Base::TearDown();
  }

  gui::CLayout* LoadUi(const std::string& entries, const char* name = "t.ui") {
    this->Write(name, "{ .reference_width " + std::to_string(kWidth) + " .reference_height " + std::to_string(kHeight) +
                          " .layout [ " + entries + " ] }");
    return this->mSystem->LoadLayout(NS("test"), resFileId(name));
  }
  // The game control inside the named host.
  template <class T>
  T* Find(gui::CLayout* layout, const char* name) {
    auto* host = layout ? dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS(name))) : nullptr;
    return host ? dynamic_cast<T*>(host->GetCustom()) : nullptr;
  }
  static gui::CControl* Host(gui::CCustomControlBase* control) { return control ? control->GetHost() : nullptr; }
  void Frame(u32 ms) {
    DrawNow() += ms;
    this->mSystem->Update();
    this->mSystem->Render();
  }

  // Every quad recorded on the canvas and, depth first, on the canvases nested in it.
  static void Collect(gui::CCanvas* canvas, std::vector<TQuad>& out) {
    if (!canvas) return;
    gui::CCanvas* root = canvas;
    while (root->GetParent()) root = root->GetParent();
    gfx::CGuiSpriteBatchObj* batch = root->GetBatch().Get();
    for (const gui::CCanvas::TCanvasComponent& c : canvas->GetComponents()) {
      if (c.mNested) {
        Collect(c.mNested, out);
        continue;
      }
      const gfx::CGuiSprite* sprite = c.mSprite.Get();
      if (!sprite || !batch) continue;
      TQuad q;
      q.x0 = q.y0 = 1e30f;
      q.x1 = q.y1 = -1e30f;
      for (u32 i = 0; i < 4; ++i) {
        const auto* v = batch->GetVertex(u32(sprite->GetFirstVertex()) + i);
        if (!v) continue;
        q.x0 = std::min(q.x0, v->x), q.x1 = std::max(q.x1, v->x);
        q.y0 = std::min(q.y0, v->y), q.y1 = std::max(q.y1, v->y);
      }
      q.colour = sprite->GetColor();
      q.uv = sprite->GetUVRect();
      q.texture = sprite->GetTexture();
      out.push_back(q);
    }
  }
  static std::vector<TQuad> Quads(gui::CCanvas* canvas) {
    std::vector<TQuad> out;
    Collect(canvas, out);
    return out;
  }
  static std::vector<TQuad> Quads(gui::CControl* control) { return Quads(control ? control->GetCanvas() : nullptr); }
};

}  // namespace qoz::test

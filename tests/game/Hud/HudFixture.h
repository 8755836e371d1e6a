#pragma once
// The HUD over the real GUI and graphics stack (tests/engine/gui_draw's fixture: headless llvmpipe,
// a scratch folder as the file system's base, stand-alone sprites as solid 4 x 4 textures or the size
// Sizes() gives), a level channel, and two element kinds of the tests standing in for the kinds
// built later: "icon" draws its first sprite and a number, "button" is a touch control that takes
// touches inside its sprite-sized square and reports pressed / released.
#include <cctype>
#include <cstring>
#include <string>

#include "Data/CDeviceProfiles.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Hud/CHUD.h"
#include "Hud/CHUDCarpet.h"
#include "Hud/CFadeScreen.h"
#include "Hud/CHUDElement.h"
#include "Hud/CTouchButton.h"
#include "Hud/CTouchControl.h"
#include "Hud/HudMessages.h"
#include "engine/gui_draw/GuiDrawFixture.h"
#include "game/Data/DataTestRes.h"
#include "qot/mem/CreateObjects.h"
#include "support/MessageRecorder.h"

namespace qoz::test {

class TestIcon : public game::CHUDElement {
 public:
  TestIcon(const char* name, u32 id, const resLock& config, game::IHUDDrawer* drawer)
      : CHUDElement(name, id, config, drawer) {}
  void Update(u32) override {
    ++updates;
    DrawSprite(mPosition, 0, GColor<float>(1, 1, 1, 1), 0.0f);
  }
  void PostUpdate(u32) override { ++postUpdates; }
  void SetPosition(const GVec2<float>& p) override { mPosition = p; }
  const GVec2<float>& GetPosition() const override { return mPosition; }
  void DrawIndex(s32 index) { DrawSprite(mPosition, index, GColor<float>(1, 1, 1, 1), 0.0f); }
  u32 updates = 0, postUpdates = 0;
  GVec2<float> mPosition;
};

class TestButton : public game::CTouchControl {
 public:
  TestButton(const char* name, u32 id, const resLock& config, game::CChannel* hud, const resLock& params,
             game::IHUDDrawer* drawer)
      : CTouchControl(name, id, config, hud, params, drawer) {
    mSize = config.DictFind("size").AsFloat(20.0f);
  }
  void Update(u32) override {}
  void SetPosition(const GVec2<float>& p) override { mPosition = p; }
  const GVec2<float>& GetPosition() const override { return mPosition; }
  bool OnTouch(const qot::input::TInputEventTouch& e) override {
    const bool inside = float(e.mX) >= mPosition.x && float(e.mX) < mPosition.x + mSize &&
                        float(e.mY) >= mPosition.y && float(e.mY) < mPosition.y + mSize;
    if (e.mPhase == qot::input::ETouchPhase_Began && inside) {
      mHeld = true;
      Report(game::kControlPressed);
      return true;
    }
    if (e.mPhase == qot::input::ETouchPhase_Ended && mHeld) {
      mHeld = false;
      Report(inside ? game::kControlReleasedInside : game::kControlReleasedOutside);
      return true;
    }
    return false;
  }
  void GetBounds(GVec2<float>& centre, GVec2<float>& extent) const override {
    centre = GVec2<float>(mPosition.x + mSize / 2, mPosition.y + mSize / 2);
    extent = GVec2<float>(mSize / 2, mSize / 2);
  }
  void Cancel() override {
    ++cancels;
    if (mHeld) Report(game::kControlReleasedOutside);
    mHeld = false;
  }
  s32 GetControlType() const override { return kButton; }
  void Send(s32 kind, float x = 0.0f, float y = 0.0f) { Report(kind, x, y); }
  GVec2<float> mPosition;
  float mSize = 20.0f;
  bool mHeld = false;
  u32 cancels = 0;
};

inline game::CHUDElement* MakeIcon(const char* name, u32 id, const resLock& config, game::CChannel*, const resLock&,
                                   game::IHUDDrawer* drawer) {
  return cfg::CreateObject<TestIcon>(0, {}, name, id, config, drawer);
}
inline game::CHUDElement* MakeButton(const char* name, u32 id, const resLock& config, game::CChannel* hud,
                                     const resLock& params, game::IHUDDrawer* drawer) {
  return cfg::CreateObject<TestButton>(0, {}, name, id, config, hud, params, drawer);
}

// Loads the device profiles with one profile of these stats (a text dictionary's inside) and makes it
// the active one: its game parameters win over the game's own. CDeviceProfiles::Unload ends it.
inline void UseDeviceStats(const std::string& stats) {
  game::CDeviceProfiles::Get()->Unload();
  game::CDeviceProfiles::Get()->Load();
  datatest::TextRes device("{ .Rig { .stats { " + stats + " } } }");
  struct Host : game::IDeviceProfilesHost {
    void GetDeviceFacts(game::TDeviceFacts& out) override { out.mModel = "Rig"; }
  } host;
  game::SetDeviceProfilesHost(&host);
  game::CDeviceProfiles::Get()->GetData()->LoadProfile(device.root(), qot::HashStringNS());
  game::SetDeviceProfilesHost(nullptr);
}

// Frames of 480 x 320 pixels: the virtual screen has that size while a test runs.
class HudTest : public GuiOffscreenTest<480, 320> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    game::SetHUDElementCreator("icon", &MakeIcon);
    game::SetHUDElementCreator("button", &MakeButton);
    mLevel = std::make_unique<game::CChannel>("Level");
  }
  void TearDown() override {
    mHud.reset();
    mLevel.reset();
    game::SetHUDElementCreator("icon", &game::CreateHUDIcon);  // the real maker, for the suites after
    game::SetHUDElementCreator("button", &game::CreateTouchButton);
    GuiOffscreenTest::TearDown();
  }
  game::CHUD* LoadHud(const std::string& hud, const std::string& layout, const char* variant = "default") {
    Write("hud_layout.txt", layout);
    Write("hud.txt", hud);
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    EXPECT_TRUE(mHud->Load(NS(variant), resFileId("hud.txt")));
    return mHud.get();
  }
  std::vector<std::string> Names(game::EHUDDisplayMode mode) const {
    std::vector<std::string> names;
    // Names are interned without regard to case: compared here in lower case.
    for (u32 i = 0; i < mHud->GetDisplayCount(mode); ++i) {
      std::string name = mHud->GetDisplayElement(mode, i)->GetName();
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      names.push_back(name);
    }
    return names;
  }
  // A finger going down at (x, y) screen pixels, as the player input passes it on.
  static void Tap(game::CChannel& controls, s32 x, s32 y) {
    qot::input::TInputEventTouch e;
    e.mPhase = qot::input::ETouchPhase_Began;
    e.mX = x;
    e.mY = y;
    controls.SendMessage(game::TMsgMouseEvent{e});
  }
  gfx::CGuiSpriteBatchObj* Batch() {
    gfxGuiLayer layer = gfx::CAPI::GetGui().FindLayer(NS("HUD"));
    for (u32 i = 0; i < layer.GetObjectCount(); ++i)
      if (auto* b = dynamic_cast<gfx::CGuiSpriteBatchObj*>(layer.GetObject(i).Get())) return b;
    return nullptr;
  }
  // The top-left corner of the n-th sprite of the batch in screen pixels.
  GVec2<float> Corner(u32 sprite) {
    const auto* v = Batch()->GetVertex(sprite * 4);
    return GVec2<float>(v->x, v->y);
  }

  std::unique_ptr<game::CChannel> mLevel;
  std::unique_ptr<game::CHUD> mHud;
};

}  // namespace qoz::test

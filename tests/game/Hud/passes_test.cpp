// Passes over the HUD's lists while their elements change them, and a design resolution far above
// the screen's.
#include <functional>
#include <map>

#include "Hud/CCrosshair.h"
#include "Hud/CTouchStick.h"
#include "Hud/HudMessages.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

// What an element of the tests does when it is offered a touch or updated: counted, then the hook.
std::function<void(const std::string&)> gOnOffer;
std::map<std::string, int> gOffers, gUpdates;
// Names are interned without regard to case: their first spelling may be another test's.
std::string Lower(const char* name) {
  std::string s = name;
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class HookedButton : public TestButton {
 public:
  using TestButton::TestButton;
  bool OnTouch(const qot::input::TInputEventTouch&) override {
    ++gOffers[Lower(GetName())];
    if (gOnOffer) gOnOffer(Lower(GetName()));
    return false;
  }
};
class HookedIcon : public TestIcon {
 public:
  using TestIcon::TestIcon;
  void Update(u32) override {
    ++gUpdates[Lower(GetName())];
    if (gOnOffer) gOnOffer(Lower(GetName()));
  }
};
game::CHUDElement* MakeHookedButton(const char* name, u32 id, const resLock& config, game::CChannel* hud,
                                    const resLock& params, game::IHUDDrawer* drawer) {
  return cfg::CreateObject<HookedButton>(0, {}, name, id, config, hud, params, drawer);
}
game::CHUDElement* MakeHookedIcon(const char* name, u32 id, const resLock& config, game::CChannel*, const resLock&,
                                  game::IHUDDrawer* drawer) {
  return cfg::CreateObject<HookedIcon>(0, {}, name, id, config, drawer);
}

class PassesTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    game::SetHUDElementCreator("Stick", &MakeHookedButton);
    game::SetHUDElementCreator("Crosshair", &MakeHookedIcon);
    gOffers.clear();
    gUpdates.clear();
    gOnOffer = nullptr;
  }
  void TearDown() override {
    gOnOffer = nullptr;
    mHud.reset();
    game::SetHUDElementCreator("Stick", &game::CreateTouchStick);  // the real maker, for the suites after
    game::SetHUDElementCreator("Crosshair", &game::CreateCrosshair);
    HudTest::TearDown();
  }
  void Load(const char* elements, const char* layout, const char* masks) {
    Write("hud_layout.txt", std::string("{ .default { ") + layout + " } }");
    Write("hud.txt", std::string("{ .resolution [ 480 320 ] .Layout @\"hud_layout.txt\" .Layout_Masks { ") + masks +
                         " } .Elements { .default { " + elements + " } } }");
    mHud = std::make_unique<game::CHUD>(mLevel.get());
    mLevel->SendMessage(game::TMsgSetControlsChannel{&mControls});
    ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  }
  void Tap(s32 x, s32 y) { HudTest::Tap(mControls, x, y); }
  game::CChannel mControls{"Controls"};
};

// The topmost control changes the shown layout while it is offered the touch: a control hidden by
// that is not offered it any more, and none is offered it twice.
TEST_F(PassesTest, ATouchPassOffersEachControlOnceAndNoneItHid) {
  Load(".low { .type Stick } .mid { .type Stick } .top { .type Stick }", ".low [ 0 0 ] .mid [ 0 0 ] .top [ 0 0 ]",
       ".nomid { .Hide [ mid ] } .all { }");
  gOnOffer = [&](const std::string& name) {
    if (name == "top") mControls.SendMessage(game::TMsgHUDSetLayout{NS("nomid"), false});
  };
  Tap(5, 5);
  EXPECT_EQ(gOffers, (std::map<std::string, int>{{"low", 1}, {"top", 1}}));
  // Showing again what lay below is seen by the next touch.
  gOffers.clear();
  gOnOffer = [&](const std::string& name) {
    if (name == "top") mControls.SendMessage(game::TMsgHUDSetLayout{NS("all"), false});
  };
  Tap(5, 5);
  EXPECT_EQ(gOffers, (std::map<std::string, int>{{"low", 1}, {"top", 1}}));
  Tap(5, 5);
  EXPECT_EQ(gOffers, (std::map<std::string, int>{{"low", 2}, {"mid", 1}, {"top", 2}}));
}

// An element's update shows an element listed before it: the pass updates nobody twice; the element
// shown is drawn from the next frame on.
TEST_F(PassesTest, ADrawPassUpdatesEachElementOnce) {
  Load(".a { .type Crosshair } .b { .type Crosshair } .c { .type Crosshair }", ".a [ 0 0 ] .b [ 0 0 ] .c [ 0 0 ]",
       ".noa { .Hide [ a ] } .noc { .Hide [ c ] } .all { }");
  mControls.SendMessage(game::TMsgHUDSetLayout{NS("noa"), false});
  gOnOffer = [&](const std::string& name) {
    if (name == "b") mControls.SendMessage(game::TMsgHUDSetLayout{NS("all"), false});
  };
  mLevel->SendMessage(game::TMsgRenderHUD{16});
  EXPECT_EQ(gUpdates, (std::map<std::string, int>{{"b", 1}, {"c", 1}}));
  // Hiding one listed after it: it is not updated once hidden.
  gUpdates.clear();
  gOnOffer = [&](const std::string& name) {
    if (name == "b") mControls.SendMessage(game::TMsgHUDSetLayout{NS("noc"), false});
  };
  mLevel->SendMessage(game::TMsgRenderHUD{16});
  EXPECT_EQ(gUpdates, (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
}

// A design resolution far above the screen's makes design units of a touch beyond any int.
TEST_F(PassesTest, AHugeDesignResolutionKeepsTouchesInRange) {
  Write("hud_layout.txt", "{ .default { .top [ 0 0 ] } }");
  Write("hud.txt", "{ .resolution [ 4000000000 4000000000 ] .Layout @\"hud_layout.txt\" .Elements { .default { .top { .type Stick } } } }");
  mHud = std::make_unique<game::CHUD>(mLevel.get());
  mLevel->SendMessage(game::TMsgSetControlsChannel{&mControls});
  ASSERT_TRUE(mHud->Load(NS("default"), resFileId("hud.txt")));
  Tap(405, 245);
  Tap(-405, -245);
  EXPECT_EQ(gOffers["top"], 2);
}

}  // namespace
}  // namespace qoz::test

// The slider bars: where a touch puts the value (drag, tap, the maximum, the ends), the glide or the
// grab, the second slider's bottom strip, a value written through a game-data binding, the plain
// drawing, and a control without a track.
#include <cmath>

#include "GameControlsFixture.h"
#include "GuiControls/CSliderBar.h"
#include "gut/GuiServices.h"

namespace qoz::test {
namespace {

using namespace game;

class SliderTest : public GameControlsTest<> {
 protected:
  template <class T = CSliderBar>
  T* Load(const std::string& extra, const char* type = "Slider", float width = 200.0f) {
    layout = LoadUi(std::string("{ .type ") + type + " .name s .x 0 .y 0 .width " + std::to_string(width) +
                    " .height 40 " + extra + " }");
    Frame(34);
    return Find<T>(layout, "s");
  }
  static float Target(CSliderBar* s) {
    return Host(s)->GetFloatProperty(gui::CCustomControlBase::kPropertyOffset + CSliderBar::PROP_VALUE);
  }
  static float Drawn(CSliderBar* s) {
    return Host(s)->GetCurrentFloatProperty(gui::CCustomControlBase::kPropertyOffset + CSliderBar::PROP_VALUE);
  }
  gui::CLayout* layout = nullptr;
};

// Width 200, thumb 16, border 1: the track runs 180 units from x = 10 (2b + tw/2).
TEST_F(SliderTest, ATouchMapsOntoTheTrackAndTheMaximum) {
  const struct {
    const char* extra;
    s32 x;
    float value;
  } cases[] = {
      {"", 100, 0.5f},
      {"", 10, 0.0f},
      {"", 0, 0.0f},  // left of the track
      {"", 190, 1.0f},
      {"", 300, 1.0f},  // right of it
      {".maxvalue 10", 55, 2.5f},
      {".maxvalue 10", 400, 10.0f},
      {".maxvalue 0", 145, 0.75f},  // no maximum: the fraction itself
      {".maxvalue -3", 190, 1.0f},
      {".border 0 .thumbwidth 20", 100, 0.5f},  // track 180 from x = 10
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra) + " x " + std::to_string(c.x));
    CSliderBar* s = Load(c.extra);
    ASSERT_NE(s, nullptr);
    float mapped = -1.0f;
    ASSERT_TRUE(s->MapTouch(c.x, mapped));
    EXPECT_FLOAT_EQ(mapped, c.value);
    EXPECT_TRUE(s->OnTouchMove(c.x, 5, nullptr));
    EXPECT_FLOAT_EQ(Target(s), c.value);
  }
}

TEST_F(SliderTest, AFarTapGlidesAndANearOneGrabsTheThumb) {
  CSliderBar* s = Load(".value 0.5");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetTypeName(), "CSliderBar");
  // Far: the target moves at once, the thumb glides there; later moves of the touch glide too.
  EXPECT_TRUE(s->OnTouchDown(190, 20, nullptr));
  EXPECT_FALSE(s->IsGrabbed());
  EXPECT_FLOAT_EQ(Target(s), 1.0f);
  EXPECT_FLOAT_EQ(Drawn(s), 0.5f);
  s->OnTouchMove(172, 20, nullptr);
  EXPECT_FLOAT_EQ(Target(s), 0.9f);
  EXPECT_LT(Drawn(s), 0.9f);
  for (int i = 0; i < 30; ++i) Frame(34);
  EXPECT_FLOAT_EQ(Drawn(s), 0.9f);
  EXPECT_FALSE(s->OnTouchUp(172, 20, nullptr));
  // Near (within a tenth of the range): grabbed, the thumb follows the finger at once.
  EXPECT_TRUE(s->OnTouchDown(160, 20, nullptr));
  EXPECT_TRUE(s->IsGrabbed());
  s->OnTouchMove(46, 20, nullptr);
  EXPECT_FLOAT_EQ(Target(s), 0.2f);
  EXPECT_FLOAT_EQ(Drawn(s), 0.2f);
  s->OnTouchUp(46, 20, nullptr);
  EXPECT_FALSE(s->IsGrabbed());
  // With a maximum the distance is judged on the fraction: 0.9 of 10 from 8 is near.
  CSliderBar* m = Load(".maxvalue 10 .value 8");
  m->OnTouchDown(163, 20, nullptr);
  EXPECT_TRUE(m->IsGrabbed());
}

// A control exactly as wide as its thumb and borders has no track: the value stays.
TEST_F(SliderTest, AControlWithoutATrackKeepsItsValue) {
  for (const char* type : {"Slider", "Slider_v2"}) {
    SCOPED_TRACE(type);
    CSliderBar* s = Load(".value 0.3 .thumb_height 40", type, 20.0f);
    ASSERT_NE(s, nullptr);
    float mapped = 0.0f;
    EXPECT_FALSE(s->MapTouch(15, mapped));
    EXPECT_TRUE(s->OnTouchDown(15, 39, nullptr));
    s->OnTouchMove(3, 39, nullptr);
    EXPECT_FLOAT_EQ(Target(s), 0.3f);
    EXPECT_TRUE(std::isfinite(Drawn(s)));
  }
}

TEST_F(SliderTest, TheSecondSliderTakesTouchesOnlyInItsBottomStrip) {
  auto* s = Load<CSliderBar_v2>(".value 0.5 .thumb_height 10", "Slider_v2");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetTypeName(), "CSliderBar_v2");
  // Properties after "thumbfile" sit one further on.
  EXPECT_EQ(Host(s)->FindPropertyIndex(NS("thumbfileon")), gui::CCustomControlBase::kPropertyOffset + 2);
  EXPECT_EQ(Host(s)->FindPropertyIndex(NS("double_draw")), gui::CCustomControlBase::kPropertyOffset + 23);
  EXPECT_FALSE(s->OnTouchDown(190, 29, nullptr));  // above the strip (40 - 10)
  EXPECT_FALSE(s->IsActive());
  EXPECT_FALSE(s->OnTouchMove(190, 35, nullptr));  // not active
  EXPECT_FLOAT_EQ(Target(s), 0.5f);
  // In the strip: the start maps nothing (it asks at the top), so the thumb is grabbed where it is.
  EXPECT_TRUE(s->OnTouchDown(190, 35, nullptr));
  EXPECT_TRUE(s->IsActive());
  EXPECT_TRUE(s->IsGrabbed());
  EXPECT_FLOAT_EQ(Target(s), 0.5f);
  // The first move puts it under the finger at once; above the strip it keeps following.
  EXPECT_TRUE(s->OnTouchMove(190, 36, nullptr));
  EXPECT_FLOAT_EQ(Drawn(s), 1.0f);
  EXPECT_TRUE(s->OnTouchMove(46, 2, nullptr));
  EXPECT_FLOAT_EQ(Drawn(s), 0.2f);
  s->OnTouchUp(46, 2, nullptr);
  EXPECT_FALSE(s->IsActive());
  // A strip of no height takes no touch at all; one as high as the control takes every one.
  EXPECT_FALSE(Load<CSliderBar_v2>(".thumb_height 0", "Slider_v2")->OnTouchDown(100, 39, nullptr));
  auto* whole = Load<CSliderBar_v2>(".value 0 .thumb_height 40", "Slider_v2");
  EXPECT_TRUE(whole->OnTouchDown(100, 0, nullptr));
  EXPECT_FLOAT_EQ(Target(whole), 0.5f);
}

TEST_F(SliderTest, TheValueIsWrittenThroughItsBindingAndReadBackFromIt) {
  gui::CKeyValueProvider volume(NS("SoundSettings"), false);
  volume.SetFloat(NS("volume"), 4.0f);
  mSystem->GetGameDataManager()->RegisterProvider(&volume);
  CSliderBar* s = Load(".maxvalue 10 .datasources { .value [ SoundSettings volume ] }");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(Target(s), 4.0f);
  s->OnTouchDown(145, 20, nullptr);
  EXPECT_FLOAT_EQ(volume.GetFloat(NS("volume")), 7.5f);
  s->OnTouchUp(145, 20, nullptr);
  // The game moves it: the thumb shows the game's value.
  volume.SetFloat(NS("volume"), 2.0f);
  EXPECT_FLOAT_EQ(Target(s), 2.0f);
  mSystem->GetGameDataManager()->UnregisterProvider(&volume);
}

// Without pictures: the bar line in the border colour and the framed thumb; with no border only the
// thumb's fill, (thumbX, 0, tw, H).
TEST_F(SliderTest, WithoutPicturesTheBarAndThumbArePlainRectangles) {
  CSliderBar* s = Load(".value 0.5 .bordercolor [ 255 0 0 255 ] .thumbcolor [ 0 255 0 255 ] .border 2");
  ASSERT_NE(s, nullptr);
  Frame(34);
  std::vector<TQuad> quads = Quads(Host(s));
  ASSERT_EQ(quads.size(), 6u);  // bar, four frame pieces, fill
  // thumbX = 4 + (200 - 16 - 8) x 0.5 = 92; the bar at y0 = 20 - 1.
  EXPECT_FLOAT_EQ(quads[0].y0, 19.0f);
  EXPECT_FLOAT_EQ(quads[0].y1 - quads[0].y0, 2.0f);
  EXPECT_FLOAT_EQ(quads[1].x0, 92.0f);
  EXPECT_FLOAT_EQ(quads[5].x0, 94.0f);
  EXPECT_FLOAT_EQ(quads[5].y0, 6.0f);

  CSliderBar* bare = Load(".value 0.25 .border 0");
  Frame(34);
  quads = Quads(Host(bare));
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].x0, 46.0f);  // 184 / 4
  EXPECT_FLOAT_EQ(quads[0].y0, 0.0f);
  EXPECT_FLOAT_EQ(quads[0].y1, 40.0f);
}

}  // namespace
}  // namespace qoz::test

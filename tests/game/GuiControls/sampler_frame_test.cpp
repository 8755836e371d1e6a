// The sample layout with one of each of the game's controls (data/gui/ui/controls_sampler.ui), with its
// real pictures (data/gui/pictures) and fonts, drawn headless and compared with
// tests/data/gui/golden_game_controls.png.
//
// How the golden image was made: this test was run once without it; it wrote the frame it drew as
// golden_game_controls_actual.png in its working directory, the image was looked at and checked against
// the probes below, and copied to tests/data/gui/golden_game_controls.png. Whenever the frame differs
// from the golden image beyond the tolerance, the test writes the frame it drew to the same place.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "GameControlsFixture.h"
#include "GuiControls/CToggleButton.h"
#include "gui/CFont.h"
#include "gui/widgets/IInformationProvider.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(QOZ_TEST_DATA) + "/../../" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The icons' clock stands at 0: the spinner is drawn unturned and the pulse shows its first frame.
void StoppedClock(s64& seconds, s64& microseconds) { seconds = microseconds = 0; }

// The shelf the program's states load from data/qzb/sampler_providers.txt.
class Shelf : public gui::IInformationProvider {
 public:
  s32 GetCount() override { return 5; }
  void SetCurrentItem(s32 index) override { mCurrent = index >= 0 && index < 5 ? index : 0; }
  float GetValue(const TKey& key) override { return key == TKey("price") ? kPrices[mCurrent] : 0.0f; }
  const char* GetText(const TKey& key) override {
    if (key == TKey("name")) return kNames[mCurrent];
    if (key == TKey("kind")) return kPrices[mCurrent] > 400.0f ? "rare" : "common";
    return key.c_str();
  }

 private:
  static constexpr const char* kNames[5] = {"Quill", "Ink pot", "Blotter", "Nib set", "Scroll"};
  static constexpr float kPrices[5] = {120, 450, 80, 900, 60};
  s32 mCurrent = 0;
};

class SamplerFrame : public GameControlsTest<480, 320> {
 protected:
  void TearDown() override {
    GameControlsTest::TearDown();
    gui::IInformationProvider::Unregister(&shelf);
    gui::IInformationProvider::ReleaseRegistryIfEmpty();
    mSystem->GetFontManager()->Clear();
    sal::SetClockSource(nullptr);
  }
  Shelf shelf;
};

TEST_F(SamplerFrame, OneOfEachControlDrawsAsTheGoldenImageShows) {
  sal::SetClockSource(&StoppedClock);
  const std::filesystem::path pictures = std::filesystem::path(QOZ_TEST_DATA) / "../../data/gui/pictures";
  std::filesystem::create_directories(*sTmp / "data/gui/pictures");
  std::filesystem::create_directories(*sTmp / "data/fonts");
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
    const std::string name = entry.path().stem().string();
    Write("data/gui/pictures/" + name + ".bin", ReadSource("data/gui/pictures/" + name + ".txt"));
  }
  for (const char* font : {"qva12", "qva24"})
    Write(std::string("data/fonts/") + font + ".font", ReadSource(std::string("data/fonts/") + font + ".font"));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("data/fonts/qva12.font")));
  ASSERT_TRUE(mSystem->GetFontManager()->SetFont(3, resFileId("data/fonts/qva24.font")));
  mAssets->SetLoader(nullptr);  // the pictures' own texture files
  Write("sampler.ui", ReadSource("data/gui/ui/controls_sampler.ui"));
  gui::IInformationProvider::Register(NS("SamplerShelf"), &shelf);
  gui::CLayout* layout = mSystem->LoadLayout(NS("sampler"), resFileId("sampler.ui"));
  ASSERT_NE(layout, nullptr);
  for (const char* name : {"back", "raised", "sunken", "gradient", "glowing", "switch_on", "switch_off", "switch_v2",
                           "bordered", "pulse", "spinner", "timeline", "shelf"})
    EXPECT_NE(dynamic_cast<gui::CCustomControlHost*>(layout->FindControl(NS(name))), nullptr) << name;
  // Ten GUI steps: the switch that is off has slid to its off end.
  for (int i = 0; i < 10; ++i) Frame(34);
  auto* off = Find<game::CToggleButton>(layout, "switch_off");
  ASSERT_NE(off, nullptr);
  EXPECT_FLOAT_EQ(off->GetPosition(), 1.0f);

  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // Probes: the raised box's fill and its light top edge, the gradient's white border, the switch
  // that is on (green field) and the one that is off (grey field), the second switch's green face.
  const TRGB fill = At(frame, 70, 75);
  EXPECT_NEAR(fill.r, 40, 8);
  EXPECT_NEAR(fill.b, 110, 8);
  EXPECT_NEAR(At(frame, 70, 51).r, 140, 8);
  EXPECT_GT(At(frame, 261, 75).g, 240);
  EXPECT_NEAR(At(frame, 24, 146).g, 190, 8);
  EXPECT_NEAR(At(frame, 230, 146).r, 110, 8);
  EXPECT_NEAR(At(frame, 308, 146).g, 190, 8);
  // The shelf: its first item on a blue face, the second (rare) on purple, three items in view.
  EXPECT_NEAR(At(frame, 466, 130).b, 112, 8);
  EXPECT_NEAR(At(frame, 466, 158).r, 120, 8);
  EXPECT_NEAR(At(frame, 466, 158).b, 150, 8);
  ExpectGolden(frame, 480, 320, std::string(QOZ_TEST_DATA) + "/gui/golden_game_controls.png",
               "golden_game_controls_actual.png");
}

}  // namespace
}  // namespace qoz::test

// Render presets: the "Config" dictionary's keys and failures, the preset as a value, the handle's
// shadow switches against the device's format capabilities, and switching the current preset.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DescFixture.h"
#include "GfxFixture.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/RenderHandles.h"
#include "gfx/api/RenderPresetConfig.h"

namespace qoz::test {
namespace {

class GfxPresets : public GfxTest {
 protected:
  void TearDown() override {
    gfx::SetPixelFormatCapsSource(nullptr);
    GfxTest::TearDown();
  }
  static gfx::TRenderPresetParams Defaults() { return gfx::CAPI::GetPreset(HS("Default")).Get()->mParams; }
};

TEST_F(GfxPresets, TheConfigSetsWhatItNamesAndStopsAtAnUnknownValue) {
  const gfx::TRenderPresetParams defaults = Defaults();
  EXPECT_EQ(defaults.mBlendSorter, 1u);
  EXPECT_EQ(defaults.mReflectionEnabled, 1u);
  EXPECT_EQ(defaults.mReflectionClearColor, GColor<float>(0.5f, 0.5f, 0.5f, 0.0f));
  EXPECT_EQ(defaults.mShadowTechnique, 0u);

  struct TCase {
    const char* config;
    bool ok;
    u32 sorter, shadows;
    u8 reflection;
    float scale;
    GColor<float> clear;
  };
  const GColor<float> grey(0.5f, 0.5f, 0.5f, 0.0f);
  const TCase cases[] = {
      {"{ }", true, 1, 0, 1, 1.0f, grey},
      {"{ .BlendSorter SortByLayer }", true, 3, 0, 1, 1.0f, grey},
      {"{ .blendsorter None .Lighting { .Mode 1 } }", true, 0, 0, 1, 1.0f, grey},
      // A sorter given as a string or a number, or an unknown one: nothing at all is stored.
      {"{ .BlendSorter \"SortByZ\" .Reflection { .Scale 2 } }", false, 1, 0, 1, 1.0f, grey},
      {"{ .BlendSorter 3 .Shadows { .Type Plannar } }", false, 1, 0, 1, 1.0f, grey},
      {"{ .BlendSorter Sideways }", false, 1, 0, 1, 1.0f, grey},
      {"{ .Reflection { .Enabled false .Scale 0.5 .ClearColor [ 0.1 0.2 0.3 ] } }", true, 1, 0, 0, 0.5f,
       GColor<float>(0.1f, 0.2f, 0.3f, 0.0f)},
      {"{ .Reflection { .ClearColor [ 0.1 0.2 0.3 0.4 ] } .Shadows { .Type ShadowMap } }", true, 1, 1, 1, 1.0f,
       GColor<float>(0.1f, 0.2f, 0.3f, 0.4f)},
      {"{ .Shadows { .Type Plannar } }", true, 1, 2, 1, 1.0f, grey},
      // Shadows without a type fail, but the reflection of the same dictionary is applied.
      {"{ .BlendSorter SortByLayer .Reflection { .Scale 0.25 } .Shadows { } }", false, 3, 0, 1, 0.25f, grey},
      {"{ .Shadows { .Type Soft } }", false, 1, 0, 1, 1.0f, grey},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.config);
    TextDoc doc(c.config);
    ASSERT_TRUE(doc.ok);
    gfx::TRenderPresetParams settings = defaults;
    EXPECT_EQ(gfx::LoadRenderPresetConfig(doc.Root(), settings), c.ok);
    EXPECT_EQ(settings.mBlendSorter, c.sorter);
    EXPECT_EQ(settings.mShadowTechnique, c.shadows);
    EXPECT_EQ(settings.mReflectionEnabled, c.reflection);
    EXPECT_EQ(settings.mReflectionScale, c.scale);
    EXPECT_EQ(settings.mReflectionClearColor, c.clear);
    // "Lighting" is ignored: no key sets the lighting mode.
    EXPECT_EQ(settings.mLightingMode, defaults.mLightingMode);
  }
}

TEST_F(GfxPresets, APresetCopiesAsAValueAndTheHandleSwitchesShadows) {
  gfx::TRenderPresetParams settings = Defaults();
  settings.mShadowMapSize = 512;
  settings.mDefaultSH[4] = 0.5f;
  const gfx::CRenderPreset original(HS("Default"), settings);
  gfx::CRenderPreset copy(original);
  gfx::CRenderPreset assigned;
  assigned = original;
  for (const gfx::CRenderPreset* p : {&copy, &assigned}) {
    EXPECT_EQ(p->mName, HS("Default"));
    EXPECT_EQ(p->mName.GetText(), original.mName.GetText()) << "the same interned text";
    EXPECT_EQ(std::memcmp(&p->mParams.mShadowMapSize, &settings.mShadowMapSize, sizeof(u32)), 0);
    EXPECT_EQ(p->mParams.mDefaultSH[4], 0.5f);
  }

  gfx::CAPI::AddPreset(HS("Level"), original);
  gfxRenderPreset preset = gfx::CAPI::GetPreset(HS("Level"));
  ASSERT_FALSE(preset.IsEmpty());
  // Without a source of its own the device record answers (the shadow suite covers it); with a
  // source, that source decides.
  EXPECT_TRUE(preset.SetShadowTechnique(2));
  EXPECT_EQ(preset.GetShadowMode(), 2u);

  // Z32 (7) with neither 0x01 nor 0x10: refused, technique 0.
  static u32 sCaps[32];
  for (u32& c : sCaps) c = 0;
  gfx::SetPixelFormatCapsSource([](u32 format) { return format < 32 ? sCaps[format] : 0u; });
  preset.Get()->mParams.mShadowDepthFormat = 7;
  preset.Get()->mParams.mShadowColorFormat = 0;
  sCaps[7] = 0x08;
  EXPECT_FALSE(preset.SetShadowTechnique(1));
  EXPECT_EQ(preset.GetShadowMode(), 0u);
  sCaps[7] = 0x10;
  EXPECT_TRUE(preset.SetShadowTechnique(1)) << "colour format 0: only the depth format is checked";
  EXPECT_EQ(preset.GetShadowMode(), 1u);
  preset.Get()->mParams.mShadowColorFormat = 2;
  sCaps[2] = 0x10;
  EXPECT_FALSE(preset.SetShadowTechnique(1)) << "a colour format needs 0x01 or 0x08";
  sCaps[2] = 0x01;
  EXPECT_TRUE(preset.SetShadowTechnique(1));

  // The level presentation's fallback and its end.
  EXPECT_TRUE(preset.SetPlanarShadows(0.06f, -1, 1, -1));
  EXPECT_EQ(preset.GetShadowMode(), 2u);
  EXPECT_FLOAT_EQ(preset.Get()->mParams.mPlanarShadowHeight, 0.06f);
  EXPECT_EQ(preset.Get()->mParams.mPlanarShadowValues[2], -1.0f);
  EXPECT_TRUE(preset.SetShadowTechnique(0));
  EXPECT_FALSE(gfxRenderPreset().SetPlanarShadows(1, 0, 0, 0));
  EXPECT_FALSE(gfxRenderPreset().SetShadowTechnique(2));
}

TEST_F(GfxPresets, SwitchingTheCurrentPresetSwitchesTheRenderer) {
  const HS before = gfx::CAPI::GetCurrentPresetName();
  EXPECT_TRUE(gfxRenderer::Find(HS("Scaled")));
  EXPECT_FALSE(gfxRenderer::Find(HS("Nowhere")));
  for (const char* name : {"Default", "Scaled", "Deferred"}) {
    gfx::CAPI::SetCurrentPresetName(HS(name));
    EXPECT_EQ(gfx::GetCurrentRenderer(), gfxRenderer::Find(HS(name))) << name;
  }
  gfx::CAPI::SetCurrentPresetName(HS("Debug"));
  EXPECT_EQ(gfx::GetCurrentRenderer(), gfxRenderer::Find(HS("Default")));
  gfx::CAPI::SetCurrentPresetName(HS("Unknown"));
  EXPECT_FALSE(gfx::GetCurrentRenderer());
  gfx::CAPI::SetCurrentPresetName(before);
}

}  // namespace
}  // namespace qoz::test

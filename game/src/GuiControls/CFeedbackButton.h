#pragma once
// Layout type "FeedbackButton", the game's general push button. A touch lights it at once; the light
// rises over 600 ms (flashing "blinkcount" times on the way when asked), and only once it is full and
// the finger is up does the button send its action ("action", or its untranslated "text" key). A
// release more than kReleaseMargin pixels outside the button cancels. Drawn as a bordered rectangle,
// or with two images (lit and unlit) when both load, with a translated label and an optional extra
// image beside it. With "highlightif" set it is one option of a group: lit while "option" holds its
// value, and a press writes its value there.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "gui/CText.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CFeedbackButton final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_TEXT = 0,
    PROP_FONT,
    PROP_COLOR,
    PROP_COLOR2,
    PROP_BGCOLOR1,
    PROP_BGCOLOR2,
    PROP_BORDERCOLOR1,
    PROP_BORDERCOLOR2,
    PROP_BLINK,
    PROP_BORDER,
    PROP_BLINKCOUNT,
    PROP_HIGHLIGHTIF,
    PROP_OPTION,
    PROP_ALIGN,
    PROP_FILE_ON,
    PROP_FILE_OFF,
    PROP_PRESSEDOFFSET,
    PROP_TEXTCOLOR,
    PROP_TEXTOFFSET,
    PROP_AUTOOFF,
    PROP_EFFECT,
    PROP_ACTION,
    PROP_INTERACTIVE,
    PROP_TEXTOFFSETX,
    PROP_USE_SIZE,
    PROP_AUX_IMAGE,
    PROP_AUX_OFFSET_X,
    PROP_AUX_OFFSET_Y,
    PROP_AUX_IMAGE_ALIGN,
    PROP_SUBRECT_WIDTH,
    PROP_SUBRECT_HEIGHT,
    PROP_SUBRECT_X,
    PROP_SUBRECT_Y,
    PROP_COUNT,
  };
  static constexpr s32 kBlinkMs = 600;
  static constexpr s32 kReleaseMargin = 20;
  // The confirm key a focused button takes as a press.
  static constexpr s32 kConfirmKey = 16;
  // The right-edge strip of the image drawing: an image this wide at its own size shows its end
  // there.
  static constexpr float kImageWidth = 419.0f;

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void OnPropertiesRegistered() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  // The confirm key of a focused button presses and releases it like a finger.
  bool OnKeyDown(s32 code) override;
  bool OnKeyUp(s32 code) override;
  const char* GetTypeName() const override { return "CFeedbackButton"; }

  bool IsButtonPressed() const { return mPressed; }
  bool IsClickPending() const { return mClickPending; }
  // The light level of the last draw (0 dark, 1 fully lit).
  float GetLightLevel() const { return mLightLevel; }
  bool IsLit() const;
  const gfxGuiSpriteDesc& GetLabelSprite() const { return mLabel; }
  float GetLabelX() const { return mLabelX; }
  float GetLabelY() const { return mLabelY; }

 private:
  void Rebuild();
  bool AnyLabelPropertyChanged() const;
  void LightOff();

  gfxGuiSpriteDesc mLabel;
  u32 mLabelWidth = 0;
  u32 mLabelHeight = 0;
  bool mRefresh = true;
  bool mPressed = false;
  bool mClickPending = false;
  u32 mTranslationStamp = 0;
  dtl::string mLabelKey;
  gfxGuiSpriteDesc mLitImage;
  gfxGuiSpriteDesc mUnlitImage;
  gfxGuiSpriteDesc mExtraImage;
  guiTextGen mText;
  // Float properties the label and images are built from, as of the last rebuild.
  float mBuiltFloats[5] = {};
  float mLightLevel = 0.0f;
  float mLabelX = 0.0f;
  float mLabelY = 0.0f;
};

}  // namespace qoz::game

#pragma once
// Layout type "LabelWithBorder": one translated text line framed by the four corners of a border
// picture (a nine-slice frame drawn corners only). The text is built once, at the first draw: a later
// change of "text" does not show.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "gui/CText.h"

namespace qoz::game {

class CLabelWithBorder final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_TEXT = 0,
    PROP_FONT,
    PROP_EFFECT,
    PROP_COLOR,
    PROP_ALIGN,
    PROP_VALIGN,
    PROP_PICTURE,
    PROP_PICTURE_COLOR,
    PROP_PICTURE_MARGIN_X,
    PROP_PICTURE_MARGIN_Y,
  };
  // The measuring pass lays the text out in a box as wide as the control and this high; the kept
  // text is generated this much wider than it measured.
  static constexpr s32 kBoxHeight = 256;
  static constexpr s32 kWidthSlack = 6;

  static gui::CCustomControlBase* Create();

  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  const char* GetTypeName() const override { return "CLabelWithBorder"; }

  s32 GetTextWidth() const { return mTextWidth; }
  s32 GetTextHeight() const { return mTextHeight; }
  bool IsBuilt() const { return !mBuild; }
  const gfxGuiSpriteDesc& GetBorderSprite() const { return mBorder; }

 private:
  void Build();

  guiTextGen mText;
  gfxGuiSpriteDesc mTextSprite;
  s32 mTextWidth = 0;
  s32 mTextHeight = 0;
  gfxGuiSpriteDesc mBorder;
  bool mBuild = true;
};

}  // namespace qoz::game

#pragma once
// Layout type "MultiButton": a row of labelled buttons of which one is selected, like a segmented
// switch. The buttons are the layout entry's "options" (texts) followed by one per item of the
// information provider named in "provider" (its "name" field). Touching a button selects it: its index
// goes to "selectedoption" (normally bound to game data) and to the provider's highlight, and, with
// "launch_action", its name goes out as a GUI action. With "action_on_enter" the first update after a
// load sends the selected button's name.
//
// "align" "right" packs the row against the right edge; "left" and every other value lay it out from
// the left.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "GuiControls/InformationDisplaySync.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

class CMultiButton final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_FONT = 0,
    PROP_BGIMAGE_ON,
    PROP_BGIMAGE_OFF,
    PROP_BORDER,
    PROP_HMARGIN,
    PROP_VMARGIN,
    PROP_ALIGN,
    PROP_PROVIDER,
    PROP_SELECTEDOPTION,
    PROP_EFFECT,
    PROP_FULLHEIGHT,
    PROP_TEXTCOLOR,
    PROP_SELECTEDTEXTCOLOR,
    PROP_INTERACTIVE,
    PROP_LAUNCH_ACTION,
    PROP_BUTTON_WIDTH,
    PROP_BUTTON_HEIGHT,
    PROP_UPPERCASE,
    PROP_ACTION_ON_ENTER,
  };
  // Each button renders a label texture: a layout or provider listing more gets the first ones.
  static constexpr u32 kMaxButtons = 256;
  static constexpr u32 kMaxLabel = 255;

  struct TButton {
    qot::HashStringNS mName;
    qot::HashStringCS mText;
    float mX = 0.0f;
    float mY = 0.0f;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    gfxGuiSpriteDesc mLabel;
  };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CMultiButton"; }

  const dtl::vector<TButton>& GetButtons() const { return mButtons; }
  float GetLabelOffset() const { return mLabelOffset; }
  // The button a touch at (x, y) selects; -1 for none.
  s32 HitButton(s32 x, s32 y) const;
  // Recomputes the buttons' places and labels from the properties.
  void Layout();
  // The buttons' x in a row of that alignment (ETextAlign) and gap on a control that wide.
  static void PlaceRow(dtl::vector<TButton>& buttons, s32 alignment, float gap, float controlWidth);

 private:
  void Append(const char* key);

  float mLabelOffset = 0.0f;
  dtl::vector<TButton> mButtons;
  gfxGuiSpriteDesc mSelectedBackground;
  gfxGuiSpriteDesc mBackground;
  infodisplay::CProviderLink mProvider;
  bool mLaunchPending = true;
};

}  // namespace qoz::game

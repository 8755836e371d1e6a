#pragma once
// The two switches of the game's layouts, both holding their state in the float property "value" (0
// off, anything else on), which layouts may bind to game data:
// - "ToggleButton": a horizontal strip image seen through a window that slides between its two ends,
//   with an extra image shown only at rest in the on position;
// - "ToggleButton_v2": one of two images ("file_on" while the value is 0, "file_off" otherwise) drawn
//   over a background.
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"

namespace qoz::game {

class CToggleButton final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_VALUE = 0,
    PROP_FILE,
    PROP_SUBSECTION_WIDTH,
    PROP_SUBSECTION_HEIGHT,
    PROP_TEXTURE_WIDTH,
    PROP_AUX_FILE,
    PROP_AUX_X,
    PROP_AUX_Y,
    PROP_AUX_WIDTH,
    PROP_AUX_HEIGHT,
  };
  // How far the window moves each GUI step, of the whole slide.
  static constexpr float kSlideStep = 0.2f;

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  bool OnTouchMove(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CToggleButton"; }

  // 0 at the on end, 1 at the off end.
  float GetPosition() const { return mPosition; }
  bool IsOn() const { return mOn; }
  bool IsOff() const { return mOff; }

 private:
  void SetState(bool on);

  gfxGuiSpriteDesc mStrip;
  gfxGuiSpriteDesc mAux;
  bool mReload = true;
  bool mPressed = false;
  bool mOff = false;
  bool mOn = false;
  float mPosition = 0.0f;
};

class CToggleButton_v2 final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_VALUE = 0,
    PROP_BACKGROUND,
    PROP_FILE_ON,
    PROP_FILE_OFF,
    PROP_X_OFFSET,
    PROP_Y_OFFSET,
    PROP_BACK_WIDTH,
    PROP_BACK_HEIGHT,
  };

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  bool OnTouchDown(s32 x, s32 y, const void* touch) override;
  bool OnTouchUp(s32 x, s32 y, const void* touch) override;
  const char* GetTypeName() const override { return "CToggleButton_v2"; }

  bool IsOn() const { return mOn; }
  bool IsOff() const { return mOff; }

 private:
  gfxGuiSpriteDesc mBackground;
  gfxGuiSpriteDesc mFileOn;
  gfxGuiSpriteDesc mFileOff;
  bool mReload = true;
  bool mPressed = false;
  bool mOff = false;
  bool mOn = false;
};

}  // namespace qoz::game

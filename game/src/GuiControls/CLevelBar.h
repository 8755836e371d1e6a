#pragma once
// Layout type "LevelBar": a value climbing through numbered levels (experience, a download) read
// from a level-bar provider named in "provider". A horizontal bar filled to the fraction reached
// inside the current level, the level's name at the left end, the next one's at the right, and the
// value over the next level's threshold in the middle. Whenever the provider's change stamp moves
// the bar animates from the provider's current value to its target over kSteps GUI steps (about four
// seconds, whatever the distance) with an ease-out, telling the provider each level it crosses.
//
// The bar keeps only the provider's name and looks it up whenever it reads it: a provider that goes
// away first (its owner ends mid-animation) leaves a bar that simply stops drawing.
#include "Data/ILevelBarProvider.h"
#include "gfx/api/CGuiSprite.h"
#include "gui/CCustomControlBase.h"
#include "gui/CText.h"

namespace qoz::game {

class CLevelBar final : public gui::CCustomControlBase {
 public:
  enum EProperty : u32 {
    PROP_FONT = 0,
    PROP_BARHEIGHT,
    PROP_TEXT_COLOR,
    PROP_BG_COLOR,
    PROP_FIRST_TEXTURE,
    PROP_SECOND_TEXTURE,
    PROP_PROVIDER,
  };
  static constexpr s32 kSteps = 120;
  // Each text is cut to this many bytes with its terminator.
  static constexpr u32 kTextCapacity = 32;

  static gui::CCustomControlBase* Create();

  void OnLoad(const resLock& entry) override;
  void OnRegisterProperties() override;
  void Draw(const guiCanvas& canvas) override;
  void Tick() override;
  const char* GetTypeName() const override { return "CLevelBar"; }

  // -1 while a restart from the provider waits for the next draw; kSteps once the target is shown.
  s32 GetStep() const { return mStep; }
  float GetStartPosition() const { return mStartPosition; }
  float GetPosition() const { return mPosition; }
  float GetTargetPosition() const { return mTargetPosition; }
  u32 GetShownValue() const { return mStartValue + mValueOffset; }
  // The texts of the last draw: left, centre, right ("" where none was drawn).
  const char* GetText(u32 which) const { return which < 3 ? mTexts[which] : ""; }

 private:
  // The provider under the name, unless there is none or it is paused.
  ILevelBarProvider* Provider() const;
  void Restart(ILevelBarProvider& provider);
  void DrawText(const guiCanvas& canvas, u32 which, s32 alignment);

  s32 mStep = -1;
  float mStartPosition = 0.0f;
  float mPosition = 0.0f;
  float mTargetPosition = 0.0f;
  u32 mStartValue = 0;
  u32 mValueSpan = 0;
  u32 mValueOffset = 0;
  u32 mNextThreshold = 0;
  gfxGuiSpriteDesc mFirstSprite;
  gfxGuiSpriteDesc mSecondSprite;
  u32 mProviderStamp = 0;
  // The provider the climb was started from: another under the name starts it afresh even when both
  // were marked in the same millisecond (equal stamps).
  const ILevelBarProvider* mProviderSeen = nullptr;
  char mTexts[3][kTextCapacity] = {};
  guiTextGen mTextGen[3];
};

}  // namespace qoz::game

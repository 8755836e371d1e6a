#pragma once
// A one-line text field for layouts ("entrybox"). The platform's text input (CTextInput) does the
// editing; the box draws the frame, the text (with the input method's composition at the caret), the
// blinking caret, scrolls the text so the caret stays inside, keeps "text" and "nonempty" in step with
// what was typed, and sends "Done" when the player confirms.
#include "gui/CControl.h"
#include "gui/CText.h"
#include "gui/CTextInput.h"
#include "qot/dtl/string.h"

namespace qoz::gui {

class CTextEntryBox : public CControl {
 public:
  enum : u32 {
    kText = 10, kFont, kMaxChars, kQueryTitle, kQueryText, kOffsetOnActive, kBorderSize, kMode, kNonEmpty,
    kFontSize, kFilter
  };
  static constexpr u32 kBlinkPeriodMs = 2000;
  static constexpr u32 kBlinkHiddenMs = 500;
  static constexpr float kLayoutWidth = 512.0f;
  // The field's white, this much opaque (times the bound alpha), over whatever lies under the box.
  static constexpr float kFieldAlpha = 0.7f;
  // The grey of the prompt message ("querytext") shown while the box is empty, drawn opaque: dark
  // enough for 4.5:1 on the field even over black (the field is then at its darkest).
  static constexpr float kPromptGrey = 0.27f;

  CTextEntryBox();
  const char* GetClassName() const override { return "CTextEntryBox"; }
  void RegisterProperties() override;
  void OnPropertiesRegistered() override;
  void Init(const resLock& entry, CContext* context, CGameDataManager* data) override;
  void Draw(CCanvas& canvas) override;
  void Tick() override;
  bool OnKeyDown(s32 code) override;
  bool OnKeyUp(s32 code) override;
  bool OnKeyPhase3(s32 code) override;
  bool OnTap(s32 x, s32 y, const void* touch) override;
  void CollectActions(dtl::vector<qot::HashStringNS>& names) override;
  static CControl* Make();

  CTextInput& GetInput() { return mInput; }
  const char* GetText() const { return mText.c_str(); }
  // What was last laid out (asterisks in password mode) and where the caret and text were drawn.
  const char* GetLaidOutText() const { return mLaidOut.c_str(); }
  float GetCaretX() const { return mCaretX; }
  float GetShift() const { return mShift; }
  bool IsCaretVisible() const { return mCaretVisible; }

 private:
  // The keyboard kind "mode" names, or -1 for a name that changes nothing.
  s32 KeyboardKind() const;
  // The text with the composition at the caret.
  dtl::string DisplayText() const;
  u32 Now() const;

  CTextInput mInput;
  dtl::string mText;
  dtl::string mShown;
  dtl::string mLaidOut;
  float mShownWidth = -1.0f, mShownHeight = -1.0f;
  CTextRenderer mRenderer;
  gfxGuiSpriteDesc mImage;
  bool mImageIsPrompt = false;
  s32 mCaretIndex = 0;
  float mCaretX = 0.0f, mCaretY = 0.0f, mShift = 0.0f;
  u32 mBlinkStart = 0;
  bool mCaretVisible = true;
};

}  // namespace qoz::gui

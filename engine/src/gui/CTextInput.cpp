#include "gui/CTextInput.h"

#include "gui/CControl.h"

namespace qoz::gui {

CTextInput::CTextInput() : mNative(sal::input::CreateTextInput()) {}

CTextInput::~CTextInput() {
  sal::input::HideTextInput(mNative);
  sal::input::DestroyTextInput(mNative);
}

void CTextInput::SetOwner(CControl* owner) { mOwner = owner; }

void CTextInput::Place(bool target) {
  if (!mOwner) return;
  float x = 0, y = 0, w = 0, h = 0;
  if (target) {
    mOwner->GetPosition(x, y);
    mOwner->GetSize(w, h);
  } else {
    mOwner->GetCurrentPosition(x, y);
    mOwner->GetCurrentSize(w, h);
  }
  sal::input::SetTextInputPosition(mNative, TruncatedToS32(x), TruncatedToS32(y));
  sal::input::SetTextInputSize(mNative, TruncatedToS32(w), TruncatedToS32(h));
}

void CTextInput::Show() {
  Place(false);
  sal::input::ShowTextInput(mNative);
}

void CTextInput::Close() { sal::input::HideTextInput(mNative); }

void CTextInput::SetText(const char* text) {
  sal::input::SetTextInputText(mNative, text ? text : "");
  mText = sal::input::GetTextInputText(mNative);
}

void CTextInput::SetPlaceholder(const char* text) { sal::input::SetTextInputPlaceholder(mNative, text); }
const char* CTextInput::GetPlaceholder() const { return sal::input::GetTextInputPlaceholder(mNative); }
void CTextInput::SetMaxLength(s32 length) { sal::input::SetTextInputMaxLength(mNative, length); }
void CTextInput::SetKeyboardType(s32 kind) { sal::input::SetTextInputKeyboard(mNative, kind); }
void CTextInput::SetFontSize(float size) { sal::input::SetTextInputFontSize(mNative, TruncatedToS32(size)); }
void CTextInput::SetFilter(const char* filter) { sal::input::SetTextInputFilter(mNative, filter); }

void CTextInput::Update() {
  if (mOwner && mOwner->AreAnimationsFinished()) {
    if (mEntering) {
      Place(true);
      sal::input::SetTextInputAlpha(mNative, 1.0f);
      sal::input::UpdateTextInputFrame(mNative);
      mEntering = false;
    }
  } else if (mOwner) {
    // A field drawn by the platform cannot follow a slide: it hides until the owner rests.
    Place(false);
    sal::input::SetTextInputAlpha(mNative, 0.0f);
    sal::input::UpdateTextInputFrame(mNative);
    mEntering = true;
  }
  mText = sal::input::GetTextInputText(mNative);
}

s32 CTextInput::GetCaretPosition() const { return sal::input::GetTextInputCaret(mNative); }
bool CTextInput::IsOpen() const { return sal::input::IsTextInputShown(mNative); }
void CTextInput::Activate() { sal::input::FocusTextInput(mNative); }
bool CTextInput::IsEditing() const { return sal::input::IsTextInputEditing(mNative); }
const char* CTextInput::GetComposition() const { return sal::input::GetTextInputComposition(mNative); }

}  // namespace qoz::gui

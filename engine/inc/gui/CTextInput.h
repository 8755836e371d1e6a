#pragma once
// The text field behind the GUI's text widgets: the platform's field does the editing, this keeps a
// copy of its text and keeps the field over its owner control (hidden while the owner slides, shown
// at its final place once it rests).
#include "qot/dtl/string.h"
#include "sal/input/text_input.h"

namespace qoz::gui {

class CControl;

// A float from a layout as an integer, truncated; 0 for values outside the s32 range or not finite.
inline s32 TruncatedToS32(float v) { return v > -2147483648.0f && v < 2147483647.0f ? s32(v) : 0; }

class CTextInput {
 public:
  CTextInput();
  ~CTextInput();
  CTextInput(const CTextInput&) = delete;
  CTextInput& operator=(const CTextInput&) = delete;

  void SetOwner(CControl* owner);
  // Places the field over the owner's displayed area and gives it the keyboard.
  void Show();
  void Close();
  // Sets the field's text, then reads back what the field kept (it may cut it).
  void SetText(const char* text);
  void Clear() { SetText(""); }
  const char* GetText() const { return mText.c_str(); }
  void SetPlaceholder(const char* text);
  // The field's copy of the placeholder.
  const char* GetPlaceholder() const;
  void SetMaxLength(s32 length);
  void SetKeyboardType(s32 kind);
  void SetFontSize(float size);
  void SetFilter(const char* filter);
  // Every GUI step: follows the owner and reads the text back.
  void Update();
  static bool IsDoneKey(s32 code) { return code == 40; }

  // The phone's field drew its caret and took its own keys; on Linux the field draws nothing, so it
  // answers what the owner needs to draw it: the caret (characters), whether it is shown and editing,
  // and the input method's composition.
  s32 GetCaretPosition() const;
  bool IsOpen() const;
  // The shell gives the field its keys before the GUI sees them: none reaches the GUI to be used here.
  bool HandlesKey(s32 code) const {
    (void)code;
    return false;
  }
  // Gives the keyboard back to the shown field (the player touched it).
  void Activate();
  bool IsEditing() const;
  const char* GetComposition() const;
  sal::input::CTextInput* GetPlatformInput() const { return mNative; }

 private:
  void Place(bool target);

  dtl::string mText;
  CControl* mOwner = nullptr;
  bool mEntering = true;
  sal::input::CTextInput* mNative = nullptr;
};

}  // namespace qoz::gui

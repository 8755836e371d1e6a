#pragma once
// The platform's text field: what the GUI's text widgets hold to let the player type. It keeps its
// settings while no field is shown, enforces a maximum length (in UTF-16 units, as the phone's field
// counted) and a set of allowed characters, and keeps the typed text as UTF-8.
//
// On Linux the field is the engine's own: SDL2's text input delivers committed text and the input
// method's composition, and the shell routes the editing keys here while a field is editing. The
// field draws nothing; the widget that owns it draws the text, the composition and the caret.
#include "sal/types.h"

namespace qoz::sal::input {

struct CTextInputImpl;

// The handle the GUI holds; every function does nothing (or answers neutral) without an implementation.
struct CTextInput {
  CTextInputImpl* mImpl = nullptr;
};

enum EKeyboardKind : s32 { kKeyboardText = 0, kKeyboardNumeric = 1, kKeyboardEmail = 2, kKeyboardPassword = 3 };

// Null when it cannot be allocated.
CTextInput* CreateTextInput();
// Hides the field first; null is ignored.
void DestroyTextInput(CTextInput* input);
// Shows the field and gives it the keyboard (the field being edited before loses it).
void ShowTextInput(CTextInput* input);
// Removes the field; its settings and text are kept and it may be shown again.
void HideTextInput(CTextInput* input);
void UpdateTextInputFrame(CTextInput* input);
// The committed text as UTF-8, at most the maximum length in UTF-16 units and never more than 255
// bytes, cut at a character boundary. The answer lives until the next call for this input. The field
// keeps no more than this: what a text set or typed has past it is dropped.
const char* GetTextInputText(CTextInput* input);
// The texts are copied: the caller's buffers may go at once. Invalid UTF-8 sequences are dropped.
void SetTextInputText(CTextInput* input, const char* text);
void SetTextInputPlaceholder(CTextInput* input, const char* text);
void SetTextInputPosition(CTextInput* input, s32 x, s32 y);
void SetTextInputSize(CTextInput* input, s32 width, s32 height);
void SetTextInputAlpha(CTextInput* input, float alpha);
void SetTextInputKeyboard(CTextInput* input, s32 kind);
// Negative lengths count as 0.
void SetTextInputMaxLength(CTextInput* input, s32 length);
void SetTextInputFontSize(CTextInput* input, s32 size);
// The characters a typed text must be made of; empty or null allows all. The numeric keyboard kind
// takes digits only, whatever the filter.
void SetTextInputFilter(CTextInput* input, const char* filter);

// ---- what the field holds, for the widget that draws it ----
bool IsTextInputShown(const CTextInput* input);
// Whether the field has the keyboard.
bool IsTextInputEditing(const CTextInput* input);
// The caret, in characters from the start of the committed text.
s32 GetTextInputCaret(const CTextInput* input);
// What the input method is composing at the caret (not part of the text yet); "" when nothing.
const char* GetTextInputComposition(const CTextInput* input);
const char* GetTextInputPlaceholder(const CTextInput* input);
s32 GetTextInputKeyboard(const CTextInput* input);
s32 GetTextInputMaxLength(const CTextInput* input);
void GetTextInputFrame(const CTextInput* input, s32& x, s32& y, s32& width, s32& height, float& alpha);
// Gives the keyboard to a shown field again (the player touched it); nothing for a hidden one.
void FocusTextInput(CTextInput* input);

// The conversion from virtual coordinates to the window's points that places the input method's
// window by the field (the window's back end installs it; null: none, the window is not told).
using TCoordConverter = void (*)(s32 x, s32 y, s32& outX, s32& outY);
void SetTextInputCoordConverter(TCoordConverter converter);

// ---- the keyboard's side: the shell (or a test) feeds the field being edited ----
enum EEditKey : s32 { kEditBackspace, kEditDelete, kEditLeft, kEditRight, kEditHome, kEditEnd, kEditReturn, kEditEscape };
// Whether a field is being edited: the keyboard is its.
bool IsTextEntryActive();
// Committed text typed at the caret (SDL_TEXTINPUT); refused whole when the field is full or the
// filter does not hold it, and cut where it goes past the maximum. True when some of it was taken.
bool OnTextTyped(const char* utf8);
// The input method's current composition (SDL_TEXTEDITING); an empty text ends it.
void OnTextComposition(const char* utf8);
// An editing key. Return and Escape end the editing (the keyboard goes down). True when the field
// used the key; the shell passes Return on to the game after that (it confirms the entry).
bool OnTextEditKey(s32 key);

}  // namespace qoz::sal::input

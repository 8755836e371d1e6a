// The text field on Linux: settings, the typed UTF-8 text with its caret, the input method's
// composition, and the one field that has the keyboard. SDL2's text input is started while a field
// edits, when SDL's video runs (headless runs and tests feed the field directly).
#include "sal/input/text_input.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <new>
#include <string>

namespace qoz::sal::input {

struct CTextInputImpl {
  std::string mPlaceholder;
  std::string mText;
  std::string mComposition;
  s32 mX = 0, mY = 0, mWidth = 0, mHeight = 0;
  float mAlpha = 1.0f;
  s32 mKeyboard = kKeyboardText;
  char mBuffer[256] = {};
  s32 mMaxLength = 128;
  s32 mFontSize = 0;
  std::string mFilter;
  size_t mCaret = 0;  // in bytes, always at a character boundary
  bool mShown = false;
};

namespace {

CTextInputImpl* gEditing = nullptr;
TCoordConverter gConvert = nullptr;

// The length of the well-formed UTF-8 character at s (n bytes left), or 0 when it is not one:
// overlong forms, surrogates and values past U+10FFFF are refused.
size_t CharLength(const unsigned char* s, size_t n, u32* codepoint = nullptr) {
  if (n == 0) return 0;
  const unsigned char c = s[0];
  size_t len = 0;
  u32 cp = 0;
  if (c < 0x80) {
    len = 1;
    cp = c;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3Fu);
  }
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  if (codepoint) *codepoint = cp;
  return len;
}

// The well-formed characters of text; stray bytes are dropped.
std::string Sanitised(const char* text) {
  std::string out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    const size_t len = CharLength(s + i, n - i);
    if (len == 0) {
      ++i;
      continue;
    }
    out.append(text + i, len);
    i += len;
  }
  return out;
}

// How many UTF-16 units the phone's field would count for the text.
size_t Utf16Units(const std::string& text) {
  size_t units = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    u32 cp = 0;
    const size_t len = CharLength(s + i, text.size() - i, &cp);
    if (len == 0) {
      ++i;
      continue;
    }
    units += cp >= 0x10000 ? 2 : 1;
    i += len;
  }
  return units;
}

size_t PreviousBoundary(const std::string& text, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

size_t NextBoundary(const std::string& text, size_t at) {
  if (at >= text.size()) return text.size();
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Position and size are converted apart, as two points.
void PlaceInputMethod(const CTextInputImpl* impl) {
  if (!gConvert || !VideoRuns()) return;
  SDL_Rect rect{};
  gConvert(impl->mX, impl->mY, rect.x, rect.y);
  gConvert(impl->mWidth, impl->mHeight, rect.w, rect.h);
  SDL_SetTextInputRect(&rect);
}

void GiveKeyboard(CTextInputImpl* impl) {
  if (gEditing == impl) return;
  if (gEditing) gEditing->mComposition.clear();
  gEditing = impl;
  if (!VideoRuns()) return;
  if (impl) {
    PlaceInputMethod(impl);
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

CTextInputImpl* ImplOf(const CTextInput* input) { return input ? input->mImpl : nullptr; }

}  // namespace

CTextInput* CreateTextInput() {
  CTextInput* input = new (std::nothrow) CTextInput();
  if (!input) return nullptr;
  input->mImpl = new (std::nothrow) CTextInputImpl();
  return input;
}

void DestroyTextInput(CTextInput* input) {
  if (!input) return;
  HideTextInput(input);
  delete input->mImpl;
  delete input;
}

void ShowTextInput(CTextInput* input) {
  CTextInputImpl* impl = ImplOf(input);
  if (!impl) return;
  impl->mShown = true;
  impl->mCaret = impl->mText.size();
  GiveKeyboard(impl);
}

void HideTextInput(CTextInput* input) {
  CTextInputImpl* impl = ImplOf(input);
  if (!impl) return;
  impl->mShown = false;
  impl->mComposition.clear();
  if (gEditing == impl) GiveKeyboard(nullptr);
}

void UpdateTextInputFrame(CTextInput* input) {
  CTextInputImpl* impl = ImplOf(input);
  if (impl && gEditing == impl) PlaceInputMethod(impl);
}

// Where the text read back ends. The maximum counts what the field accepts (UTF-16 units), not
// bytes: a name of ten accented letters reads back whole. The cut falls where a character ends, since
// half a character would be a malformed text for every reader after.
size_t ReadBackEnd(const CTextInputImpl* impl) {
  const size_t units = impl->mMaxLength > 0 ? size_t(impl->mMaxLength) : 0;
  size_t cut = 0, counted = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(impl->mText.data());
  while (cut < impl->mText.size()) {
    u32 cp = 0;
    const size_t len = CharLength(s + cut, impl->mText.size() - cut, &cp);
    const size_t width = cp >= 0x10000 ? 2 : 1;
    if (len == 0 || counted + width > units || cut + len > sizeof impl->mBuffer - 1) break;
    counted += width;
    cut += len;
  }
  return cut;
}

// The phone's field showed all it held; this one shows nothing itself, only what reads back. Anything
// past that goes, so that the editing keys never work on characters nobody sees.
void KeepWhatReadsBack(CTextInputImpl* impl) {
  const size_t end = ReadBackEnd(impl);
  impl->mText.resize(end);
  if (impl->mCaret > end) impl->mCaret = end;
}

const char* GetTextInputText(CTextInput* input) {
  CTextInputImpl* impl = ImplOf(input);
  if (!impl) return "";
  const size_t cut = ReadBackEnd(impl);
  std::memcpy(impl->mBuffer, impl->mText.data(), cut);
  impl->mBuffer[cut] = 0;
  return impl->mBuffer;
}

void SetTextInputText(CTextInput* input, const char* text) {
  CTextInputImpl* impl = ImplOf(input);
  if (!impl) return;
  impl->mText = Sanitised(text);
  impl->mCaret = impl->mText.size();
  KeepWhatReadsBack(impl);
}

void SetTextInputPlaceholder(CTextInput* input, const char* text) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mPlaceholder = Sanitised(text);
}

void SetTextInputPosition(CTextInput* input, s32 x, s32 y) {
  if (CTextInputImpl* impl = ImplOf(input)) {
    impl->mX = x;
    impl->mY = y;
  }
}

void SetTextInputSize(CTextInput* input, s32 width, s32 height) {
  if (CTextInputImpl* impl = ImplOf(input)) {
    impl->mWidth = width;
    impl->mHeight = height;
  }
}

void SetTextInputAlpha(CTextInput* input, float alpha) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mAlpha = alpha;
}

void SetTextInputKeyboard(CTextInput* input, s32 kind) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mKeyboard = kind;
}

void SetTextInputMaxLength(CTextInput* input, s32 length) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mMaxLength = length < 0 ? 0 : length;
}

void SetTextInputFontSize(CTextInput* input, s32 size) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mFontSize = size;
}

void SetTextInputFilter(CTextInput* input, const char* filter) {
  if (CTextInputImpl* impl = ImplOf(input)) impl->mFilter = Sanitised(filter);
}

bool IsTextInputShown(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl && impl->mShown;
}

bool IsTextInputEditing(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl && gEditing == impl;
}

s32 GetTextInputCaret(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  if (!impl) return 0;
  s32 chars = 0;
  for (size_t at = 0; at < impl->mCaret; at = NextBoundary(impl->mText, at)) ++chars;
  return chars;
}

const char* GetTextInputComposition(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl ? impl->mComposition.c_str() : "";
}

const char* GetTextInputPlaceholder(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl ? impl->mPlaceholder.c_str() : "";
}

s32 GetTextInputKeyboard(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl ? impl->mKeyboard : 0;
}

s32 GetTextInputMaxLength(const CTextInput* input) {
  const CTextInputImpl* impl = ImplOf(input);
  return impl ? impl->mMaxLength : 0;
}

void GetTextInputFrame(const CTextInput* input, s32& x, s32& y, s32& width, s32& height, float& alpha) {
  const CTextInputImpl* impl = ImplOf(input);
  x = impl ? impl->mX : 0;
  y = impl ? impl->mY : 0;
  width = impl ? impl->mWidth : 0;
  height = impl ? impl->mHeight : 0;
  alpha = impl ? impl->mAlpha : 0.0f;
}

void FocusTextInput(CTextInput* input) {
  CTextInputImpl* impl = ImplOf(input);
  if (impl && impl->mShown) GiveKeyboard(impl);
}

void SetTextInputCoordConverter(TCoordConverter converter) { gConvert = converter; }

bool IsTextEntryActive() { return gEditing != nullptr; }

bool OnTextTyped(const char* utf8) {
  CTextInputImpl* impl = gEditing;
  if (!impl) return false;
  impl->mComposition.clear();
  const std::string typed = Sanitised(utf8);
  if (typed.empty()) return false;
  // The field has no selection: every typing inserts, and a full field takes nothing more.
  if (Utf16Units(impl->mText) >= size_t(impl->mMaxLength)) return false;
  // The phone's number pad had only digits; a desktop keyboard has everything, so the numeric kind
  // takes only digits.
  if (impl->mKeyboard == kKeyboardNumeric && typed.find_first_not_of("0123456789") != std::string::npos) return false;
  // A typed character must be one of the filter's; a pasted text must occur in it whole.
  if (!impl->mFilter.empty() && impl->mFilter.find(typed) == std::string::npos) return false;
  const std::string before = impl->mText;
  impl->mText.insert(impl->mCaret, typed);
  impl->mCaret += typed.size();
  KeepWhatReadsBack(impl);
  return impl->mText != before;
}

void OnTextComposition(const char* utf8) {
  if (gEditing) gEditing->mComposition = Sanitised(utf8);
}

bool OnTextEditKey(s32 key) {
  CTextInputImpl* impl = gEditing;
  if (!impl) return false;
  // While the input method composes, the keys are its own.
  if (!impl->mComposition.empty() && key != kEditReturn && key != kEditEscape) return true;
  std::string& text = impl->mText;
  switch (key) {
    case kEditBackspace: {
      const size_t from = PreviousBoundary(text, impl->mCaret);
      text.erase(from, impl->mCaret - from);
      impl->mCaret = from;
      return true;
    }
    case kEditDelete: text.erase(impl->mCaret, NextBoundary(text, impl->mCaret) - impl->mCaret); return true;
    case kEditLeft: impl->mCaret = PreviousBoundary(text, impl->mCaret); return true;
    case kEditRight: impl->mCaret = NextBoundary(text, impl->mCaret); return true;
    case kEditHome: impl->mCaret = 0; return true;
    case kEditEnd: impl->mCaret = text.size(); return true;
    case kEditReturn:
    case kEditEscape: GiveKeyboard(nullptr); return true;
    default: return false;
  }
}

}  // namespace qoz::sal::input

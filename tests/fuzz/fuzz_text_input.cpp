// The text field fed arbitrary keyboard input: each record is an operation byte and a text (typed
// text, the input method's composition, a text or filter set by the game, an editing key, a maximum
// length). Whatever comes, the text read back is well-formed UTF-8 of at most 255 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/input/text_input.h"

using namespace qoz;

namespace {

bool WellFormed(const char* s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    const unsigned c = *p;
    const int len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0) return false;
    for (int i = 1; i < len; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  sal::input::CTextInput* field = sal::input::CreateTextInput();
  sal::input::ShowTextInput(field);
  size_t at = 0;
  while (at < size) {
    const u8 op = data[at++];
    const size_t n = at < size ? data[at++] % 32 : 0;
    const size_t take = n < size - at ? n : size - at;
    const std::string text(reinterpret_cast<const char*>(data + at), take);
    at += take;
    switch (op % 8) {
      case 0: sal::input::OnTextTyped(text.c_str()); break;
      case 1: sal::input::OnTextComposition(text.c_str()); break;
      case 2: sal::input::SetTextInputText(field, text.c_str()); break;
      case 3: sal::input::SetTextInputFilter(field, text.c_str()); break;
      case 4: sal::input::OnTextEditKey(op >> 3); break;
      case 5: sal::input::SetTextInputMaxLength(field, s32(int8_t(op)) * 3); break;
      case 6: sal::input::FocusTextInput(field); break;
      default: sal::input::SetTextInputPlaceholder(field, text.c_str()); break;
    }
    const char* read = sal::input::GetTextInputText(field);
    if (std::strlen(read) > 255 || !WellFormed(read) || !WellFormed(sal::input::GetTextInputComposition(field)))
      std::abort();
  }
  sal::input::DestroyTextInput(field);
  if (sal::input::IsTextEntryActive()) std::abort();
  return 0;
}

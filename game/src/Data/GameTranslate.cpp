#include "Data/GameTranslate.h"

#include "gut/CGameApp.h"
#include "gut/CTranslate.h"
#include "sal/crt.h"

namespace qoz::game {

const char* TranslateGameText(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  if (!translate || !key || !key[0]) return key;
  const char* text = translate->Translate(key);
  if (text && text != key) return text;
  // The player's language lacks it: the first language's text stands in, as in the layouts, so
  // that a key never reaches the screen where another language has the words.
  const char* shown = translate->GetProvider().ShownText(qot::HashStringNS(key));
  return shown && shown[0] ? shown : key;
}

void FormatNumbersLabel(const char* text, const int* numbers, unsigned count, char* out, unsigned capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!text) return;
  unsigned wanted = 0;
  for (const char* c = text; *c; ++c) {
    if (*c != '%') continue;
    if (c[1] == 'd') ++wanted;
    else if (c[1] != '%') wanted = count + 1;
    if (wanted > count) {
      sal::StrCopy(out, int(capacity), text);
      return;
    }
    ++c;
  }
  unsigned n = 0;
  unsigned next = 0;
  for (const char* c = text; *c && n + 1 < capacity; ++c) {
    if (*c == '%' && c[1] == '%') {
      out[n++] = '%';
      ++c;
    } else if (*c == '%' && c[1] == 'd') {
      char digits[16];
      sal::SPrintf(digits, int(sizeof digits), "%d", numbers[next++]);
      for (const char* d = digits; *d && n + 1 < capacity; ++d) out[n++] = *d;
      ++c;
    } else {
      out[n++] = *c;
    }
  }
  out[n] = 0;
}

}  // namespace qoz::game

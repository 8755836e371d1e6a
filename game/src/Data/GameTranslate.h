#pragma once
// The translation of a text key through the running application's translation service.

namespace qoz::game {

// The text in the player's language, else the first language's text, else the key itself (no
// application, no translation service, no text in any language).
const char* TranslateGameText(const char* key);

// A translated text with up to `count` integers in place of its "%d" in order ("%%" is a percent
// sign). Translations are data: one with any other placeholder, or more "%d" than numbers, is
// written as it stands rather than used as a printf format. Cut to the capacity.
void FormatNumbersLabel(const char* text, const int* numbers, unsigned count, char* out, unsigned capacity);

}  // namespace qoz::game

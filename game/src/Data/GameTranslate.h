#pragma once
// The translation of a text key through the running application's translation service.

namespace qoz::game {

// The key itself when there is no application, no translation service or no translation.
const char* TranslateGameText(const char* key);

}  // namespace qoz::game

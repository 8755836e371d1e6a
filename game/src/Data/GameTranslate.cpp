#include "Data/GameTranslate.h"

#include "gut/CGameApp.h"
#include "gut/CTranslate.h"

namespace qoz::game {

const char* TranslateGameText(const char* key) {
  CGameApp* app = CGameApp::GetInstance();
  CTranslate* translate = app ? app->GetService<CTranslate>() : nullptr;
  const char* text = translate && key ? translate->Translate(key) : nullptr;
  return text ? text : key;
}

}  // namespace qoz::game

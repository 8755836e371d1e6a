#pragma once
// qoz::CTranslate: the translation service, the GUI's text provider registered with the GUI's
// game-data manager.
#include "gut/GuiServices.h"
#include "gut/IAppService.h"

namespace qoz {

class CTranslate : public TAppService<CTranslate> {
 public:
  explicit CTranslate(gui::CGameDataManager* manager);
  ~CTranslate() override;

  qot::HashStringNS GetName() override;
  gui::CTranslate& GetProvider() { return mProvider; }
  const char* Translate(const char* key) const { return mProvider.Translate(key); }

 private:
  gui::CTranslate mProvider;
  bool mRegistered = false;
};

}  // namespace qoz

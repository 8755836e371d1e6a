// The game parameters, locations and languages documents may come with downloaded packages: whatever they hold
// (a binary resource or its text form), loading them and answering every lookup must stay in bounds.
#include <cstdint>
#include <cstdlib>

#include "FuzzResDocument.h"
#include "Data/CGameParams.h"
#include "Data/CLanguagesList.h"
#include "Data/CLocationsRegistry.h"
#include "Data/StatIds.h"
#include "qot/mem/CreateObjects.h"
#include "res/CRes.h"
#include "res/EditRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sIds = (InitStatIds(), true);
  if (!sIds || size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock document(&resource);

  CGameParams* params = CGameParams::Get();
  params->CreateData();
  params->Load(document);
  params->GetString("settings_file", "");
  params->GetInt("player_name_length", 0);
  params->GetURL("FACEBOOK_STORE_URL");
  params->GetFirstTeamColor();
  params->GetSecondTeamColor();
  for (s32 g = 0; g < 2; ++g)
    for (s32 m = 0; m < 2; ++m) params->GetMatchConfig(g, m);
  for (s32 t = -1; t < 21; ++t) {
    params->GetUnlockFactor(t, 3);
    params->GetGrindToPremium(t);
  }
  params->GetParam(STAT_HURRY_UP_TIMER);

  dtl::vector<CLocationDesc*> locations;
  CLocationsRegistry::TData::ParseLocations(document.DictFind("locations"), locations);
  for (CLocationDesc* location : locations) {
    location->IsAvailable();
    location->GetRandomLoadingScreen();
    cfg::DestroyObject(0, location);
  }
  params->Release();

  dtl::vector<CLanguagesList::TEntry> languages;
  CTranslateLanguages files(nullptr);
  CLanguagesList::TData::ReadLanguages(document.DictFind("languages"), languages, files);
  for (u32 i = 0; i < files.GetLanguageCount(); ++i) files.SelectLanguage(int(i), true);
  for (u32 i = 0; i < languages.size(); ++i) CLanguagesList::GetFontFile(languages[i].mFontSet, i % 10);
  return 0;
}

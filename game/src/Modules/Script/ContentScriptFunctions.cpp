// The script functions the flows call while the game starts or returns to its menus: whether every
// playable location has its level data, whether new downloadable data was announced, and the shop
// information of the player's price campaign, read from the downloaded "remote_cache.bin".
#include <cstdio>

#include "Modules/Script/ScriptFunctionSupport.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Game/CChannel.h"
#include "Game/CSingleton.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "gut/CSettings.h"
#include "gut/GuiServices.h"
#include "gut/app/CDownloadNewContentModule.h"
#include "res/CRes.h"
#include "res/EType.h"

namespace qoz::game {

namespace {
// One value for the whole process: the communities' functions set it, the flows read it.
bool gNewDataAvailable = false;
}  // namespace

void SetNewDataAvailable() { gNewDataAvailable = true; }
bool IsNewDataAvailable() { return gNewDataAvailable; }
void ResetNewDataAvailableForTests() { gNewDataAvailable = false; }

namespace script {

NS ShopCampaignName() {
  const CGameParams* params = CGameParams::Get();
  if (params && params->IsDeveloperMode()) return NS(params->GetString(NS("develop_country"), "dev"));
  CGameApp* app = App();
  const CSettings* settings = app ? app->GetService<CSettings>() : nullptr;
  const char* name = settings ? settings->GetString(NS("ShopCampaign")) : "";
  // No campaign set is the default one, as an empty campaign name sent by the online profile is.
  return name && name[0] ? NS(name) : NS("Default");
}

const char* ApplyShopCampaign(const resLock& root, const NS& campaign) {
  CShopInventory* shop = CSingleton<CShopInventory>::Get();
  // Each campaign starts from the catalogue's own prices: a file without a price list for this one
  // gives them back.
  if (shop) shop->RevertCampaign();
  if (root.GetType() != res::TYPE_DICT) return nullptr;
  resLock entry;
  const char* used = nullptr;
  if (!campaign.IsEmpty()) {
    entry = root.DictFind(campaign);
    used = campaign.c_str();
  }
  // A campaign of its own is used as it stands, even when it is no list: "default" is only for a
  // campaign the file does not name.
  if (!entry.IsValid()) {
    entry = root.DictFind(NS("default"));
    used = "default";
  }
  if (!entry.IsValid() || !shop || !shop->ApplyItemRecords(entry, 0, nullptr)) return nullptr;
  return used;
}

namespace {

void CheckGameContentAvailable() {
  if (!CSingleton<CLocationsRegistry>::Exists()) return Raise("GameContentAvailable");
  const CLocationsRegistry* registry = CSingleton<CLocationsRegistry>::Get();
  const u32 count = registry->GetNumAvailableLocations();
  for (u32 i = 0; i < count; ++i) {
    const CLocationDesc* location = registry->GetAvailableLocation(i);
    if (!location || !location->GetLevelDesc()) return Raise("GameContentNotAvailable");
  }
  Raise("GameContentAvailable");
}

void CheckNewDataAvailable() { Raise(IsNewDataAvailable() ? "NewDataAvailable_YES" : "NewDataAvailable_NO"); }

void LoadNewShopInfo() {
  // 1.
  const NS campaign = ShopCampaignName();
  // 2. Only the download folder: the file is what the content download checked, never a path the
  // data names.
  qot::io::CFileId file = gut::app::CDownloadNewContentModule::GetDownloadFolder();
  file.SetFileName("remote_cache.bin");
  res::CRes cache;
  gui::CGameDataManager* manager = GetGameDataManager();
  if (manager && manager->LoadFile(file, 0, cache)) {
    // 3 to 5.
    const char* applied = ApplyShopCampaign(resLock(&cache), campaign);
    cache.Clear();
    if (applied) std::printf("quillbrawler: shop campaign \"%s\" applied from remote_cache.bin\n", applied);
    else std::printf("quillbrawler: remote_cache.bin holds no price list for the shop campaign\n");
  }
  // 6.
  if (CChannel* application = Channel("Application")) application->SendMessage(TMsgUpdateBankItems{});
}

constexpr TScriptFunction kContentFunctions[] = {
    {"TARVOCK_CheckGameContentAvailable", &CheckGameContentAvailable, nullptr},
    {"TARVOCK_CheckNewDataAvailable", &CheckNewDataAvailable, nullptr},
    {"TARVOCK_LoadNewShopInfo", &LoadNewShopInfo, nullptr},
};

}  // namespace

TScriptFunctionTable GetContentScriptFunctions() {
  return {kContentFunctions, sizeof(kContentFunctions) / sizeof(kContentFunctions[0])};
}

}  // namespace script
}  // namespace qoz::game

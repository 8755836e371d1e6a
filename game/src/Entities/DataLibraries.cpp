#include "Entities/DataLibraries.h"

#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CStatsLibrary.h"
#include "Game/CSingleton.h"
#include "Shop/CShopInventory.h"
#include "qot/debug/assert.h"

namespace qoz::game {

void LoadDataLibraries() {
  CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  resFileId file;
  if (files->GetFile(10, &file)) {
    CAnimationsTableLibrary* sets = CAnimationsTableLibrary::Get();
    sets->Clear();
    const bool read = sets->LoadAnimSets(file);
    QOZ_ASSERT_MSG(read, "animation sets: \"%s\" is not a readable dictionary", file.GetFullPath());
  }
  if (files->GetFile(1, &file)) CStatsLibrary::Get()->Load(file);
  // Descriptions point at their shop items: they go before the catalogue is emptied.
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  library->Clear();
  CShopInventory* catalogue = CShopInventory::Get();
  catalogue->Clear();
  if (files->GetFile(16, &file)) {
    resLock document;
    const bool read = OpenResLock(document, file) && catalogue->Load(document);
    QOZ_ASSERT_MSG(read, "shop catalogue: \"%s\" is not a readable catalogue", file.GetFullPath());
  }
  if (files->GetFile(0, &file)) library->LoadFile(file, 0);
  catalogue->LoadIAPInfo();
}

void ClearDataLibraries() {
  if (CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get()) library->Clear();
  if (CShopInventory* catalogue = CSingleton<CShopInventory>::Get()) catalogue->Clear();
  if (CStatsLibrary* stats = CSingleton<CStatsLibrary>::Get()) stats->Clear();
  if (CAnimationsTableLibrary* sets = CSingleton<CAnimationsTableLibrary>::Get()) sets->Clear();
}

}  // namespace qoz::game

#include "Entities/DataLibraries.h"

#include "Data/CTarvockFileRegistry.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CStatsLibrary.h"
#include "Game/CSingleton.h"

namespace qoz::game {

void LoadDataLibraries() {
  CTarvockFileRegistry* files = CTarvockFileRegistry::Get();
  resFileId file;
  if (files->GetFile(1, &file)) CStatsLibrary::Get()->Load(file);
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  library->Clear();
  if (files->GetFile(0, &file)) library->LoadFile(file, 0);
}

void ClearDataLibraries() {
  if (CEntityDescLibrary* library = CSingleton<CEntityDescLibrary>::Get()) library->Clear();
  if (CStatsLibrary* stats = CSingleton<CStatsLibrary>::Get()) stats->Clear();
}

}  // namespace qoz::game

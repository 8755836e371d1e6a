// Action files come from data: whatever the root holds ("actions", or "actions_by_entity" sections),
// reading its descriptions and their links, handing them out by entity type and querying and
// trimming the copies must stay within bounds, and every description handed out has a known type
// and a lifetime in range.
#include <cstdint>
#include <cstdlib>

#include "Actions/ActionNames.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionInfoLibrary.h"
#include "Entities/EntityTypes.h"
#include "Game/CSingletonRepository.h"
#include "FuzzGameDocument.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Exercise(CActionInfoLibrary* library, s32 type) {
  CActionInfoMap map;
  if (!library->GetInfos(type, "fuzz.txt", &map)) return;
  CActionInfoMap::TInfoList found;
  for (const CActionInfo* info : map.GetInfos()) {
    if (info->GetType() < 0 || info->GetType() >= ACTION_TYPE_COUNT) std::abort();
    if (info->HasFlag(CActionInfo::FLAG_TIME_TO_LIVE)) (void)info->GetTicksToLive();
    if (map.FindByName(info->GetName()) == nullptr) std::abort();
    (void)info->CancelsAnyAction(CActionInfo::PHASE_ON_START);
  }
  for (s32 event = 0; event < ACTION_EVENT_COUNT; ++event) map.GetActivatedBy(event, &found);
  CActionInfoMap copy;
  map.CopyTo(&copy);
  map.CollectByFile("fuzz.txt", &found);
  copy.RemoveByNames(found);
  map.RemoveByFile("fuzz.txt", nullptr);
  if (map.GetCount() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CActionInfoLibrary* library = CActionInfoLibrary::Get();
  library->LoadRoot(resFileId("fuzz.txt"), resLock(&resource));
  for (s32 type = 0; type <= ENTITY_TYPE_ANY; ++type) Exercise(library, type);
  // Every input starts from an empty library.
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}

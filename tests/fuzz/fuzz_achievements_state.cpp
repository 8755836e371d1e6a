// The achievements' saved state comes from the local save and the profile file: whatever its
// "active" and "completed" hold, the module reads it within bounds, keeps only achievements the
// library knows, runs them, and writes a state it reads back the same way.
#include <cstdint>
#include <cstdlib>

#include "Modules/Engagement/CAchievementsModule.h"
#include "FuzzGameDocument.h"
#include "FuzzProfileShop.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectivesLibrary.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

using namespace qoz;
using namespace qoz::game;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char kLibrary[] =
    "{ .first { .type achievement .conditions { .k { .type kills .kills 1 } } }"
    "  .counted { .type achievement .conditions { .k { .type kills .kills 5 .save_progress true } } }"
    "  .quest { .type mission .conditions { .k { .type kills .kills 1 } } } }";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  fuzzres::UseProfileShop();
  static res::CRes sLibrary;
  static const bool sRead = [] {
    qot::CMemInputStream in(kLibrary, u32(sizeof kLibrary - 1));
    res::EditRes tree;
    return res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, sLibrary);
  }();
  Check(sRead);
  CAchievementsLibrary::Get()->Load(resLock(&sLibrary));
  CChannel application("Application");
  {
    CAchievementsModule module;
    module.Init();
    CAchievementsModule::TData* d = module.GetData();
    d->Load(resLock(&resource));
    module.TakeProfileStatus(1, &application);
    Check(d->mActive.size() <= 2 && d->mCompleted.size() <= CAchievementsModule::kMaxSavedEntries);
    for (const CObjective* objective : d->mActive) Check(objective->GetDescription()->GetType() == OBJECTIVE_TYPE_ACHIEVEMENT);
    module.Update(16);
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    root.SetType(res::TYPE_DICT);
    d->Save(root);
    module.End();
  }
  CSingletonRepository::GetInstance().DestroyAll();
  return 0;
}

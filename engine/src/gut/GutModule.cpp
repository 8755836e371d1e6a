#include "gut/GutModule.h"

#include "sal/crt.h"

namespace qoz::gut {

const char* CGutModule::GetDependencies() {
  // The stated list is "qot anm gfx"; a module this program never registered would keep "gut" from
  // ever loading, so the list names only those the registry knows.
  static char deps[32];
  deps[0] = 0;
  const char* stated[] = {"qot", "anm", "gfx"};
  for (const char* name : stated) {
    if (!qot::FindModule(name) && sal::StrICmp(name, "qot", -1) != 0) continue;
    if (deps[0]) sal::StrCat(deps, s32(sizeof deps), " ", -1);
    sal::StrCat(deps, s32(sizeof deps), name, -1);
  }
  return deps;
}

qot::IModule* GetModule() {
  static CGutModule module;
  return &module;
}

}  // namespace qoz::gut

#include "App/AppStandIns.h"

#include "App/AppInternal.h"

#include "sal/crt.h"

namespace qoz::game {
namespace {
struct TControlType {
  const char* mName;
  guicontrols::TCreateFn mCreate;
};
// Names are the game's literals, which live as long as the program. A fixed table: it outlives the
// engine's allocator.
constexpr u32 kMaxControlTypes = 64;
TControlType gTypes[kMaxControlTypes];
u32 gTypeCount = 0;
u32 gRegistrations = 0;
}  // namespace

namespace guicontrols {

namespace {
TControlType* FindType(const char* name) {
  if (!name) return nullptr;
  for (u32 i = 0; i < gTypeCount; ++i)
    if (sal::StrICmp(gTypes[i].mName, name) == 0) return &gTypes[i];
  return nullptr;
}
}  // namespace

bool RegisterControlType(const char* name, TCreateFn create, bool replace) {
  ++gRegistrations;
  if (!name || !name[0]) return false;
  TControlType* known = FindType(name);
  if (known && !replace) return false;
  if (!known && gTypeCount == kMaxControlTypes) return false;
  if (known) known->mCreate = create;
  else gTypes[gTypeCount++] = TControlType{name, create};
  // Types are interned case-insensitively by the factory, as here.
  if (create) guiAPI::Get().RegisterControlType(qot::HashStringNS(name), create, replace);
  return !known;
}

bool IsControlTypeRegistered(const char* name) { return FindType(name) != nullptr; }

u32 GetControlTypeCount() { return gTypeCount; }
u32 GetRegistrationCount() { return gRegistrations; }

void ClearControlTypes() {
  gTypeCount = 0;
  gRegistrations = 0;
}

}  // namespace guicontrols
}  // namespace qoz::game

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

void CTarvockMetrics::SendJoinInvitationResult(const char* result) {
  (void)result;
  app::NotAvailableYet(mReported, "metrics: join game invitation result");
}

namespace guicontrols {

bool RegisterControlType(const char* name, TCreateFn create) {
  ++gRegistrations;
  if (!name || !name[0] || gTypeCount == kMaxControlTypes || IsControlTypeRegistered(name)) return false;
  gTypes[gTypeCount++] = TControlType{name, create};
  return true;
}

bool IsControlTypeRegistered(const char* name) {
  if (!name) return false;
  for (u32 i = 0; i < gTypeCount; ++i)
    if (sal::StrICmp(gTypes[i].mName, name) == 0) return true;
  return false;
}

u32 GetControlTypeCount() { return gTypeCount; }
u32 GetRegistrationCount() { return gRegistrations; }

void ClearControlTypes() {
  gTypeCount = 0;
  gRegistrations = 0;
}

}  // namespace guicontrols
}  // namespace qoz::game

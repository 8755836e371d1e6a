// The rental alerts' configuration as the notifications module reads it (the online storage's
// "/alerts" answer and the save): "displayed" and "alerts", then a few rental events against it and
// the configuration written and read back.
#include <cstddef>
#include <cstdint>

#include "Modules/Notifications/CRentalAlerts.h"
#include "FuzzGameDocument.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

using namespace qoz;

namespace {
s32 Language(const char* iso) { return iso && iso[0] == 'e' ? (iso[1] == 'n' ? 0 : 1) : -1; }
const char* Iso(u32 index) { return index == 0 ? "en" : index == 1 ? "es" : nullptr; }
s32 ItemId(const char* name) { return name && name[0] == 'i' && name[1] >= '0' && name[1] <= '9' ? name[1] - '0' : -1; }
const char* ItemName(u32 id) {
  static const char* const kNames[] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9"};
  return id < 10 ? kNames[id] : nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes document;
  if (!fuzzres::ReadGameDocument(data, size, document)) return 0;
  game::CRentalAlerts::SetLookups({&Language, &Iso, &ItemId, &ItemName});
  game::CRentalAlerts alerts;
  alerts.Read(resLock(&document));
  const u32 now = 2000000000u;
  for (s32 kind = 0; kind < 4; ++kind)
    for (u32 left : {0u, 59u, 3600u, 90000u}) alerts.OnEvent(kind, s32(left % 7), now, kind == 3 ? 0 : now + left);
  while (alerts.Next()) alerts.CurrentAlert();
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.SetType(res::TYPE_DICT)) {
    alerts.Write(root);
    res::CRes flat;
    game::CRentalAlerts back;
    if (res::EditRes::ToRes(tree, flat)) back.Read(resLock(&flat));
  }
  game::CRentalAlerts::SetLookups({});
  return 0;
}

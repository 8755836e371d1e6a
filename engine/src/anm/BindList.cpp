#include "anm/BindList.h"

#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"

namespace qoz::anm {

template <class T>
int CBindList<T>::FindGrp(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mTable.Size(); ++i)
    if (mTable.GetName(i) == name) return int(i);
  return -1;
}

template <class T>
int CBindList<T>::AddGrp(const qot::HashStringNS& name, int reserve) {
  TInfo info;
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  // A name the registry does not know selects no record: such a group is never written.
  info.record = registry ? int(registry->FindRecord(name)) : 0x7FFFFFFF;
  if (reserve > 0) info.binds.reserve(u32(reserve));
  const u32 at = mTable.Add(name, info);
  if (at == CPropTable::npos) return -1;
  mTable.GetValuePtrW(at);
  return int(at);
}

template <class T>
void CBindList<T>::Clear() {
  if (mTable.Size()) mTable.GetValues()->Erase(0, mTable.Size());
}

template class CBindList<TBindAnim>;
template class CBindList<TBindMixer>;

u32 HeaderChildCount(const CPropTable& table, u32 pos) {
  const void* v = table.GetValuePtr(pos);
  if (!v) return 0;
  if (table.IsType<unsigned>(pos) || table.IsType<anmPropHeader>(pos) || table.IsType<anmBoneHeader>(pos))
    return *static_cast<const u32*>(v);
  return 0;
}

}  // namespace qoz::anm

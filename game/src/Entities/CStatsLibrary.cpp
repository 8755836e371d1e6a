#include "Entities/CStatsLibrary.h"

#include "Entities/EntityData.h"
#include "Game/CSingleton.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

CStatsLibrary* CStatsLibrary::Get() {
  CSingleton<CStatsLibrary>::Create();
  return CSingleton<CStatsLibrary>::Get();
}

void CStatsLibrary::Clear() {
  if (!mList) return;
  for (auto& entry : *mList) cfg::DestroyObject(0, entry.second);
  cfg::DestroyObject(0, mList);
  mList = nullptr;
}

bool CStatsLibrary::Load(const resFileId& file) { return LoadTemplates(LockDataFile(file)); }

bool CStatsLibrary::LoadTemplates(const resLock& root) {
  Clear();
  if (root.GetType() != res::TYPE_DICT) return false;
  mList = cfg::CreateObject<TStatsTemplateList>(0);
  if (!mList) return false;
  const resLock templates = root.DictFind("templates");
  if (templates.GetType() != res::TYPE_DICT) return false;
  for (u32 i = 0; i < templates.GetSize(); ++i) {
    const qot::HashStringNS name = templates.DictKey(i).AsId(qot::HashStringNS());
    if (mList->contains(name)) return false;
    CStatsTable* table = cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), name.c_str());
    if (!table) return false;
    if (!table->Load(templates.DictVal(i)) || !mList->insert(name, table).second) {
      cfg::DestroyObject(0, table);
      return false;
    }
  }
  return true;
}

CStatsTable* CStatsLibrary::GetTemplate(const char* name) const {
  if (!name || !mList) return nullptr;
  for (const auto& entry : *mList)
    if (sal::StrCmp(entry.second->GetName(), name) == 0) return entry.second;
  return nullptr;
}

}  // namespace qoz::game

#include "Data/LevelStandIns.h"

namespace qoz::game {

CLoadingScreenManager* CLoadingScreenManager::Get() {
  CSingleton<CLoadingScreenManager>::Create();
  return CSingleton<CLoadingScreenManager>::Get();
}

bool CLoadingScreenManager::AddScreenBatch(const qot::HashStringNS& name, const resLock& description) {
  if (name.IsEmpty() || description.IsEmpty() || HasBatch(name)) return false;
  return mBatches.push_back(name) != nullptr;
}

void CLoadingScreenManager::RemoveScreenBatch(const qot::HashStringNS& name) {
  for (u32 i = 0; i < mBatches.size(); ++i)
    if (mBatches[i] == name) {
      mBatches.erase(mBatches.begin() + i);
      return;
    }
}

bool CLoadingScreenManager::HasBatch(const qot::HashStringNS& name) const {
  for (const qot::HashStringNS& b : mBatches)
    if (b == name) return true;
  return false;
}

}  // namespace qoz::game

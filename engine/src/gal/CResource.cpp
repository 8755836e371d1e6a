#include "gal/CResource.h"

namespace qoz::gal {

CResource::CResource(const qot::HashString<qot::CHStrMgrNS>& name, u32 kind) : mName(name), mKind(kind) {}

CResource::~CResource() { Notify(Resource::kDestroyed); }

void CResource::SetLoader(const TResourceLoader& loader, const dtl::any& argument) {
  mLoader = loader;
  mLoaderArgument = argument;
}

bool CResource::Load() {
  if (mLoader.is_null()) return true;
  Notify(Resource::kReloading);
  const bool result = mLoader(this, mLoaderArgument);
  ++mChangeCounter;
  Notify(Resource::kLoaded);
  return result;
}

bool CResource::Invalidate() {
  Notify(Resource::kReloading);
  if (!mLoaded) return true;
  if (mLoader.is_null()) return false;
  ++mChangeCounter;
  Unload();
  return true;
}

void CResource::Unload() {
  mLoaded = false;
  ++mChangeCounter;
}

void CResource::AddListener(const TResourceListener& listener) {
  for (const TResourceListener& existing : mListeners)
    if (existing == listener) return;
  mListeners.push_back(listener);
  mListenerIds.push_back(++mNextListenerId);
}

void CResource::RemoveListener(const TResourceListener& listener) {
  for (u32 i = 0; i < mListeners.size(); ++i) {
    if (mListeners[i] == listener) {
      mListeners.erase(mListeners.begin() + i);
      mListenerIds.erase(mListenerIds.begin() + i);
      return;
    }
  }
}

void CResource::Notify(Resource::EEvent event) {
  if (mListeners.empty()) return;
  const dtl::vector<u32> ids(mListenerIds);
  for (u32 id : ids) {
    for (u32 i = 0; i < mListenerIds.size(); ++i) {
      if (mListenerIds[i] != id) continue;
      const TResourceListener listener = mListeners[i];
      listener(this, event);
      break;
    }
  }
}

}  // namespace qoz::gal

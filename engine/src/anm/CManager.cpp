#include "anm/CManager.h"

#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"

namespace qoz::anm {

CAnimResRef CManager::Load(const resFileId& id) { return LoadAs(id, false); }

CAnimResRef CManager::LoadHeader(const resFileId& id) { return LoadAs(id, true); }

CAnimResRef CManager::LoadAs(const resFileId& id, bool asHeaderOwner) {
  if (id.IsEmpty() || !mResManager) return CAnimResRef();
  const resRef ref = mResManager->Load(id);
  if (ref.IsEmpty()) return CAnimResRef();
  CAnimRes* animation = cfg::CreateObject<CAnimRes>(0);
  if (!animation) return CAnimResRef();
  animation->mFileId = id;
  int loaded;
  {
    const res::CResLock root(ref);
    loaded = animation->LoadAs(root, asHeaderOwner);
  }
  if (loaded != 1) {
    cfg::DestroyObject(0, animation);
    return CAnimResRef();
  }
  return CAnimResRef(animation);
}

}  // namespace qoz::anm

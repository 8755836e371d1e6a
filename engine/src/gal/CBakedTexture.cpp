#include "gal/CBakedTexture.h"

#include <new>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/ObjectPools.h"
#include "qot/modules/Services.h"
#include "res/resLock.h"

namespace qoz::gal {

namespace {

constexpr u32 kChunkBytes = 4096;
const qot::HashStringConst kID("ID");
const qot::HashStringConst kBakedTextureName("BakedTexture");

const qot::HashStringConst kBakedTextureType("BakedTexture");

CRenderManager* Manager() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

}  // namespace

CBakedTexture::CBakedTexture(const qot::HashStringNS& name) : CResource(name, Resource::kBakedTexture) {}

CBakedTexture::~CBakedTexture() {
  Unload();
  mListeners.free_mem();
  mId = qot::HashStringNS();
  mTexture.reset();
}

void CBakedTexture::Destroy() { DestroyPooled(kBakedTextureType, this); }

CBakedTexture::TRef CBakedTexture::Create(const qot::HashStringNS& name, const TResourceLoader& loader,
                                          const dtl::any& argument, bool loadNow) {
  TRef baked(CreatePooled<CBakedTexture>(kBakedTextureType, 1, kChunkBytes, "Baked Texture", name));
  if (!baked) return TRef();
  baked->SetLoader(loader, argument);
  if (loadNow && !baked->Load()) return TRef();
  return baked;
}

CBakedTexture* CBakedTexture::Find(const qot::HashStringNS& name) {
  return static_cast<CBakedTexture*>(FindPooledResource(kBakedTextureType, name));
}
bool CBakedTexture::ReloadAll() { return ReloadPooledResources(kBakedTextureType); }
bool CBakedTexture::InvalidateAll() { return InvalidatePooledResources(kBakedTextureType); }
u32 CBakedTexture::GetLiveCount() { return CountPooledObjects(kBakedTextureType); }

bool CBakedTexture::LoadDescription(CBakedTexture* baked, const resLock& description, bool readId) {
  if (!baked) return false;
  baked->Unload();
  baked->mLoaded = true;
  ++baked->mChangeCounter;
  // The old texture went with the unload, so its surface is given up before the new one is made.
  baked->mTexture = CTexture::Create(kBakedTextureName.Get(), TResourceLoader(), dtl::any(), false);
  if (readId) {
    const qot::HashStringNS id = description.DictFind(kID.Get()).AsId(qot::HashStringNS());
    if (id != baked->mId) baked->mId = id;
  }
  return baked->mTexture && CTexture::LoadDescription(baked->mTexture.get(), description);
}

void CBakedTexture::Unload() {
  if (mLentTarget && mTexture) {
    if (CRenderManager* manager = Manager()) manager->ReleaseTarget(mTexture.get());
  }
  mTexture.reset();
  mContent = 0;
  mLentTarget = 0;
}

void CBakedTexture::SetLentTarget(const CTexture::TRef& target) {
  Unload();
  mTexture = target;
  mLentTarget = target ? 1 : 0;
}

void CBakedTexture::SetContent(bool content) {
  mContent = content ? 1 : 0;
  if (content) mListeners.call_each(this);
}

bool CBakedTexture::IsReady() const {
  if (!mTexture) return false;
  return mLentTarget ? mContent != 0 : mTexture->IsLoaded();
}

void CBakedTexture::AddListener(const TListener& listener) {
  if (!mListeners.contains(listener)) mListeners.push_back(listener);
}

void CBakedTexture::RemoveListener(const TListener& listener) { mListeners.remove(listener); }

}  // namespace qoz::gal

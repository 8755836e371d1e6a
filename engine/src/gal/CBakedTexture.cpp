#include "gal/CBakedTexture.h"

#include <new>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/LiveResources.h"
#include "qot/dtl/rawPool.h"
#include "qot/modules/Services.h"
#include "res/resLock.h"

namespace qoz::gal {

namespace {

constexpr u32 kChunkBytes = 4096;
const qot::HashStringConst kID("ID");
const qot::HashStringConst kBakedTextureName("BakedTexture");

TLiveResources<CBakedTexture>& LiveBakedTextures() {
  static TLiveResources<CBakedTexture> live;
  return live;
}

// Kept for the whole process: a baked texture held by a parameter block may outlive the module.
// The graphics layer's pool registry lists it as "BakedTexture" once the registry exists.
dtl::rawPool& Pool() {
  static dtl::rawPool* sPool = [] {
    dtl::rawPool* pool = ::new dtl::rawPool();
    pool->init(sizeof(CBakedTexture), kChunkBytes, "Baked Texture");
    return pool;
  }();
  return *sPool;
}

CRenderManager* Manager() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

}  // namespace

CBakedTexture::CBakedTexture(const qot::HashStringNS& name) : CResource(name, Resource::kBakedTexture) {
  LiveBakedTextures().Add(this);
}

CBakedTexture::~CBakedTexture() {
  Unload();
  mListeners.free_mem();
  mId = qot::HashStringNS();
  mTexture.reset();
  LiveBakedTextures().Remove(this);
}

void CBakedTexture::Destroy() {
  this->~CBakedTexture();
  Pool().free(this);
}

CBakedTexture::TRef CBakedTexture::Create(const qot::HashStringNS& name, const TResourceLoader& loader,
                                          const dtl::any& argument, bool loadNow) {
  static_assert(alignof(CBakedTexture) <= 16, "pool items are 16-byte aligned");
  void* block = Pool().alloc();
  if (!block) return TRef();
  TRef baked(::new (block) CBakedTexture(name));
  baked->SetLoader(loader, argument);
  if (loadNow && !baked->Load()) return TRef();
  return baked;
}

CBakedTexture* CBakedTexture::Find(const qot::HashStringNS& name) { return LiveBakedTextures().Find(name); }
bool CBakedTexture::ReloadAll() { return LiveBakedTextures().ReloadAll(); }
bool CBakedTexture::InvalidateAll() { return LiveBakedTextures().InvalidateAll(); }
u32 CBakedTexture::GetLiveCount() { return LiveBakedTextures().Count(); }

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

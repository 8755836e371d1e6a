// The resource manager's caches: get-or-create by content digest, the loaders that re-read a file
// only when its digest moved, the listeners that keep the caches ordered and the materials current,
// the purge, and the reloads the file system asks for.
#include "gal/CRenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "qot/dtl/algorithm.h"
#include "qot/io/CFileSystem.h"
#include "qot/ptable/CPropDef.h"
#include "res/CResManager.h"
#include "sal/crt.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
using TBakedRef = dtl::CRefPtr<gal::CBakedTexture>;

const qot::HashStringConst kShd("shd");
const qot::HashStringConst kTex("tex");
const qot::HashStringConst kMesh("mesh");
const qot::HashStringConst kGrp("grp");
const qot::HashStringConst kSeq("seq");
const qot::HashStringConst kTgr("tgr");
const qot::HashStringConst kScene("scene");

// Sets grow by insertion at the end; past this size a quarter left unsorted makes a full sort worth it.
constexpr u32 kSortThreshold = 16;

qot::THashValue<4> Digest(const resFileId& file) {
  if (file.IsEmpty()) return qot::THashValue<4>();
  return qot::io::GetFileHash(file);
}

qot::HashStringNS NameOf(const resFileId& file) {
  const char* path = file.GetFullPath();
  return path && *path ? qot::HashStringNS(path) : qot::HashStringNS();
}

// The slots of the block that hold this resource by value. (Blocks filled by shaders never hold
// values by reference.)
template <class T, class TRefType>
void FindHolders(gal::CParams* params, const T* resource, dtl::vector<u32>& slots) {
  slots.clear();
  if (!params) return;
  const CPropType* type = CPropTypeBuilder<TRefType>::Value();
  for (u32 slot = 0; slot < params->GetSlotCount(); ++slot) {
    const CPropType* slotType = CPropDef(params->GetDefinition(slot)).GetType();
    if (slotType != type) continue;
    if (static_cast<const TRefType*>(params->GetRawValue(slot))->get() == resource) slots.push_back(slot);
  }
}

}  // namespace

// ---- the cache ---------------------------------------------------------------------------------

template <class T, u32 N>
const typename TResourceCache<T, N>::TKey* TResourceCache<T, N>::KeyOf(const T* resource) {
  using TArg = dtl::pair<resFileId, TKey>;
  const TArg* arg = resource ? resource->GetLoaderArgument().template get<TArg>() : nullptr;
  return arg ? &arg->second : nullptr;
}

template <class T, u32 N>
bool TResourceCache<T, N>::Less(const TKey& a, const TKey& b) {
  return a < b;
}

template <class T, u32 N>
T* TResourceCache<T, N>::Find(const TKey& key) const {
  u32 lo = 0, hi = mSorted < mItems.size() ? mSorted : mItems.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    const TKey* k = KeyOf(mItems[mid].get());
    if (k && Less(*k, key)) lo = mid + 1;
    else hi = mid;
  }
  if (lo < mSorted) {
    const TKey* k = KeyOf(mItems[lo].get());
    if (k && *k == key) return mItems[lo].get();
  }
  for (u32 i = mSorted; i < mItems.size(); ++i) {
    const TKey* k = KeyOf(mItems[i].get());
    if (k && *k == key) return mItems[i].get();
  }
  return nullptr;
}

template <class T, u32 N>
bool TResourceCache<T, N>::Insert(const TRef& resource) {
  SortIfNeeded();
  return mItems.push_back(resource) != nullptr;
}

template <class T, u32 N>
void TResourceCache<T, N>::SortAll() {
  dtl::heap_sort(mItems.begin(), mItems.end(), [](const TRef& a, const TRef& b) {
    const TKey* ka = KeyOf(a.get());
    const TKey* kb = KeyOf(b.get());
    return kb && (!ka || Less(*ka, *kb));
  });
  mSorted = mItems.size();
}

template <class T, u32 N>
void TResourceCache<T, N>::SortIfNeeded() {
  if (mSorted > mItems.size()) mSorted = 0;
  if (mItems.size() > kSortThreshold && (mItems.size() - mSorted) * 4 > mItems.size()) SortAll();
}

template <class T, u32 N>
void TResourceCache<T, N>::EraseAt(u32 i) {
  if (i >= mItems.size()) return;
  if (i + 1 != mItems.size()) mItems[i] = mItems.back();
  mItems.pop_back();
  if (mSorted > i) mSorted = i;
}

template class TResourceCache<gal::CTexture, 4>;
template class TResourceCache<gal::CShader, 4>;
template class TResourceCache<gal::CGeometry, 5>;
template class TResourceCache<gal::CBakedTexture, 4>;

// ---- get-or-create -----------------------------------------------------------------------------

template <class T, u32 N>
typename TResourceCache<T, N>::TRef CManager::GetOrCreate(TResourceCache<T, N>& cache, const resFileId& file,
                                                           const qot::THashValue<N>& key,
                                                           const gal::TResourceLoader& loader,
                                                           const gal::TResourceListener& listener) {
  using TRef = typename TResourceCache<T, N>::TRef;
  if (!mAPI) return TRef();
  // An unreadable file has the zero digest: it never stands for the content of another one.
  bool zero = true;
  for (u32 i = 0; i < 4; ++i) zero = zero && key.mWords[i] == 0;
  if (!zero)
    if (T* hit = cache.Find(key)) return TRef(hit);
  TRef made = T::Create(NameOf(file), loader, dtl::any(dtl::pair<resFileId, qot::THashValue<N>>(file, key)), true);
  if (!made) return made;
  made->AddListener(listener);
  cache.Insert(made);
  return made;
}

gal::CTexture::TRef CManager::GetTexture(const resFileId& file) {
  return GetOrCreate(mTextures, file, Digest(file), gal::TResourceLoader(this, &CManager::LoadTexture),
                     gal::TResourceListener(this, &CManager::OnTextureEvent));
}

gal::CShader::TRef CManager::GetShader(const resFileId& file) {
  return GetOrCreate(mShaders, file, Digest(file), gal::TResourceLoader(this, &CManager::LoadShader),
                     gal::TResourceListener(this, &CManager::OnShaderEvent));
}

gal::CShader::TRef CManager::GetDocumentShader(const char* file) {
  gal::CShader::TRef shader = GetShader(resFileId(file));
  if (shader) return shader;
  char packed[256];
  const int length = sal::SPrintf(packed, s32(sizeof packed), "%s.bin", file ? file : "");
  if (length <= 0 || length >= s32(sizeof packed)) return shader;
  return GetShader(resFileId(packed));
}

gal::CBakedTexture::TRef CManager::GetBakedTexture(const resFileId& file) {
  return GetOrCreate(mBakedTextures, file, Digest(file), gal::TResourceLoader(this, &CManager::LoadBakedTexture),
                     gal::TResourceListener(this, &CManager::OnBakedTextureEvent));
}

gal::CGeometry::TRef CManager::GetGeometry(const resFileId& file, u32 option) {
  const qot::THashValue<4> digest = Digest(file);
  qot::THashValue<5> key;
  for (u32 i = 0; i < 4; ++i) key.mWords[i] = digest.mWords[i];
  key.mWords[4] = option;
  return GetOrCreate(mGeometries, file, key, gal::TResourceLoader(this, &CManager::LoadGeometry),
                     gal::TResourceListener(this, &CManager::OnGeometryEvent));
}

// ---- loaders -----------------------------------------------------------------------------------

resRef CManager::ReadIfChanged(gal::CResource* resource, const dtl::any& argument, u32 words, bool& unchanged) {
  unchanged = false;
  // The key lives in the resource's own loader argument; the loader is the one place that moves it.
  dtl::any& stored = const_cast<dtl::any&>(argument);
  resFileId file;
  u32* key = nullptr;
  if (words == 5) {
    TGeometryKey* arg = stored.get<TGeometryKey>();
    if (arg) file = arg->first, key = arg->second.mWords;
  } else {
    TFileKey* arg = stored.get<TFileKey>();
    if (arg) file = arg->first, key = arg->second.mWords;
  }
  if (!key || !resource) return resRef();
  const qot::THashValue<4> now = Digest(file);
  bool same = true;
  for (u32 i = 0; i < 4; ++i) same = same && key[i] == now.mWords[i];
  // A baked texture keeps its loaded mark when the context takes its texture: without a texture it
  // must be read again even though its file did not change.
  bool filled = resource->IsLoaded();
  if (filled && resource->GetKind() == gal::Resource::kBakedTexture)
    filled = static_cast<const gal::CBakedTexture*>(resource)->GetTexture().get() != nullptr;
  if (filled && same) {
    unchanged = true;
    return resRef();
  }
  for (u32 i = 0; i < 4; ++i) key[i] = now.mWords[i];
  return LoadResource(file);
}

bool CManager::LoadTexture(gal::CResource* resource, const dtl::any& argument) {
  bool unchanged = false;
  const resRef root = ReadIfChanged(resource, argument, 4, unchanged);
  if (unchanged) return true;
  if (root.IsEmpty() || resource->GetKind() != gal::Resource::kTexture) return false;
  return gal::CTexture::LoadDescription(static_cast<gal::CTexture*>(resource), resLock(root));
}

bool CManager::LoadShader(gal::CResource* resource, const dtl::any& argument) {
  bool unchanged = false;
  const resRef root = ReadIfChanged(resource, argument, 4, unchanged);
  if (unchanged) return true;
  if (root.IsEmpty() || resource->GetKind() != gal::Resource::kShader) return false;
  return static_cast<gal::CShader*>(resource)->LoadDescription(resLock(root));
}

bool CManager::LoadGeometry(gal::CResource* resource, const dtl::any& argument) {
  bool unchanged = false;
  const resRef root = ReadIfChanged(resource, argument, 5, unchanged);
  if (unchanged) return true;
  const TGeometryKey* arg = argument.get<TGeometryKey>();
  if (root.IsEmpty() || !arg || resource->GetKind() != gal::Resource::kGeometry) return false;
  return static_cast<gal::CGeometry*>(resource)->LoadDescription(resLock(root), arg->second.mWords[4]);
}

bool CManager::LoadBakedTexture(gal::CResource* resource, const dtl::any& argument) {
  bool unchanged = false;
  const resRef root = ReadIfChanged(resource, argument, 4, unchanged);
  if (unchanged) return true;
  if (root.IsEmpty() || resource->GetKind() != gal::Resource::kBakedTexture) return false;
  return gal::CBakedTexture::LoadDescription(static_cast<gal::CBakedTexture*>(resource), resLock(root), true);
}

// ---- reload listeners --------------------------------------------------------------------------

void CManager::OnShaderEvent(const gal::CResource*, gal::Resource::EEvent event) {
  if (event == gal::Resource::kLoaded) mShaders.SortAll();
}

void CManager::OnTextureEvent(const gal::CResource* resource, gal::Resource::EEvent event) {
  if (event != gal::Resource::kLoaded) return;
  mTextures.SortAll();
  const gal::CTexture* texture = static_cast<const gal::CTexture*>(resource);
  const TTextureRef value(texture);
  dtl::vector<u32> slots;
  for (const CMaterial::TRef& material : CMaterial::GetLive()) {
    FindHolders<gal::CTexture, TTextureRef>(material->GetParams(), texture, slots);
    for (u32 slot : slots) material->SetValue<TTextureRef>(slot, value);
  }
}

void CManager::OnBakedTextureEvent(const gal::CResource* resource, gal::Resource::EEvent event) {
  if (event != gal::Resource::kLoaded) return;
  mBakedTextures.SortAll();
  gal::CBakedTexture* baked = const_cast<gal::CBakedTexture*>(static_cast<const gal::CBakedTexture*>(resource));
  const TBakedRef value(baked);
  dtl::vector<u32> slots;
  for (const CMaterial::TRef& material : CMaterial::GetLive()) {
    FindHolders<gal::CBakedTexture, TBakedRef>(material->GetParams(), baked, slots);
    for (u32 slot : slots) material->SetValue<TBakedRef>(slot, value);
  }
}

void CManager::OnGeometryEvent(const gal::CResource*, gal::Resource::EEvent event) {
  if (event != gal::Resource::kLoaded) return;
  mGeometries.SortAll();
  for (const CMaterial::TRef& material : CMaterial::GetLive())
    if (CVisual* owner = material->GetOwner()) owner->RefreshOwner();
}

// ---- purge and shutdown ------------------------------------------------------------------------

namespace {
template <class T, u32 N>
void PurgeCache(TResourceCache<T, N>& cache, const gal::TResourceListener& listener) {
  for (u32 i = 0; i < cache.Size();) {
    T* resource = cache.At(i);
    if (resource->GetRefCount() != 1) {
      ++i;
      continue;
    }
    resource->RemoveListener(listener);
    cache.EraseAt(i);
  }
  cache.SortIfNeeded();
}

template <class T, u32 N>
void ForgetCache(TResourceCache<T, N>& cache, const gal::TResourceListener& listener) {
  for (u32 i = 0; i < cache.Size(); ++i) cache.At(i)->RemoveListener(listener);
  cache.Clear();
}
}  // namespace

void CManager::PurgeUnused() {
  PurgeCache(mTextures, gal::TResourceListener(this, &CManager::OnTextureEvent));
  PurgeCache(mShaders, gal::TResourceListener(this, &CManager::OnShaderEvent));
  PurgeCache(mGeometries, gal::TResourceListener(this, &CManager::OnGeometryEvent));
  PurgeCache(mBakedTextures, gal::TResourceListener(this, &CManager::OnBakedTextureEvent));
  if (mResources)
    while (mResources->ReleaseUnused(-1) != 0) {
    }
  if (gal::CRenderManager* render = CAPI::GetRenderManager()) render->PurgeUnreferenced();
}

void CManager::ForgetCaches() {
  ForgetCache(mShaders, gal::TResourceListener(this, &CManager::OnShaderEvent));
  ForgetCache(mTextures, gal::TResourceListener(this, &CManager::OnTextureEvent));
  ForgetCache(mGeometries, gal::TResourceListener(this, &CManager::OnGeometryEvent));
  ForgetCache(mBakedTextures, gal::TResourceListener(this, &CManager::OnBakedTextureEvent));
}

// ---- file changes ------------------------------------------------------------------------------

namespace {
// Reloads the cached resources of that name; the last one reloaded.
template <class T, u32 N>
T* ReloadNamed(TResourceCache<T, N>& cache, const qot::HashStringNS& name) {
  cache.MarkUnsorted();
  // Each reload re-sorts the cache, so the matches are taken (and held) before any of them runs.
  dtl::vector<dtl::CRefPtr<T>> named;
  for (u32 i = 0; i < cache.Size(); ++i)
    if (cache.At(i)->GetName() == name) named.push_back(dtl::CRefPtr<T>(cache.At(i)));
  for (const dtl::CRefPtr<T>& resource : named) resource->Load();
  return named.empty() ? nullptr : named.back().get();
}
}  // namespace

void CManager::OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last) {
  if (!mAPI) return;
  for (const qot::io::TFileChange* change = first; change != last; ++change) {
    if (change->mType != sal_enums::FILE_UPDATE_CHANGED) continue;
    const resFileId file(change->mId);
    const qot::HashStringNS& extension = file.GetExtensionId();
    const qot::HashStringNS name = NameOf(file);
    if (extension == kShd.Get()) {
      ReloadNamed(mShaders, name);
    } else if (extension == kTex.Get()) {
      const gal::CTexture* texture = ReloadNamed(mTextures, name);
      ReloadNamed(mBakedTextures, name);
      gal::CRenderManager* render = CAPI::GetRenderManager();
      gal::CParams* globals = render ? render->GetGlobalParams() : nullptr;
      if (texture && globals) {
        dtl::vector<u32> slots;
        FindHolders<gal::CTexture, TTextureRef>(globals, texture, slots);
        for (u32 slot : slots) globals->SetValue<TTextureRef>(slot, TTextureRef(texture), true);
      }
    } else if (extension == kMesh.Get()) {
      ReloadNamed(mGeometries, name);
    } else if (extension == kGrp.Get() || extension == kSeq.Get() || extension == kTgr.Get() ||
               extension == kScene.Get()) {
      CWorld* world = mAPI->GetWorldPtr();
      if (!world) continue;
      for (u32 s = 0; s < world->GetSceneCount(); ++s) {
        const dtl::CRefPtr<CScene> scene = world->GetScene(s);
        if (!scene) continue;
        if (extension == kScene.Get()) {
          if (scene->GetFileId() == file) scene->Load(file, 0);
        } else if (extension == kGrp.Get()) {
          dtl::vector<dtl::CRefPtr<CScnGrp>> groups;
          for (u32 g = 0; g < scene->GetGroupCount(); ++g)
            if (scene->GetGroupSource(scene->GetGroupAt(g)).first == file)
              groups.push_back(dtl::CRefPtr<CScnGrp>(scene->GetGroupAt(g)));
          for (const dtl::CRefPtr<CScnGrp>& group : groups) {
            group->CancelLoad();
            group->Load();
          }
        } else if (extension == kSeq.Get()) {
          // Reading a sequence stops and resumes it, which may run its shots' actions: those may
          // change the list, so each is found again by name after the one before.
          dtl::vector<qot::HashStringNS> names;
          for (u32 q = 0; q < scene->GetSequenceCount(); ++q)
            if (scene->GetSequenceSource(scene->GetSequenceAt(q).get()).first == file)
              names.push_back(scene->GetSequenceAt(q)->GetName());
          for (const qot::HashStringNS& name : names) {
            const u32 at = scene->FindSequence(name);
            if (at < scene->GetSequenceCount() && scene->GetSequenceSource(scene->GetSequenceAt(at).get()).first == file)
              scene->ReloadSequence(at);
          }
        } else {
          for (u32 t = 0; t < scene->GetTriggerCount(); ++t)
            if (scene->GetTriggerSource(scene->GetTriggerAt(t).get()).first == file) scene->ReloadTrigger(t);
        }
      }
    }
  }
}

}  // namespace qoz::gfx

#pragma once
// The graphics module's cache of GPU resources that come from files, and its registry of what is
// made by type name. Textures, baked textures, shaders and geometries are shared by the content
// digest of their file (a geometry also by its option word), so two files with the same bytes give
// one GPU object; each re-reads its file only when the digest moved. Materials come from one pool,
// visuals from factories by type name, scene actions are found by name.
#include "gal/CBakedTexture.h"
#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CTexture.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnAction.h"
#include "gfx/api/CVisual.h"
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/hash/THashValue.h"
#include "qot/io/IFileSystem.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::gfx {

class CAPI;

// The argument of a cached resource's loader: its file and the key it is cached under (the digest
// the file had at the last read; a geometry's fifth word is the caller's option word).
using TFileKey = dtl::pair<resFileId, qot::THashValue<4>>;
using TGeometryKey = dtl::pair<resFileId, qot::THashValue<5>>;

// Counted resources ordered by their key, with a leading part known to be sorted: look-ups search
// that part and scan the rest, and the whole is sorted again once the rest grows past a quarter.
template <class T, u32 N>
class TResourceCache {
 public:
  using TRef = dtl::CRefPtr<T>;
  using TKey = qot::THashValue<N>;

  T* Find(const TKey& key) const;
  bool Insert(const TRef& resource);
  void SortAll();
  void SortIfNeeded();
  void MarkUnsorted() { mSorted = 0; }
  // Erases by moving the last element into the place.
  void EraseAt(u32 i);
  void Clear() {
    mItems.free_mem();
    mSorted = 0;
  }
  u32 Size() const { return mItems.size(); }
  u32 SortedCount() const { return mSorted; }
  T* At(u32 i) const { return mItems[i].get(); }
  static const TKey* KeyOf(const T* resource);

 private:
  static bool Less(const TKey& a, const TKey& b);
  dtl::vector<TRef> mItems;
  u32 mSorted = 0;
};

class CManager : public dtl::CRefCount {
 public:
  using TCreateVisual = CVisual* (*)(const resRef& description, const qot::HashStringNS& kind);
  using TDestroyVisual = void (*)(CVisual* visual);
  struct TVisualFactory {
    qot::HashStringNS mKind;
    TCreateVisual mCreate = nullptr;
    TDestroyVisual mDestroy = nullptr;
  };
  using TActions = dtl::map<qot::HashStringNS, CScnAction::TConstRef>;

  // The built-in scene actions are registered here.
  CManager();
  ~CManager() override;

  bool Init(CAPI* api, res::CResManager* resources);
  void Shutdown();
  static CManager* Get();
  CAPI* GetAPI() const { return mAPI; }

  // Cached by content; made on a miss (empty when that fails, and nothing is cached).
  gal::CTexture::TRef GetTexture(const resFileId& file);
  gal::CShader::TRef GetShader(const resFileId& file);
  // The shader by its own name, else by the name the game's package gives documents: ".bin" after
  // their own extension.
  gal::CShader::TRef GetDocumentShader(const char* file);
  gal::CBakedTexture::TRef GetBakedTexture(const resFileId& file);
  gal::CGeometry::TRef GetGeometry(const resFileId& file, u32 option);
  // Uncached procedural geometry (gal::pg): the generator, then the vertex format (third), buffer option
  // (first) and primitive type (second); empty when the mesh cannot be built.
  gal::CGeometry::TRef CreateGeometry(const qot::HashStringNS& name, u32 primitive, u32 first, u32 second, u32 third,
                                      const dtl::any& user);
  // Uncached.
  gal::CTexture::TRef CreateTexture(const qot::HashStringNS& name, const gal::TResourceLoader& loader,
                                    const dtl::any& argument, bool loadNow);

  // The file's root; empty for an empty id or a file that does not load.
  resRef LoadResource(const resFileId& file) const;
  resRef GetResource(const resFileId& file) const { return LoadResource(file); }
  // A file-id cell is followed to the root of the file it names; any other cell is itself.
  resRef ResolveResource(const resLock& cell) const;

  int AddVisualFactory(const TVisualFactory& factory);
  bool RegisterVisualType(const TVisualFactory& factory) { return AddVisualFactory(factory) != 0; }
  // A visual of the kind ("visStd" when empty); empty for a kind not registered.
  CVisual::TRef CreateVisual(const resRef& description, const qot::HashStringNS& kind) const;
  // The same for a description anywhere in a resource; a kind registered from outside the module is
  // handed the description only when it is a file's root.
  CVisual::TRef CreateVisual(const resLock& description, const qot::HashStringNS& kind) const;
  // The kind is the root dictionary's "Type".
  CVisual::TRef CreateVisualFromFile(const resFileId& file) const;
  void DestroyVisual(CVisual* visual) const;
  // A visual whose kind has no registered entry (or with no manager): its own kind's pool for a
  // built-in kind, the engine allocator otherwise.
  static void DestroyOrphanVisual(CVisual* visual);

  // A material from the pool with the shader bound and the description read; empty on any failure.
  CMaterial::TRef CreateMaterial(const gal::CShader::TRef& shader, const resRef& description) const;
  // The same over a "ShaderParams" dictionary anywhere in a resource.
  CMaterial::TRef CreateMaterial(const gal::CShader::TRef& shader, const resLock& params) const;
  CMaterial::TRef CreateMaterial() const { return CMaterial::Create(); }
  // A post-process filter from a filter file ("Type" names the kind); null for an unknown kind.
  dtl::CRefPtr<CFilter> CreateFilter(const resFileId& file) const;

  CScnAction::TConstRef FindAction(const qot::HashStringNS& name) const;
  // A kind of the game's own, once by name: false when the name is taken (or for null).
  bool RegisterAction(const CScnAction::TConstRef& action);
  // Takes a kind of the game's own back; the built-in kinds stay.
  void UnregisterAction(const qot::HashStringNS& name);
  const TActions& GetActions() const { return mActions; }

  // Drops what only the caches hold, then what only the resource manager and the render manager hold.
  void PurgeUnused();
  bool UnloadDeviceResources();
  bool ReloadDeviceResources();

  // The file-system listener: reloads what the changed files describe.
  void OnFilesChanged(const qot::io::TFileChange* first, const qot::io::TFileChange* last);

  const TResourceCache<gal::CTexture, 4>& GetTextureCache() const { return mTextures; }
  const TResourceCache<gal::CShader, 4>& GetShaderCache() const { return mShaders; }
  const TResourceCache<gal::CGeometry, 5>& GetGeometryCache() const { return mGeometries; }
  const TResourceCache<gal::CBakedTexture, 4>& GetBakedTextureCache() const { return mBakedTextures; }

 private:
  template <class T, u32 N>
  typename TResourceCache<T, N>::TRef GetOrCreate(TResourceCache<T, N>& cache, const resFileId& file,
                                                   const qot::THashValue<N>& key, const gal::TResourceLoader& loader,
                                                   const gal::TResourceListener& listener);
  // The root of the file when its digest moved since the last read (stored into the key); an
  // empty lock with unchanged set when it did not.
  resRef ReadIfChanged(gal::CResource* resource, const dtl::any& argument, u32 words, bool& unchanged);
  bool LoadTexture(gal::CResource* resource, const dtl::any& argument);
  bool LoadShader(gal::CResource* resource, const dtl::any& argument);
  bool LoadGeometry(gal::CResource* resource, const dtl::any& argument);
  bool LoadBakedTexture(gal::CResource* resource, const dtl::any& argument);
  void OnTextureEvent(const gal::CResource* resource, gal::Resource::EEvent event);
  void OnShaderEvent(const gal::CResource* resource, gal::Resource::EEvent event);
  void OnGeometryEvent(const gal::CResource* resource, gal::Resource::EEvent event);
  void OnBakedTextureEvent(const gal::CResource* resource, gal::Resource::EEvent event);
  void ForgetCaches();
  void RegisterActions();

  CAPI* mAPI = nullptr;
  res::CResManager* mResources = nullptr;
  dtl::vector<TVisualFactory> mVisualKinds;
  TResourceCache<gal::CTexture, 4> mTextures;
  TResourceCache<gal::CShader, 4> mShaders;
  TResourceCache<gal::CGeometry, 5> mGeometries;
  TResourceCache<gal::CBakedTexture, 4> mBakedTextures;
  TActions mActions;
};

}  // namespace qoz::gfx

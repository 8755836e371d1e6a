#include "gfx/api/CManager.h"

#include <new>

#include "gal/CRenderAPI.h"
#include "gal/ProceduralGeometry.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CVisualPS.h"
#include "gfx/api/CVisualStd.h"
#include "gfx/desc/MaterialDesc.h"
#include "gfx/visuals/EffectVisuals.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"
#include "res/EType.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisStd("visStd");
const qot::HashStringConst kType("Type");

}  // namespace

CManager::CManager() { RegisterActions(); }

CManager::~CManager() { Shutdown(); }

void CManager::RegisterActions() {
  struct TStore {
    TActions* actions;
    void Store(const CScnAction::TConstRef& action) {
      if (CScnAction::TConstRef* stored = actions->get(action->GetName())) *stored = action;
      else actions->insert(action->GetName(), action);
    }
  } store{&mActions};
  MakeBuiltInActions(dtl::delegate<void(const CScnAction::TConstRef&)>(&store, &TStore::Store));
}

bool CManager::Init(CAPI* aAPI, res::CResManager* aResManager) {
  QOZ_ASSERT_MSG(aAPI, "CManager::Init: CAPI can't be null here!!");
  QOZ_ASSERT_MSG(aResManager, "CManager::Init: CResManager can't be null here!!");
  mAPI = aAPI;
  mResources = aResManager;
  if (!aAPI || !aResManager || !aResManager->IsInitialized()) {
    Shutdown();
    return false;
  }
  RegisterVisualType(TVisualFactory{CVisualStd::GetKindName(), &CVisualStd::Create, &CVisualStd::Delete});
  RegisterVisualType(TVisualFactory{CVisualPS::GetKindName(), &CVisualPS::Create, &CVisualPS::Delete});
  u32 effects = 0;
  const TEffectKind* kinds = GetEffectKinds(effects);
  for (u32 i = 0; i < effects; ++i)
    RegisterVisualType(TVisualFactory{kinds[i].mName(), kinds[i].mCreate, kinds[i].mDelete});
  qot::io::AddFileListener(qot::io::TFileListener(this, &CManager::OnFilesChanged));
  return true;
}

void CManager::Shutdown() {
  if (mAPI) {
    PurgeUnused();
    if (qot::io::CFileSystem* files = qot::io::CFileSystem::Peek())
      files->RemoveListener(qot::io::TFileListener(this, &CManager::OnFilesChanged));
    mAPI = nullptr;
  }
  ForgetCaches();
  mActions.free_mem();
  mVisualKinds.free_mem();
  mResources = nullptr;
}

CManager* CManager::Get() {
  CAPI* api = CAPI::Get();
  return api ? api->GetManagerPtr() : nullptr;
}

resRef CManager::LoadResource(const resFileId& file) const {
  if (file.IsEmpty() || !mResources) return resRef();
  return mResources->Load(file);
}

resRef CManager::ResolveResource(const resLock& cell) const {
  if (cell.GetType() == res::TYPE_FILEID) return LoadResource(cell.GetFileId());
  return cell.GetRef();
}

gal::CTexture::TRef CManager::CreateTexture(const qot::HashStringNS& name, const gal::TResourceLoader& loader,
                                            const dtl::any& argument, bool loadNow) {
  return gal::CTexture::Create(name, loader, argument, loadNow);
}

gal::CGeometry::TRef CManager::CreateGeometry(const qot::HashStringNS& name, u32 primitive, u32 first, u32 second,
                                              u32 third, const dtl::any& user) {
  // The generator becomes the geometry's loader, so a context loss rebuilds the mesh from the same values.
  gal::CGeometry::TRef geometry = gal::CGeometry::Create(name, gal::TResourceLoader(), dtl::any(), false);
  if (!geometry || !gal::pg::SetupGeometry(geometry.get(), primitive, third, first, second, user))
    return gal::CGeometry::TRef();
  return geometry;
}

int CManager::AddVisualFactory(const TVisualFactory& factory) {
  return mVisualKinds.push_back(factory) ? 1 : 0;
}

CVisual::TRef CManager::CreateVisual(const resRef& description, const qot::HashStringNS& kind) const {
  const qot::HashStringNS& name = kind.IsEmpty() ? kVisStd.Get() : kind;
  for (const TVisualFactory& f : mVisualKinds)
    if (f.mKind == name && f.mCreate) return CVisual::TRef(f.mCreate(description, name));
  return CVisual::TRef();
}

CVisual::TRef CManager::CreateVisual(const resLock& description, const qot::HashStringNS& kind) const {
  const qot::HashStringNS& name = kind.IsEmpty() ? kVisStd.Get() : kind;
  if (name == kVisStd.Get()) return CVisual::TRef(CVisualStd::Create(description));
  if (name == CVisualPS::GetKindName()) return CVisual::TRef(CVisualPS::Create(description));
  if (const TEffectKind* effect = FindEffectKind(name)) return CVisual::TRef(effect->mCreateFrom(description));
  return CreateVisual(description.IsRoot() ? description.GetRef() : resRef(), name);
}

CVisual::TRef CManager::CreateVisualFromFile(const resFileId& file) const {
  const resRef root = LoadResource(file);
  if (root.IsEmpty()) return CVisual::TRef();
  const qot::HashStringNS kind = resLock(root).DictFind(kType.Get()).AsId(qot::HashStringNS());
  return CreateVisual(root, kind);
}

void CManager::DestroyVisual(CVisual* visual) const {
  const qot::HashStringNS kind = visual->GetType();
  for (const TVisualFactory& f : mVisualKinds) {
    if (f.mKind == kind && f.mDestroy) {
      f.mDestroy(visual);
      return;
    }
  }
  DestroyOrphanVisual(visual);
}

void CManager::DestroyOrphanVisual(CVisual* visual) {
  // A built-in kind goes back to its own pool even with the manager gone; any other kind came from
  // the engine allocator.
  if (visual->GetType() == CVisualStd::GetKindName()) CVisualStd::Delete(visual);
  else if (visual->GetType() == CVisualPS::GetKindName()) CVisualPS::Delete(visual);
  else if (const TEffectKind* effect = FindEffectKind(visual->GetType())) effect->mDelete(visual);
  else cfg::DestroyObject(0, visual);
}

CMaterial::TRef CManager::CreateMaterial(const gal::CShader::TRef& shader, const resRef& description) const {
  return CreateMaterial(shader, resLock(description));
}

CMaterial::TRef CManager::CreateMaterial(const gal::CShader::TRef& shader, const resLock& params) const {
  CMaterial::TRef material = CMaterial::Create();
  if (!material || !material->SetShader(shader)) return CMaterial::TRef();
  // A material whose parameters do not read is not handed out half made.
  if (params.IsValid() && !LoadMaterialParams(params, *material)) return CMaterial::TRef();
  return material;
}

dtl::CRefPtr<CFilter> CManager::CreateFilter(const resFileId& file) const {
  CFilterFactory* filters = CFilterFactory::Exists() ? CFilterFactory::Get() : nullptr;
  return filters ? filters->CreateFromFile(mAPI, file) : CFilter::TRef();
}

bool CManager::RegisterAction(const CScnAction::TConstRef& action) {
  if (!action || mActions.get(action->GetName())) return false;
  return mActions.insert(action->GetName(), action).second;
}

void CManager::UnregisterAction(const qot::HashStringNS& name) {
  if (IsBuiltInAction(name)) return;
  mActions.erase(name);
}

CScnAction::TConstRef CManager::FindAction(const qot::HashStringNS& name) const {
  const CScnAction::TConstRef* found = mActions.get(name);
  return found ? *found : CScnAction::TConstRef();
}

bool CManager::UnloadDeviceResources() {
  PurgeUnused();
  if (gal::CRenderManager* render = CAPI::GetRenderManager()) render->UnloadResources();
  return true;
}

bool CManager::ReloadDeviceResources() {
  gal::CRenderManager* render = CAPI::GetRenderManager();
  return render && render->ReloadResources();
}

}  // namespace qoz::gfx

#include "gfx/api/CRenderer.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

CFilterFactory* gFactory = nullptr;
const char* gLastNotAvailable = "";
u32 gNotAvailableCount = 0;

}  // namespace

int NotAvailable(const char* what) {
  gLastNotAvailable = what ? what : "";
  ++gNotAvailableCount;
  return 0;
}

const char* GetLastNotAvailable() { return gLastNotAvailable; }
u32 GetNotAvailableCount() { return gNotAvailableCount; }

bool CRenderer::Render(const TRenderParams&) { return NotAvailable("scene rendering") != 0; }

CFilterFactory* CFilterFactory::Get() {
  if (!gFactory) gFactory = cfg::CreateObject<CFilterFactory>(0);
  return gFactory;
}

void CFilterFactory::Destroy() {
  cfg::DestroyObject(0, gFactory);
  gFactory = nullptr;
}

bool CFilterFactory::Exists() { return gFactory != nullptr; }

void CFilterFactory::Register(const qot::HashStringNS& name, TFilterCreate create) {
  for (u32 i = 0; i < mKinds.size(); ++i) {
    if (mKinds[i] == name) {
      mCreates[i] = create;
      return;
    }
  }
  if (!mKinds.push_back(name)) return;
  if (!mCreates.push_back(create)) mKinds.pop_back();
}

bool CFilterFactory::Has(const qot::HashStringNS& name) const {
  for (const qot::HashStringNS& k : mKinds)
    if (k == name) return true;
  return false;
}

CFilter* CFilterFactory::Create(CAPI* api, const qot::HashStringNS& kind, const qot::HashStringNS& name,
                                const res::CResLock* description) const {
  for (u32 i = 0; i < mKinds.size(); ++i)
    if (mKinds[i] == kind && mCreates[i]) return mCreates[i](api, name, description);
  return nullptr;
}

#define QOZ_GFX_FILTER_CREATE(Name)                                                   \
  CFilter* Name::Create(CAPI*, const qot::HashStringNS&, const res::CResLock*) {     \
    NotAvailable("post-process filter " #Name);                                        \
    return nullptr;                                                                    \
  }
QOZ_GFX_FILTER_CREATE(CFilterAdd)
QOZ_GFX_FILTER_CREATE(CFilterBrightPass)
QOZ_GFX_FILTER_CREATE(CFilterChain)
QOZ_GFX_FILTER_CREATE(CFilterBlur)
QOZ_GFX_FILTER_CREATE(CFilterCopy)
QOZ_GFX_FILTER_CREATE(CFilterLuminance)
QOZ_GFX_FILTER_CREATE(CFilterDOF)
QOZ_GFX_FILTER_CREATE(CFilterRGBSeparation)
QOZ_GFX_FILTER_CREATE(CFilterPad)
#undef QOZ_GFX_FILTER_CREATE

}  // namespace qoz::gfx

#include "gfx/api/CVisualStd.h"

#include "gfx/api/CRenderer.h"
#include "res/EType.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisStd("visStd");

// Until the mesh description reader lands a visual is filled in code: only an empty description
// (none, or a dictionary without keys) reads; anything else answers "not available yet".
bool ReadStd(CVisualStd& visual, const resLock& description) {
  visual.Init(0);
  const u32 type = description.GetType();
  if (type == u32(res::TYPE_NONE) || (type == u32(res::TYPE_DICT) && description.GetSize() == 0)) return true;
  NotAvailable("visual description reader");
  return false;
}

}  // namespace

qot::HashStringNS CVisualStd::GetType() const { return kVisStd.Get(); }

const qot::HashStringNS& CVisualStd::GetKindName() { return kVisStd.Get(); }

CVisualFactory<CVisualStd>& CVisualStd::GetFactory() {
  // Never destroyed: visuals held by statics may be released after the program's statics go.
  static CVisualFactory<CVisualStd>* sFactory = ::new CVisualFactory<CVisualStd>(&ReadStd);
  return *sFactory;
}

CVisual* CVisualStd::Create(const resRef& description, const qot::HashStringNS& kind) {
  return GetFactory().visual_create(description, kind);
}

void CVisualStd::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx

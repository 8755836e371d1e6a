#include "gfx/api/CVisualStd.h"

#include "gfx/api/CRenderer.h"
#include "gfx/desc/StdVisualDesc.h"
#include "res/EType.h"

namespace qoz::gfx {

namespace {

const qot::HashStringConst kVisStd("visStd");

// Without a description the visual is filled in code; a description is read whole.
bool ReadStd(CVisualStd& visual, const resLock& description) {
  if (description.GetType() == u32(res::TYPE_NONE)) return visual.Init(0) != 0;
  return LoadStdVisualDesc(description, visual, resLock(), qotTaskQueue());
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

CVisual* CVisualStd::Create(const resLock& description) {
  return GetFactory().visual_create(description, kVisStd.Get());
}

void CVisualStd::Delete(CVisual* visual) { GetFactory().visual_delete(visual); }

}  // namespace qoz::gfx

#include "qot/io/CPathHolder.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::qot::io {

CPathHolder::~CPathHolder() {
  Unload();
  mFolder = CPath();
}

CPathHolder* CPathHolder::Create(const CPath& folder) {
  return cfg::CreateObject<CPathHolder>(0, cfg::TMemoryMonitorInfo(), folder);
}

CPathHolder* CPathHolder::FindChild(const CPath& folder) const {
  for (const dtl::CRefPtr<CPathHolder>& child : mChildren) {
    if (child && child->GetFolder().IsSameFolder(folder)) return child.get();
  }
  return nullptr;
}

void CPathHolder::Unload() {
  mChildren.clear();
  mFiles.clear();
  mLoaded = 0;
}

}  // namespace qoz::qot::io

#include "CCachedRes.h"

namespace qoz::res {

u32 CCachedRes::sLive = 0;

CCachedRes::CCachedRes() : CRes(true) { ++sLive; }

CCachedRes::~CCachedRes() {
  mKey.reset();
  --sLive;
}

const char* CCachedRes::GetName() const {
  if (mKind == kFromEditable) return "Editable resource";
  const TFileKey* key = GetFileKey();
  return key ? key->first.GetFullPath() : "";
}

void CCachedRes::SetFileKey(const resFileId& id, const qot::THashValue<4>& hash) {
  mKey = TFileKey(id, hash);
  mKind = kFromFile;
}

void CCachedRes::SetEditKey(const qot::THashValue<4>& digest) {
  mKey = digest;
  mKind = kFromEditable;
}

}  // namespace qoz::res

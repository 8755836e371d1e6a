#include "Social/CLinkClosure.h"

#include "Social/CHelper.h"
#include "res/CRes.h"
#include "sal/crt.h"

namespace qoz::social::catalogue {

namespace {
const qot::HashStringConst kGlenwickLiteType("GlenwickLite");
}

bool LoadDocument(const char* fileName, res::CRes& document) {
  char path[resFileId::kMaxFullPath + 1];
  if (sal::SPrintf(path, s32(sizeof(path)), "data/qzb/%s", fileName ? fileName : "") >= s32(sizeof(path))) return false;
  return CHelper::LoadResFile(resFileId(path), document);
}

bool LoadFurtherDocument(const resLock& path, res::CRes& document) {
  const char* file = path.GetType() == res::TYPE_STRING ? path.AsString(nullptr) : nullptr;
  if (!file || sal::StrLen(file) > resFileId::kMaxFullPath) return false;
  return CHelper::LoadResFile(resFileId(file), document);
}

s32 CommunityOf(const resLock& entry) {
  return IdOf(entry.DictFind("CommunityType")) == kGlenwickLiteType.Get() ? CHelper::kGlenwickLite : CHelper::kGameCenter;
}

void ReadIcons(const resLock& entry, bool withSprites, CHelper::TIconList& out) {
  const resLock icons = entry.DictFind("Icons");
  if (withSprites) CHelper::CreateIconSprites(icons, out);
  else CHelper::CreateIconList(icons, out);
}

}  // namespace qoz::social::catalogue

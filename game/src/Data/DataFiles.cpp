#include "Data/DataFiles.h"

#include "gut/CGameApp.h"
#include "qot/io/CPath.h"
#include "qot/mem/memory.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

bool IsDotDot(const char* begin, u32 n) { return n == 2 && begin[0] == '.' && begin[1] == '.'; }

// No ".." component and no drive prefix in a folder or name text.
bool IsPlainRelative(const char* text) {
  if (!text || !*text) return true;
  if (!qot::io::CPath::IsRelative(text) || text[0] == '\\' || text[0] == '/') return false;
  u32 start = 0;
  for (u32 i = 0;; ++i) {
    const char c = text[i];
    if (c == '/' || c == '\\' || c == 0) {
      if (IsDotDot(text + start, i - start)) return false;
      if (start == 0 && i == 2 && text[1] == ':') return false;
      if (c == 0) return true;
      start = i + 1;
    }
  }
}

}  // namespace

resLock LockDataFile(const resFileId& file) {
  if (file.IsEmpty()) return resLock();
  CGameApp* app = CGameApp::GetInstance();
  if (app && app->GetEngine()) return app->GetEngine()->LockResource(file);
  res::CResManager* manager = qot::GetResManager();
  return manager ? resLock(manager->Load(file)) : resLock();
}

bool IsConfinedDataFile(const resFileId& file) {
  if (file.GetPathFlag()) return false;
  return IsPlainRelative(file.GetFolderId().c_str()) && IsPlainRelative(file.GetNameId().c_str()) &&
         !sal::StrChr(file.GetNameId().c_str(), '/') && !sal::StrChr(file.GetNameId().c_str(), '\\');
}

bool ReadDataFile(const resLock& cell, resFileId* out) {
  if (!out) return false;
  if (cell.IsEmpty()) {
    *out = resFileId();
    return true;
  }
  const u32 type = cell.GetType();
  if (type != res::TYPE_FILEID && type != res::TYPE_STRING && type != res::TYPE_ID) return false;
  // The text as written: a path that normalising would fold back inside is still refused.
  if (type == res::TYPE_STRING && !IsPlainRelative(cell.GetString())) return false;
  const resFileId file = cell.AsFileId(resFileId());
  if (!IsConfinedDataFile(file)) return false;
  *out = file;
  return true;
}

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const u32 n = sal::StrLen(text) + 1;
  char* copy = static_cast<char*>(qot::mem::Alloc(n, 0, nullptr));
  if (copy) sal::MemCopy(copy, text, n);
  return copy;
}

void FreeText(char* text) { qot::mem::Free(text, nullptr); }

void ReplaceText(char** slot, const char* text) {
  if (!slot) return;
  char* copy = CopyText(text);
  FreeText(*slot);
  *slot = copy;
}

void CopyTextCut(char* out, u32 capacity, const char* text) {
  if (!out || !capacity) return;
  u32 n = 0;
  if (text)
    for (; n + 1 < capacity && text[n]; ++n) out[n] = text[n];
  out[n] = 0;
}

}  // namespace qoz::game

#include "gut/ConfigFileLocator.h"

#include "gut/CGameApp.h"
#include "qot/io/CFileId.h"
#include "qot/modules/Services.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "res/resFileId.h"
#include "sal/crt.h"
#include "sal/platform.h"

namespace qoz::gut {
namespace {

qot::CCommandLine ProcessCommandLine() {
  int count = 0;
  const char* const* args = nullptr;
  sal::GetCommandLine(count, args);
  qot::CCommandLine line;
  line.Set(count, args);
  return line;
}

resLock AppConfig() {
  const CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetConfigRoot() : resLock();
}

// A file-id entry under the option's name, as text; null when there is none.
bool EntryFile(const resLock& section, const char* option, char* out, u32 capacity) {
  const resLock cell = section.DictFind(option);
  if (cell.GetType() != res::TYPE_FILEID) return false;
  const qot::io::CFileId id = resFileId(cell.AsFileId(resFileId())).GetFileId();
  const char* path = id.GetFullPath();
  if (!path || !*path) return false;
  sal::SPrintf(out, s32(capacity), "%s", path);
  return true;
}

}  // namespace

bool LocateConfigFile(const qot::CCommandLine& line, const resLock& appConfig, const char* option,
                      const char* defaultName, resLock& out, char* path, u32 capacity) {
  out = resLock();
  char file[1024] = {};
  if (line.HasOption(option)) {
    line.GetOptionString(option, file, s32(sizeof file), "");
  } else {
    char found[1024];
    if (EntryFile(appConfig.DictFind("ClientsInfo"), option, found, sizeof found))
      sal::SPrintf(file, s32(sizeof file), "%s", found);
    if (EntryFile(appConfig.DictFind("ServersInfo"), option, found, sizeof found))
      sal::SPrintf(file, s32(sizeof file), "%s", found);
  }
  if (!file[0]) sal::SPrintf(file, s32(sizeof file), "%s", defaultName);
  if (path && capacity) sal::SPrintf(path, s32(capacity), "%s", file);
  res::CResManager* manager = qot::GetResManager();
  if (!manager) return false;
  out = resLock(manager->Load(resFileId(qot::io::CFileId(file))));
  return out.IsValid();
}

bool LocateConfigFile(const char* option, const char* defaultName, resLock& out, char* path, u32 capacity) {
  return LocateConfigFile(ProcessCommandLine(), AppConfig(), option, defaultName, out, path, capacity);
}

}  // namespace qoz::gut

#pragma once
// The application's folders, each ending in "/" and recomputed on every request:
// - bundle (read-only game data): $QOZ_DATA_DIR, else the folder "data/" beside the executable;
// - save (writable data): $QOZ_SAVE_DIR, else $XDG_DATA_HOME/quillbrawler/, else
//   ~/.local/share/quillbrawler/;
// - cache: $QOZ_CACHE_DIR, else $XDG_CACHE_HOME/quillbrawler/, else ~/.cache/quillbrawler/.
// The save and cache folders are created (mode 0700) when missing.
#include "sal/types.h"

namespace qoz::sal {

void InitPaths();
const char* GetBundlePath();
const char* GetSavePath();
const char* GetCachePath();

// The existing folder's real path (links, "." and ".." resolved, a relative path taken from the
// working folder), ending in "/"; false (out empty) when it does not exist or does not fit.
bool GetRealFolder(const char* path, char* out, s32 capacity);

// File sharing ($QOZ_FILE_SHARING set to 1, "true" or "yes") is on and the save folder holds an
// entry whose name contains "core.pak" (letter case ignored); the runtime then roots its files at
// the save folder.
bool HasSharedCorePackage();
inline bool IsCorePakShared() { return HasSharedCorePackage(); }

}  // namespace qoz::sal

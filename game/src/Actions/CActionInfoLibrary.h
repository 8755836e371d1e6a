#pragma once
// Every action file the game has read, each read once on first request: one description map per
// entity type the file has a section for, or one for any type. Entity action managers get copies of
// the maps' lists; the descriptions themselves live until the library goes at the end of the game.
#include "Actions/CActionInfoMap.h"
#include "Game/CSingleton.h"
#include "qot/dtl/map.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CActionInfoLibrary {
 public:
  static CActionInfoLibrary* Get() {
    CSingleton<CActionInfoLibrary>::Create();
    return CSingleton<CActionInfoLibrary>::Get();
  }

  CActionInfoLibrary() = default;
  ~CActionInfoLibrary();
  CActionInfoLibrary(const CActionInfoLibrary&) = delete;
  CActionInfoLibrary& operator=(const CActionInfoLibrary&) = delete;

  // Appends to out the file's descriptions for that entity type, or failing that its descriptions
  // for any type (section ENTITY_TYPE_ANY, "any" in the file). False without a name or out, for a file that cannot be read or has no usable
  // section, or when neither section exists.
  bool GetInfos(s32 entityType, const char* fileName, CActionInfoMap* out);

  // Reads the sections of a file whose root is already at hand (ReadFile locks it from the data
  // folders); false when none of them loads, and the file is then not kept. A file already kept is
  // left as it is.
  bool LoadRoot(const resFileId& file, const resLock& root);

  // Files read so far (a file none of whose sections loaded is not kept).
  u32 GetFileCount() const { return mFiles.size(); }

 private:
  using TSections = dtl::map<s32, CActionInfoMap*>;
  bool ReadFile(const resFileId& file);

  dtl::map<resFileId, TSections> mFiles;
};

}  // namespace qoz::game

#pragma once
// The table of the game's data documents: every reader names its document by a fixed index and asks
// the table for the file, so no reader spells a path. Each index has the release file, which the game
// loads, and the development-source file of the same document, which only the entity editor writes.
// Three entries are renamed at run time: the HUD of this device (3), its layout (4) and the entity file
// of the current level (8).
#include "Game/CSingleton.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::game {

class CTarvockFileRegistry {
 public:
  static constexpr u32 kFileCount = 30;

  // Fetches the singleton, creating it first when needed.
  static CTarvockFileRegistry* Get();

  CTarvockFileRegistry();
  ~CTarvockFileRegistry();
  CTarvockFileRegistry(const CTarvockFileRegistry&) = delete;
  CTarvockFileRegistry& operator=(const CTarvockFileRegistry&) = delete;

  // A fresh file id (folder, name and extension; nothing cached) into out. False, out untouched, for
  // an index of 30 or more or a null out.
  bool GetFile(u32 index, resFileId* out) const;
  bool GetSourceFile(u32 index, resFileId* out) const;
  // Renames the entry in both tables, keeping folder and extension; a null name is the empty name.
  // The names come from data (level descriptions, the HUD document): a name holding "/", "\" or ".."
  // would lead out of the entry's folder and is refused, as is an index of 30 or more.
  bool SetFileName(u32 index, const char* name);
  bool SetFileNames(u32 index, const char* releaseName, const char* sourceName);
  // The release entry's name, "." and the extension (when there is one); empty past the table.
  qot::HashStringNS GetFileName(u32 index) const;

 private:
  resFileId* mRelease = nullptr;
  resFileId* mSource = nullptr;
};

}  // namespace qoz::game

#pragma once
// The archetype the entities tool's fuzz targets create from: "crate" alone, read once as the game
// reads its entities table, from a file system of its own mounted as "mem".
#include <cstdint>

#include "Entities/CEntityDescLibrary.h"
#include "FuzzOneFileSystem.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "res/ResModule.h"

namespace qoz::fuzz {

inline bool LoadCrateArchetype() {
  static COneFileSystem sTable;
  static const bool sLoaded = [] {
    static const char kTable[] = "{ .entities { .crate { .type dummy .group props } } }";
    sTable.Set(reinterpret_cast<const uint8_t*>(kTable), sizeof kTable - 1);
    res::GetModule();
    qot::LoadModules("res");
    qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &sTable);
    return game::CEntityDescLibrary::Get()->LoadFile(resFileId("mem/entities.bin"), 0) &&
           game::CEntityDescLibrary::Get()->FindRawDesc("crate", nullptr);
  }();
  return sLoaded;
}

}  // namespace qoz::fuzz

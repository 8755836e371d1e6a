#pragma once
// The save store the application's modules keep their records in ("save/..."). The GUI's game-data
// manager will add the device identity, compression and the cipher; until it lands this store
// writes each record as a plain binary resource, under a temporary name renamed into place, so a
// failed save leaves the previous record as it was.
#include "res/CRes.h"
#include "res/resFileId.h"

namespace qoz::gut {

class CSaveStore {
 public:
  // False (out untouched or cleared) when the file is missing or is not a resource.
  static bool LoadFile(const resFileId& file, res::CRes& out);
  static bool WriteFile(const resFileId& file, const res::CRes& record);
};

}  // namespace qoz::gut

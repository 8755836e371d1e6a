#include "gut/CSaveStore.h"

#include "res/ResFile.h"

namespace qoz::gut {

bool CSaveStore::LoadFile(const resFileId& file, res::CRes& out) { return res::LoadResFile(file, out); }

bool CSaveStore::WriteFile(const resFileId& file, const res::CRes& record) {
  return res::SaveResFile(file, record, res::ECompressionType::NONE);
}

}  // namespace qoz::gut

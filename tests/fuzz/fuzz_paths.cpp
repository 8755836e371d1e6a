// Path texts arrive from packages, remote peers and the command line: every path operation must
// take any bytes without overrunning, and the canonical form must be stable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qot/io/CFileId.h"
#include "qot/io/CFileIdNS.h"
#include "qot/io/CPath.h"

using namespace qoz::qot::io;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two texts: before and after the first NUL.
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t cut = all.find('\0');
  const std::string a = all.substr(0, cut);
  const std::string b = cut == std::string::npos ? std::string() : std::string(all.c_str() + cut + 1);

  CPath pa, pb;
  const bool okA = CPath::Normalize(a.c_str(), pa);
  CPath::Normalize(b.c_str(), pb);
  if (pa.GetLength() > CPath::kMaxLength) abort();
  if (okA) {
    CPath again;
    if (!CPath::Normalize(pa.GetText(), again) || again != pa) abort();  // the canonical form is stable
  }
  CPath::IsRelative(a.c_str());
  CPath::IsRoot(pa);
  const CPath parent = CPath::GetParent(pa);
  if (parent.GetLength() > pa.GetLength()) abort();
  CPath::GetFirstComponent(pa);
  CPath::GetLastComponent(pa);
  CPath::HasPrefix(pa, pb);
  const CPath rel = CPath::MakeRelative(pa, pb);
  if (rel.GetLength() > CPath::kMaxLength && rel != pa) abort();
  CPath combined;
  CPath::Combine(pb, pa, combined);

  CFileId id;
  id.SetFromFullPath(a.c_str());
  if (const char* full = id.GetFullPath()) {
    if (std::strlen(full) > CPath::kMaxLength) abort();
  }
  id.GetFullPathString();
  CFileIdNS key(id);
  key.GetFullPath();
  key.GetFullName();
  CFileId two(b.c_str(), a.c_str());
  two.GetFullPath();
  SkipFirstFolder(a.c_str());
  return 0;
}

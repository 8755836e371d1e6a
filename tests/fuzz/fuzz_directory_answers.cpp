// The directory client's reading of the directory server's answers: the answer's bytes (a text
// document is turned into the binary tree it describes first), read as a version answer and as a
// services answer, whose services are copied only within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzOneFileSystem.h"
#include "FuzzResRuntime.h"
#include "com/comDirectory.h"
#include "com/comDocuments.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/EditRes.h"
#include "res/IOWriter.h"
#include "res/ParseText.h"
#include "res/ResFile.h"

namespace {
using namespace qoz;

fuzz::COneFileSystem gFiles;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = fuzz::StartResources(gFiles);
  if (!started) abort();
  qot::CDynamicMemOutputStream binary;
  {
    qot::CMemInputStream in(data, u32(size));
    res::EditRes tree;
    res::CRes parsed;
    res::IOWriter writer;
    if (res::ParseTextToEditRes(&in, tree) && res::EditRes::ToRes(tree, parsed) &&
        writer.Save(&binary, parsed, res::ECompressionType::NONE)) {
      data = binary.mData;
      size = binary.mSize;
    }
  }
  qot::CMemInputStream in(data, u32(size));
  res::CRes tree;
  if (!res::LoadResStream(&in, tree)) return 0;
  const resLock answer(&tree);
  (void)com::ReadTransaction(answer);
  qot::HashStringNS version, text;
  u32 type = 0;
  com::ReadVersionAnswer(answer, &version, &text, &type);
  dtl::vector<comDirectory::TDirectoryData> services;
  if (com::ReadDirectoryServices(answer, services)) {
    if (services.size() > com::CDirectory::kMaxServices) abort();
    for (const comDirectory::TDirectoryData& s : services)
      if (s.mParams.GetApproxSize() > 16 * com::CDirectory::kMaxParamsBytes) abort();
  } else if (!services.empty()) {
    abort();
  }
  return 0;
}

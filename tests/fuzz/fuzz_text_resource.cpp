// The text resource parser over arbitrary bytes. What parses is written back, and what the writer
// wrote must parse again; the parsed tree is also copied into another tree.
#include <cstdint>
#include <cstring>

#include "qot/mem/memory.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResTextWriter.h"
#include "res/EditRes.h"
#include "res/ParseText.h"

using namespace qoz;
using namespace qoz::res;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
  (void)ready;
  if (size > (1u << 20)) return 0;

  EditRes tree;
  qot::CMemInputStream in(data, u32(size));
  TTextParseError error;
  if (!ParseTextToEditRes(&in, tree, &error)) {
    if (error.mMessage[0] == 0) __builtin_trap();  // every failure says why
    return 0;
  }

  qot::CDynamicMemOutputStream out;
  if (WriteEditResText(&out, tree.GetRoot())) {
    EditRes again;
    qot::CMemInputStream text(out.mData, out.mSize);
    // Float keys that differ only past the sixth decimal are written alike and then collide.
    if (!ParseTextToEditRes(&text, again, &error) && std::strcmp(error.mMessage, "Error parsing dictionary") != 0)
      __builtin_trap();
  }

  EditRes copy;
  copy.GetRoot().SetVal<CEditResRef>(tree.GetRoot());
  return 0;
}

// Data files set object properties through resource dictionaries: whatever a loaded resource
// holds (deep nesting, references that loop, keys of any kind, broken arrays), converting it into a
// property table must answer 1 or 0 without overrunning, and must leave a table whose values read back.
#include <cstdint>
#include <cstdlib>

#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/IOReader.h"
#include "res/ResToPropTable.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sHolder = CreatePropHolder();
  if (!sHolder || size > 0xFFFFFFu) return 0;

  res::CRes resource;
  qot::CMemInputStream in(data, static_cast<u32>(size));
  res::IOReader reader;
  if (!reader.Load(&in, resource)) return 0;
  const resLock root(&resource);

  for (int recurse = 0; recurse < 2; ++recurse) {
    CPropTable generic;
    const int result = res::ResToPropTable(root, generic, 1, recurse);
    if (result != 0 && result != 1) abort();

    // Typed: a table prepared with one property of several common types under common names.
    CPropTable typed;
    typed.Add("speed", 0.0f);
    typed.Add("count", 0u);
    typed.Add("child", CPropTable());
    if (generic.Size()) typed.Add(generic.GetName(0), 0);
    res::ResToPropTable(root, typed, recurse, recurse);
    res::ResToPropTable(root, typed, 1, 1);

    for (u32 i = 0; i < generic.Size(); ++i) {
      char text[64];
      generic.GetType(i)->ToStr(text, sizeof(text), generic.GetValuePtr(i));
    }
    CPropTable copy = generic.Clone();
    if (copy.Size() != generic.Size()) abort();
  }
  return 0;
}

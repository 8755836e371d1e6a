#pragma once
// Descriptions written as text, and descriptions written by the writers flattened back into a
// resource, for the reader and writer suites.
#include <string>

#include "GfxFixture.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

namespace qoz::test {

// A resource parsed from text; empty (no root) when the text does not parse.
class TextDoc {
 public:
  explicit TextDoc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ok = res::ParseTextToRes(&in, doc);
  }
  resLock Root() { return ok ? resLock(&doc) : resLock(); }
  res::CRes doc;
  bool ok = false;
};

// An editable dictionary a writer fills, then read back as a resource.
class WrittenDoc {
 public:
  WrittenDoc() { edit.Root().SetType(res::TYPE_DICT); }
  res::CEditResRef Dict() { return edit.Root(); }
  resLock Flatten() {
    flat.Clear();
    return res::EditRes::ToRes(edit, flat) ? resLock(&flat) : resLock();
  }
  res::EditRes edit;
  res::CRes flat;
};

}  // namespace qoz::test

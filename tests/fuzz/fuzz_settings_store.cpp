// The saved settings are read back from the save folder, where anything may have been written: whatever
// the file holds (a binary resource or its text form), handing its dictionaries to the persistent
// providers must stay in bounds, and what they took must write back.
#include <cstdint>

#include "FuzzResDocument.h"
#include "gut/GuiServices.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  gui::CKeyValueProvider settings(qot::HashStringNS("GlobalSettings"), true);
  settings.Load(root.DictFind("GlobalSettings"));
  settings.Load(root);
  for (u32 i = 0; i < settings.GetCount() && i < 4; ++i) settings.GetString(qot::HashStringNS("sensitivity"));
  res::EditRes tree;
  res::CEditResRef dictionary = tree.GetRoot();
  settings.Save(dictionary);
  res::CRes written;
  res::EditRes::ToRes(tree, written);
  return 0;
}

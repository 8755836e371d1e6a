// Atlas descriptions come from data files: whatever the input holds (a binary resource or its text
// form), reading it as an atlas's description and looking up every sprite it names, and a few it does
// not, must stay within bounds; every sprite kept lies inside the declared atlas. The same bytes as a
// path from a layout must be judged without reading past their end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzResDocument.h"
#include "gui/CAssetManager.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"
#include "res/EType.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sReady =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), CreatePropHolder(),
       true);
  if (!sReady || size > 0xFFFFFu) return 0;
  const std::string path(reinterpret_cast<const char*>(data), size);
  gui::IsResourcePath(path.c_str());
  // As a file id too: one too long for a full path is judged by its parts.
  gui::IsResourcePath(resFileId(path.c_str()));

  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock root(&resource);
  gui::CAtlas atlas(resFileId("gui.tex"), nullptr);
  atlas.ReadDescription(root);
  if (atlas.GetSizeX() > gui::CAtlas::kMaxSide || atlas.GetSizeY() > gui::CAtlas::kMaxSide) abort();
  const resLock elements = root.DictFind("Elements");
  const u32 count = elements.GetType() == res::TYPE_DICT ? elements.GetSize() : 0;
  if (atlas.GetSpriteCount() > count) abort();
  for (u32 i = 0; i < count; ++i) {
    const resLock key = elements.DictKey(i);
    if (key.GetType() != res::TYPE_ID && key.GetType() != res::TYPE_STRING) continue;
    const gui::CAtlas::TSpriteInfo* s = atlas.FindSprite(key.AsId(qot::HashStringNS()));
    if (s && (u64(s->mX) + s->mSizeX > atlas.GetSizeX() || u64(s->mY) + s->mSizeY > atlas.GetSizeY())) abort();
  }
  atlas.FindSprite(qot::HashStringNS("buttons/ok.png"));
  atlas.FindSprite(qot::HashStringNS());
  return 0;
}

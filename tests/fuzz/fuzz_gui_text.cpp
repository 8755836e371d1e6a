// Texts come from data files and players: the input is a text, a NUL byte, then a font resource
// (binary or text form). Laying the text out with that font in slots 0 and 2 (escapes, splitting,
// alignments), rendering it with every effect into an image and asking for caret positions must
// stay within the text, the font and the image.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzResDocument.h"
#include "gui/CFont.h"
#include "gui/CText.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool sReady =
      (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), CreatePropHolder(),
       true);
  if (!sReady || size > 0xFFFFFu) return 0;
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!split) return 0;
  const std::vector<char> text(data, split + 1);  // NUL-terminated
  res::CRes resource;
  if (!fuzzres::ReadDocument(split + 1, size - size_t(split + 1 - data), resource)) return 0;
  gui::TFontRef font(cfg::CreateObject<gui::CFont>(0));
  if (!font || !font->Load(resLock(&resource))) return 0;
  gui::CFontManager fonts(nullptr);
  fonts.SetFont(0, font);
  fonts.SetFont(2, font);
  std::vector<u32> image;
  for (s32 effect = 0; effect <= 7; ++effect) {
    gui::CTextRenderer renderer;
    renderer.SetStyle(&fonts, 0, GColor<float>(1, 1, 1, 1), GColor<float>(0, 0, 0, 1));
    if (!renderer.LayOut(text.data(), 40 + 30 * effect, 200, effect % 3, effect)) continue;
    s32 w = 0, h = 0;
    renderer.GetImageSize(w, h);
    if (w <= 0 || h <= 0 || w > gui::CTextRenderer::kMaxSide || h > gui::CTextRenderer::kMaxSide) abort();
    image.assign(size_t(w) * size_t(h) + 1, 0);
    image.back() = 0xA5A5A5A5u;
    renderer.Render(image.data(), w, h);
    if (image.back() != 0xA5A5A5A5u) abort();
    s32 x = 0, top = 0, bottom = 0;
    for (u32 pos = 0; pos < text.size(); pos += 7) renderer.GetText().GetCaretRect(pos, x, top, bottom);
  }
  return 0;
}

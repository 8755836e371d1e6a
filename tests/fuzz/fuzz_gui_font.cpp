// Font resources come from data files: whatever the input holds (a binary resource or its text form),
// loading it as a font and then measuring and drawing texts that touch every kind of character must
// stay within the resource's arrays and within the clip of the image drawn into.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzResDocument.h"
#include "gui/CFont.h"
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
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  gui::CFont font;
  if (!font.Load(resLock(&resource))) return 0;
  static const char* const kTexts[] = {"AB ?x", "\xC2\xB7\xE3\x83\xBB", "\xEE\x80\x80\xEE\x80\x81\xEE\x80\x82",
                                       "\xF0\x9F\x98\x80\xFF\x80", "\x01\x7F\xE2\x80\x99"};
  // A 64 x 48 image with a sentinel frame of 8 pixels: the clip is its inside.
  constexpr s32 kW = 64, kH = 48, kFrame = 8;
  std::vector<u32> image(size_t(kW * kH), 0x5A5A5A5Au);
  constexpr s32 kOriginX = 20, kOriginY = 32;
  const gui::CFont::TClip clip{kFrame - kOriginX, kFrame - kOriginY, kW - kFrame - 1 - kOriginX, kH - kFrame - 1 - kOriginY};
  u32* origin = image.data() + kOriginY * kW + kOriginX;
  for (const char* text : kTexts) {
    font.Measure(text, nullptr, 3, 4);
    font.DrawText(text, nullptr, origin, kW, clip, 1.0f, 0.5f, 0.25f);
    font.GetGlyphWidth(text);
    font.GetGlyphOffsetY(text);
  }
  for (u32 g = 0; g < 300; ++g) font.GetKerning(g & 0xFF, g);
  for (s32 y = 0; y < kH; ++y)
    for (s32 x = 0; x < kW; ++x)
      if ((x < kFrame || x >= kW - kFrame || y < kFrame || y >= kH - kFrame) && image[size_t(y * kW + x)] != 0x5A5A5A5Au)
        abort();
  return 0;
}

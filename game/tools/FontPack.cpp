// Makes the game's bitmap font resources from an outline font through FreeType: the characters the
// game's European texts use are rendered in grey at one pixel size, their coverage reduced to the
// engine's five pixel codes (transparent, opaque, four partial levels) and packed with their
// metrics, the font's kerning between them and its line metrics into a "font" resource in the text
// form every document of data/ has (gui/CFont.h describes the keys); the game's packer turns it
// into the binary form. Run by scripts/fonts over Debian's DejaVu fonts, never by hand.
//
// usage: quillbrawler_fontpack <outline font> <pixel size> <output>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/BinArray.h"
#include "res/CEditResRef.h"
#include "res/CEditResTextWriter.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/ResModule.h"
#include "sal/platform.h"

using namespace qoz;

namespace {

struct TGlyph {
  u16 code = 0;
  s8 offsetX = 0, offsetY = 0, advance = 0;
  u8 width = 0, height = 0;
  u32 bitOffset = 0;
  u32 index = 0;  // FreeType's, for kerning
};

// Printable ASCII, Latin-1 and the punctuation the texts use.
std::vector<u32> Characters() {
  std::vector<u32> codes;
  for (u32 c = 0x20; c < 0x7F; ++c) codes.push_back(c);
  for (u32 c = 0xA0; c <= 0xFF; ++c) codes.push_back(c);
  for (u32 c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu}) codes.push_back(c);
  return codes;
}

s8 ClampS8(long v) { return s8(v < -128 ? -128 : v > 127 ? 127 : v); }

class CBitWriter {
 public:
  void Bit(u32 b) {
    if ((mBits >> 3) >= mBytes.size()) mBytes.push_back(0);
    mBytes[mBits >> 3] |= u8(b << (mBits & 7));
    ++mBits;
  }
  // Coverage to the nearest pixel code.
  void Pixel(u32 coverage) {
    if (coverage < 0x20) return Bit(0);
    if (coverage >= 0xE8) return Bit(1), Bit(0);
    static constexpr u32 kLevels[4] = {0x40, 0x70, 0xA0, 0xD0};
    u32 best = 0;
    for (u32 k = 1; k < 4; ++k)
      if (std::abs(int(coverage) - int(kLevels[k])) < std::abs(int(coverage) - int(kLevels[best]))) best = k;
    Bit(1), Bit(1), Bit(best >> 1), Bit(best & 1);
  }
  u32 Position() const { return u32(mBits); }
  std::vector<u8> mBytes;

 private:
  u64 mBits = 0;
};

template <class T>
void AddArray(res::CEditResRef dict, const char* key, const std::vector<T>& values) {
  if (!values.empty())
    dict.AddPair(qot::HashStringNS(key), res::BinArray(values.data(), sizeof(T), u32(values.size())));
}

int Pack(const char* source, int pixels, const char* output) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, source, 0, &face)) {
    std::fprintf(stderr, "quillbrawler_fontpack: cannot open %s\n", source);
    return 1;
  }
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels))) {
    std::fprintf(stderr, "quillbrawler_fontpack: %s has no size %d\n", source, pixels);
    return 1;
  }
  std::vector<TGlyph> glyphs;
  CBitWriter bits;
  for (u32 code : Characters()) {
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows) continue;
    TGlyph g;
    g.code = u16(code);
    g.index = index;
    g.offsetX = ClampS8(slot->bitmap_left);
    g.offsetY = ClampS8(slot->bitmap_top);
    g.advance = ClampS8((slot->advance.x + 32) >> 6);
    g.width = u8(bitmap.width > 255 ? 255 : bitmap.width);
    g.height = u8(bitmap.rows > 255 ? 255 : bitmap.rows);
    g.bitOffset = bits.Position();
    for (u32 y = 0; y < g.height; ++y)
      for (u32 x = 0; x < g.width; ++x) bits.Pixel(bitmap.buffer[long(y) * bitmap.pitch + x]);
    glyphs.push_back(g);
  }
  // Kerning only ever applies between the first 256 glyphs; records sorted by the first.
  std::vector<u16> kerning;
  if (FT_HAS_KERNING(face)) {
    const size_t n = glyphs.size() < 256 ? glyphs.size() : 256;
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b) {
        FT_Vector k;
        if (FT_Get_Kerning(face, glyphs[a].index, glyphs[b].index, FT_KERNING_DEFAULT, &k)) continue;
        const long amount = (k.x + 32) >> 6;
        if (amount == 0) continue;
        kerning.insert(kerning.end(), {u16(a), u16(b), u16(s16(amount)), 0});
      }
  }
  const long ascender = face->size->metrics.ascender >> 6;
  const long descender = -(face->size->metrics.descender >> 6);
  const long height = face->size->metrics.height >> 6;

  res::EditRes edit;
  res::CEditResRef root = edit.GetRoot();
  res::CEditResRef table = root.AddPair(qot::HashStringNS("glyphs"), res::TYPE_DICT).value;
  table.AddPair(qot::HashStringNS("count"), u32(glyphs.size()));
  std::vector<u16> codes;
  std::vector<s8> ox, oy, adv;
  std::vector<u8> widths, heights;
  std::vector<u32> offsets;
  for (const TGlyph& g : glyphs) {
    codes.push_back(g.code), ox.push_back(g.offsetX), oy.push_back(g.offsetY), adv.push_back(g.advance);
    widths.push_back(g.width), heights.push_back(g.height), offsets.push_back(g.bitOffset);
  }
  AddArray(table, "codes", codes), AddArray(table, "offsetsx", ox), AddArray(table, "offsetsy", oy);
  AddArray(table, "widths", widths), AddArray(table, "heights", heights), AddArray(table, "advances", adv);
  AddArray(table, "dataoffsets", offsets), AddArray(table, "kerning", kerning);
  AddArray(root, "data", bits.mBytes);
  res::CEditResRef metrics = root.AddPair(qot::HashStringNS("metrics"), res::TYPE_DICT).value;
  metrics.AddPair(qot::HashStringNS("height"), u32(height));
  metrics.AddPair(qot::HashStringNS("ascender"), u32(ascender));
  metrics.AddPair(qot::HashStringNS("descender"), u32(descender));
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  qot::CDynamicMemOutputStream stream;
  res::CEditResTextWriter writer(&stream);
  if (!root.Enumerate(&writer, true) || stream.mSize == 0) {
    std::fprintf(stderr, "quillbrawler_fontpack: the resource could not be written\n");
    return 1;
  }
  std::ofstream out(output, std::ios::binary);
  // Without the writer's closing NUL: data/ holds plain text.
  const u32 size = stream.mData[stream.mSize - 1] == 0 ? stream.mSize - 1 : stream.mSize;
  out.write(reinterpret_cast<const char*>(stream.mData), std::streamsize(size));
  if (!out.good()) {
    std::fprintf(stderr, "quillbrawler_fontpack: cannot write %s\n", output);
    return 1;
  }
  std::printf("%s: %zu glyphs, %zu kerning pairs, %zu bytes of pixels\n", output, glyphs.size(), kerning.size() / 4,
              bits.mBytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int pixels = argc == 4 ? std::atoi(argv[2]) : 0;
  if (argc != 4 || pixels < 4 || pixels > 200) {
    std::fprintf(stderr, "usage: quillbrawler_fontpack <outline font> <pixel size 4..200> <output>\n");
    return 2;
  }
  sal::SetCommandLine(1, argv);
  qot::GetRuntimeModule();
  res::GetModule();
  if (qot::LoadModules("qot") != 0 || qot::LoadModules("res") != 0) {
    std::fprintf(stderr, "quillbrawler_fontpack: the runtime did not start\n");
    return 1;
  }
  const int result = Pack(argv[1], pixels, argv[3]);
  qot::UnloadAllModules();
  return result;
}

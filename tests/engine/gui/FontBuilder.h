#pragma once
// Font resources for tests: glyphs drawn as rows of characters ('.' transparent, '#' opaque, '1' to
// '4' the four partial coverages), packed as the engine reads them, with kerning, icons and metrics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::test {

struct TestGlyph {
  u16 code = 0;
  s8 offsetX = 0;
  s8 offsetY = 0;  // baseline up to the top row
  s8 advance = 0;
  std::vector<std::string> rows;
};

struct TestKerning {
  u16 first = 0;
  u16 second = 0;
  s16 amount = 0;
};

struct TestFont {
  std::vector<TestGlyph> glyphs;
  std::vector<TestKerning> kerning;
  std::vector<std::pair<u8, u8>> iconSizes;
  std::vector<u16> iconPixels;
  u32 height = 10, ascender = 8, descender = 2;
  s64 countOverride = -1;  // "count" written instead of the glyph count when set

  // The packed pixels and each glyph's bit offset.
  void Pack(std::vector<u8>& data, std::vector<u32>& offsets) const {
    u64 bit = 0;
    auto put = [&](u32 b) {
      if ((bit >> 3) >= data.size()) data.push_back(0);
      data[bit >> 3] |= u8(b << (bit & 7));
      ++bit;
    };
    for (const TestGlyph& g : glyphs) {
      offsets.push_back(u32(bit));
      for (const std::string& row : g.rows)
        for (char c : row) {
          if (c == '.') {
            put(0);
          } else if (c == '#') {
            put(1), put(0);
          } else {
            const u32 k = u32(c - '1');
            put(1), put(1), put(k >> 1), put(k & 1);
          }
        }
    }
  }

  template <class T>
  static void Add(res::CEditResRef dict, const char* key, const std::vector<T>& values) {
    if (values.empty()) return;
    dict.AddPair(qot::HashStringNS(key), res::BinArray(values.data(), sizeof(T), u32(values.size())));
  }

  bool Build(res::CRes& out) const {
    res::EditRes edit;
    res::CEditResRef root = edit.GetRoot();
    res::CEditResRef g = root.AddPair(qot::HashStringNS("glyphs"), res::TYPE_DICT).value;
    g.AddPair(qot::HashStringNS("count"), u32(countOverride >= 0 ? u32(countOverride) : glyphs.size()));
    std::vector<u16> codes;
    std::vector<s8> ox, oy, adv;
    std::vector<u8> w, h;
    for (const TestGlyph& t : glyphs) {
      codes.push_back(t.code), ox.push_back(t.offsetX), oy.push_back(t.offsetY), adv.push_back(t.advance);
      w.push_back(u8(t.rows.empty() ? 0 : t.rows[0].size())), h.push_back(u8(t.rows.size()));
    }
    std::vector<u8> data;
    std::vector<u32> offsets;
    Pack(data, offsets);
    Add(g, "codes", codes), Add(g, "offsetsx", ox), Add(g, "offsetsy", oy), Add(g, "advances", adv);
    Add(g, "widths", w), Add(g, "heights", h), Add(g, "dataoffsets", offsets);
    std::vector<u8> kern;
    for (const TestKerning& k : kerning)
      for (u32 v : {u32(k.first), u32(k.second), u32(u16(k.amount)), 0u}) kern.push_back(u8(v)), kern.push_back(u8(v >> 8));
    Add(g, "kerning", kern);
    Add(root, "data", data);
    res::CEditResRef m = root.AddPair(qot::HashStringNS("metrics"), res::TYPE_DICT).value;
    m.AddPair(qot::HashStringNS("height"), height);
    m.AddPair(qot::HashStringNS("ascender"), ascender);
    m.AddPair(qot::HashStringNS("descender"), descender);
    if (!iconSizes.empty()) {
      res::CEditResRef i = root.AddPair(qot::HashStringNS("icons"), res::TYPE_DICT).value;
      std::vector<u16> sizes;
      for (auto [sw, sh] : iconSizes) sizes.push_back(u16(sw | sh << 8));
      Add(i, "sizes", sizes), Add(i, "data", iconPixels);
    }
    return res::EditRes::ToRes(edit, out);
  }
};

}  // namespace qoz::test

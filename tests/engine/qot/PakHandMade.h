#pragma once
// A small package written by hand from the format: the header "game.pakh" and one data file
// "game.pakd000" holding a stored entry and a zlib entry.
//   /            subfolders: data
//   data/        readme.txt (zlib)          subfolders: gui
//   data/gui/    menu.ui (stored), blank.ui (no contents)
#include <zlib.h>

#include "FsTestUtil.h"
#include "qot/TDateTime.h"

namespace qoz::test {

struct TPakNames {
  std::string top = "data";
  std::string sub = "gui";
  std::string menuName = "menu";
  std::string ext = "ui";
  std::string readmeExt = "txt";
  std::string within = "gui/";  // path within group of data/gui/
};

struct THandMadePak {
  Bytes header;
  Bytes data;
  // Offsets of fields in the header, for tests that damage them.
  size_t offDataFileCount = 0, offHoleCount = 0, offEntryCount = 0, offEntries = 0, offFolderCount = 0,
         offGroupCount = 0, offRootGroupName = 0, offRootGroupLength = 0, offExtCount = 0, offFileCount = 0,
         offSubCount = 0;

  static std::string MenuText() { return "menu contents"; }
  static std::string ReadmeText() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "read me, line " + std::to_string(i) + "\n";
    return s;
  }
  static qot::TDateTime Date() {
    qot::TDateTime d;
    d.Set(2024, 5, 6, 7, 8, 9);
    return d;
  }
};

inline void PutEntry(Bytes& b, const std::string& plain, u32 offset, u32 stored, u32 refs = 1) {
  PutDigest(b, Md5Of(plain));
  Put32(b, 0);  // collision index
  Put32(b, offset);
  Put32(b, 0);  // data file
  Put32(b, u32(plain.size()));
  Put32(b, stored);
  Put32(b, refs);
}

inline void PutFile(Bytes& b, const std::string& name, const std::string* contents) {
  PutString(b, name);
  const qot::TDateTime d = THandMadePak::Date();
  Put32(b, d.mWords[0]);
  Put32(b, d.mWords[1]);
  if (contents) {
    PutDigest(b, Md5Of(*contents));
    Put32(b, 0);
  } else {
    for (int i = 0; i < 5; ++i) Put32(b, 0);
  }
}

inline THandMadePak MakeHandMadePak(const TPakNames& n = TPakNames(), bool entriesTag = true) {
  THandMadePak p;
  const std::string menu = THandMadePak::MenuText();
  const std::string readme = THandMadePak::ReadmeText();

  // Data file: the stored entry, then the zlib entry.
  Put32(p.data, 0x80000000u);  // stored, level 0
  PutText(p.data, menu);
  Pad4(p.data);
  const u32 menuStored = u32(p.data.size());
  uLongf zlen = compressBound(uLong(readme.size()));
  Bytes z(zlen);
  compress2(z.data(), &zlen, reinterpret_cast<const Bytef*>(readme.data()), uLong(readme.size()), 6);
  Put32(p.data, 0x81011000u);  // zlib, level 1, 64 KiB blocks
  Put32(p.data, u32(zlen));
  PutBytes(p.data, z.data(), zlen);
  Pad4(p.data);
  const u32 readmeStored = u32(p.data.size()) - menuStored;

  Bytes& h = p.header;
  PutText(h, "6KAP");
  Put32(h, 0);  // no size limit
  p.offDataFileCount = h.size();
  Put32(h, 1);
  p.offHoleCount = h.size();
  Put32(h, 1);
  Put32(h, 0);  // a free region beyond the end
  Put32(h, 4096);
  Put32(h, 16);
  if (entriesTag) Put32(h, 0x53525444);
  p.offEntryCount = h.size();
  Put32(h, 2);
  p.offEntries = h.size();
  PutEntry(h, menu, 0, menuStored);
  PutEntry(h, readme, menuStored, readmeStored);
  p.offFolderCount = h.size();
  Put32(h, 3);
  p.offGroupCount = h.size();
  Put32(h, 2);

  // The root group: the root folder alone.
  Bytes root;
  PutString(root, "");
  Put32(root, 0);  // no extensions
  Put32(root, 1);
  PutString(root, n.top);
  p.offRootGroupName = h.size();
  PutString(h, "");
  p.offRootGroupLength = h.size();
  Put32(h, u32(root.size()));
  PutBytes(h, root.data(), root.size());

  // The group of data/: data/ and data/gui/.
  Bytes g;
  PutString(g, n.top + "/");
  PutString(g, "");
  Put32(g, 1);
  PutString(g, n.readmeExt);
  Put32(g, 1);
  PutFile(g, "readme", &readme);
  Put32(g, 1);
  PutString(g, n.sub);
  PutString(g, n.top + "/" + n.sub + "/");
  PutString(g, n.within);
  const size_t groupBodyStart = h.size() + 4 + 4 + ((n.top.size() + 2 + 3) & ~size_t(3)) + 4;
  p.offExtCount = groupBodyStart + g.size();
  Put32(g, 1);
  PutString(g, n.ext);
  p.offFileCount = groupBodyStart + g.size();
  Put32(g, 2);
  PutFile(g, n.menuName, &menu);
  PutFile(g, "blank", nullptr);
  p.offSubCount = groupBodyStart + g.size();
  Put32(g, 0);
  PutString(h, n.top + "/");
  Put32(h, u32(g.size()));
  PutBytes(h, g.data(), g.size());
  PutCrc(h);
  return p;
}

}  // namespace qoz::test

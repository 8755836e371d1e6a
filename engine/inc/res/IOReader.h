#pragma once
// qoz::res::IOReader: reads binary resources (".qzb", the game's ".bin" data files) of every
// version the engine has written: "QZB0" and "QZB1", uncompressed or through a compressed stream,
// contexts CNTX and CTX1 to CTX4, data blocks "DAT0" and "DATA".
//
// A file is outside input: counts, offsets and indices are checked against what is really there
// before the resource sees them, and a malformed file is refused with the resource left as it was.
#include "qot/dtl/vector.h"
#include "qot/streams/IInputStream.h"
#include "res/CRes.h"

namespace qoz::res {

class IOReader {
 public:
  // Cells of a loaded resource nest at most this deep: walks recurse once per level.
  static constexpr u32 kMaxDepth = 512;
  // Texts of the CNTX context (ids and paths, NUL-terminated in the file) are at most this long.
  static constexpr u32 kMaxCntxText = 4095;

  IOReader() = default;
  IOReader(const IOReader&) = delete;
  IOReader& operator=(const IOReader&) = delete;

  // Reads one resource from the stream's position. False, with the resource unchanged, for a file
  // that is malformed or cut short.
  bool Load(qot::IInputStream* stream, CRes& res);

  bool LoadContextCNTX(CResContext& context);
  bool LoadContextCNTX1(CResContext& context);
  bool LoadContextCNTX2(CResContext& context);
  bool LoadContextCNTX3(CResContext& context, bool trustHash);
  // Appends one id record; its size in bytes, 0 on failure.
  u32 ReadID(dtl::vector<qot::HashStringNS>& ids, bool trustHash);
  template <class T>
  bool ReadFileIDs(CResContext& context, dtl::vector<resFileId>& out, u32 count);
  template <class T>
  bool ReadFns(CResContext& context, dtl::vector<FnHnd>& out, u32 count);
  bool LoadResData(CResContext& context, CRes& res);

 private:
  // Both: A (the context's own ids), F, K (function handles) and D (stored records).
  bool LoadContextTable(CResContext& context, u32 a, u32 f, u32 k, u32 d, u32 wideFrom, bool pad, bool trustHash);
  bool ReadWords(u32* words, u32 n);
  bool ReadBytes(void* data, u32 n);

  qot::IInputStream* mStream = nullptr;
  // The own-id count of a context that stored fewer id records; 0 when none is pending. The table
  // is extended with empty ids once the data block's cell count bounds how many it can name.
  u32 mIdsWanted = 0;
};

}  // namespace qoz::res

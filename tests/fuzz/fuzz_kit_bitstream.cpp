// Bit streams from peers: every read of the kit's records (integers, bits, GUIDs, addresses,
// strings, tables, filter queries) stays within the stream, and what a read accepts writes back to
// what reads the same again.
#include <cstdint>
#include <cstdlib>

#include "com/kit/BitStream.h"
#include "com/kit/RakString.h"
#include "com/kit/Table.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  // The first byte chooses the reads; the rest is the stream.
  const u8 plan = data[0];
  BitStream bs(data + 1, u32(size - 1), false);
  for (u32 step = 0; step < 64 && bs.GetNumberOfUnreadBits() > 0; ++step) {
    const u32 before = bs.GetReadOffset();
    bool ok = false;
    switch ((plan >> (step % 4) * 2) & 3 ? (step + plan) % 7 : step % 7) {
      case 0: {
        u32 v;
        ok = bs.Read(v);
        break;
      }
      case 1: {
        bool b;
        ok = bs.Read(b);
        break;
      }
      case 2: {
        SystemAddress a;
        ok = bs.Read(a);
        if (ok) {
          BitStream back;
          back.Write(a);
          SystemAddress again;
          if (!back.Read(again) || again != a) abort();
        }
        break;
      }
      case 3: {
        RakString s;
        ok = s.Deserialize(&bs);
        if (ok && bs.GetReadOffset() - before != 16 + s.GetLength() * 8) abort();
        break;
      }
      case 4: {
        Table t;
        ok = Table::DeserializeTable(&bs, &t, 50);
        if (ok) {
          if (t.GetColumnCount() > 50) abort();
          BitStream back;
          Table::SerializeTable(t, &back);
          Table again;
          if (!Table::DeserializeTable(&back, &again, 50) || again.GetRowCount() != t.GetRowCount() ||
              again.GetColumnCount() != t.GetColumnCount())
            abort();
          Table::Cell value;
          value.Set(1);
          Table::FilterQuery q;
          q.columnIndex = 0;
          q.cellValue = &value;
          Table result;
          t.QueryTable(nullptr, 0, &q, 1, nullptr, 0, &result);
        }
        break;
      }
      case 5: {
        Table::Cell cell;
        Table::FilterQuery q;
        q.cellValue = &cell;
        ok = Table::DeserializeFilterQuery(&bs, &q);
        break;
      }
      default: {
        RakNetGUID g;
        ok = bs.Read(g);
        if (ok && g.systemIndex != 0xFFFF) abort();
        break;
      }
    }
    // A failed read takes nothing; no read passes the end.
    if (!ok && bs.GetReadOffset() != before) abort();
    if (bs.GetReadOffset() > bs.GetNumberOfBitsUsed()) abort();
    if (!ok) bs.IgnoreBits(1);
  }
  return 0;
}

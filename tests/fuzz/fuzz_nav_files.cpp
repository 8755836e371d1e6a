// A level's navigation files as they arrive: the mesh document, a NUL byte, then the links document,
// both in the text resource form. Whatever parses is loaded as the level loads it (both builds, the
// drop connections and jump-down edges), then walked by every kind of query.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Data/GameMath.h"
#include "Nav/CRcNavMesh.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace {

using namespace qoz;
using namespace qoz::game;
using V = GVec3<float>;

int gDraw = 0;
int Draw() { return (gDraw = int((u32(gDraw) * 1103515245u + 12345u) & 0x7FFFFFFFu)); }

bool Parse(const uint8_t* data, size_t size, res::CRes& out) {
  qot::CMemInputStream in(data, u32(size));
  return res::ParseTextToRes(&in, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 15)) return 0;
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t meshSize = split ? size_t(split - data) : size;
  res::CRes mesh, links;
  if (!Parse(data, meshSize, mesh)) return 0;
  const bool haveLinks = split && Parse(split + 1, size - meshSize - 1, links);

  CRcNavMesh nav;
  if (!nav.Load(resLock(&mesh), haveLinks ? resLock(&links) : resLock(), (size & 1) != 0)) return 0;

  SetRandomSource(&Draw);
  gDraw = 1;
  CNavPath path;
  u32 ref = 0;
  V at, jump;
  nav.FindPath(V(-8, 0, 0), V(8, 0, 0), &path);
  nav.FindNearestPolyInExtent(V(0, 0, 0), 1000.0f, &ref, &at);
  nav.RaycastDown(V(0, 0, 10), 20.0f, &ref, &at);
  nav.GetRandomReachablePoint(V(-8, 0, 0));
  // Over every jump-down edge, from where its entry starts to past its middle.
  for (u32 i = 0; i < nav.GetJumpDownLinkCount() && i < 32; ++i) {
    const CRcNavMesh::TJumpDownLink* link = nav.GetJumpDownLink(i);
    const V a(link->mA[0], -link->mA[2], link->mA[1]);
    const V c(link->mC[0], -link->mC[2], link->mC[1]);
    u32 start = 0;
    V snapped;
    if (!nav.FindNearestPoly(a, &start, &snapped)) continue;
    u32 poly = 0;
    nav.MoveConstrained(snapped, start, c, 60.0f, &poly, &at, &jump);
  }
  for (u32 i = 0; i < nav.GetDropConnectionCount() && i < 32; ++i) {
    V from, to;
    nav.GetDropConnection(i, &from, &to);
    nav.FindPath(from, to, &path);
  }
  SetRandomSource(nullptr);
  return 0;
}

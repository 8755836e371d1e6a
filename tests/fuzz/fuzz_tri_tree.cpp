// Fuzzes the triangle tree's validation, which stands between a mesh resource's stored tree and
// the queries, and then every query on the trees it accepts.
//
// Input, little-endian: u16 mesh faces, u16 tree face count (mNumFaces), u16 nodes, u16 face slots,
// u8 flags (bit 0: the 36 floats of the bounds and dequantisation follow), the nodes (16 bytes
// each), the face slots (u16 each), then 6-byte rays: origin and direction as signed bytes.
// The mesh's triangles are made up from their index, so any face index names real geometry.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/CTriangleListTree.h"
#include "qot/dtl/vector.h"
#include "qot/mem/memory.h"

using namespace qoz;
using phy::col::FixedVol;
using phy::col::kNumBoundAxes;
using phy::col::Ray3f;
using phy::col::ThickRay3f;

namespace {

struct TReader {
  const uint8_t* p;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, p, n);
    p += n;
    left -= n;
    return true;
  }
  u16 U16() {
    uint8_t b[2] = {0, 0};
    Take(b, 2);
    return static_cast<u16>(b[0] | (b[1] << 8));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), true);
  (void)ready;
  TReader in{data, size};
  const u16 meshFaces = in.U16();
  const u16 treeFaces = in.U16();
  const u16 numNodes = in.U16();
  const u16 numSlots = in.U16();
  uint8_t flags = 0;
  in.Take(&flags, 1);

  test::CTriangleListTree tree;
  for (u32 f = 0; f < meshFaces; ++f) {
    const float x = float(f % 64), y = float(f / 64);
    const u32 base = static_cast<u32>(tree.mVertices.size());
    tree.mVertices.push_back({x, y, float(f % 3)});
    tree.mVertices.push_back({x + 1, y, 0});
    tree.mVertices.push_back({x, y + 1, 0.5f});
    for (u32 k = 0; k < 3; ++k) tree.mIndices.push_back(base + k);
  }
  if (flags & 1) {
    float values[4 * kNumBoundAxes];
    if (!in.Take(values, sizeof(values))) return 0;
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      tree.mVol.mAxis[a] = {values[4 * a], values[4 * a + 1]};
      tree.mExp[a] = {values[4 * a + 2], values[4 * a + 3]};
    }
  } else {
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      tree.mVol.mAxis[a] = {-200.0f, 200.0f};
      tree.mExp[a] = {-200.0f, 400.0f / 65535.0f};
    }
  }
  for (u32 i = 0; i < numNodes; ++i) {
    test::CTriangleListTree::Node n;
    n.mInfo = in.U16();
    n.mLo = in.U16();
    n.mHi = in.U16();
    n.mFirst = in.U16();
    n.mEnd = in.U16();
    n.mChild = in.U16();
    n.mRightMin = in.U16();
    n.mLeftMax = in.U16();
    tree.mNodeStore.push_back(n);
  }
  for (u32 i = 0; i < numSlots; ++i) tree.mFaceStore.push_back(in.U16());
  tree.Publish();
  tree.mNumFaces = treeFaces;
  tree.mNumLevels = 0;

  if (!tree.Validate(tree.mFaceStore.size())) return 0;

  dtl::vector<u16> out;
  for (int i = 0; i < 8; ++i) {
    int8_t b[6];
    if (!in.Take(b, sizeof(b))) break;
    const GVec3<float> o(b[0] * 0.5f, b[1] * 0.5f, b[2] * 0.5f);
    const GVec3<float> d(b[3] / 64.0f, b[4] / 64.0f, b[5] / 64.0f);
    Ray3f ray;
    ray.mOrigin = o;
    ray.mDirection = d;
    ray.mTMax = 100.0f;
    float tHit;
    tree.HitRay(ray, i - 1, tHit);
    ThickRay3f thick;
    thick.mOrigin = o;
    thick.mDirection = d;
    thick.mTMax = 100.0f;
    thick.mRadius = (i & 3) * 0.25f;
    tree.HitThickRay(thick, -1, tHit);
    out.clear();
    tree.HitSph(o, 1.0f + i, &out);
    tree.HitVol(FixedVol<float>{}, nullptr);
    GMat3x4<float> frame;
    frame[0] = frame[5] = frame[10] = 1.0f;
    frame[3] = o.x;
    frame[7] = o.y;
    frame[11] = o.z;
    tree.HitBox(frame, {1.0f, 2.0f, 0.5f}, &out);
    tree.HitCap(o, {0, 1, 0}, 0.5f, 2.0f, &out);
  }
  return 0;
}

#pragma once
// A triangle tree over a plain vertex and index list, standing in for the triangle-mesh shape's
// tree: tests, fuzz targets and benchmarks fill its nodes and faces directly.
#include <vector>

#include "numeric/GVec.h"
#include "phy/col/TriTree.h"

namespace qoz::test {

class CTriangleListTree : public phy::col::CEditableTriTree_base<unsigned short> {
 public:
  using Node = phy::col::TriTree_base<unsigned short>::Node;

  u32 GetNumFaces() const override { return static_cast<u32>(mIndices.size() / 3); }
  void GetTriangle(u32 face, GVec3<float>& a, GVec3<float>& b, GVec3<float>& c) const override {
    a = mVertices[mIndices[face * 3]];
    b = mVertices[mIndices[face * 3 + 1]];
    c = mVertices[mIndices[face * 3 + 2]];
  }

  // Points the tree at its own stores once they are filled.
  void Publish() {
    mNodes = mNodeStore.data();
    mNumNodes = mNodeStore.size();
    mFaces = mFaceStore.data();
  }

  std::vector<GVec3<float>> mVertices;
  std::vector<u32> mIndices;
};

// mInfo of a node: kind in bits 0-3, axis in bits 4-7.
inline u16 NodeInfo(u32 kind, u32 axis) { return static_cast<u16>(kind | (axis << 4)); }

}  // namespace qoz::test

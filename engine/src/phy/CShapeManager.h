#pragma once
// qoz::phy::CShapeManager: the physics module's shape manager, one per module, created by Init.
// It owns the one shared box description that box-against-convex tests rescale to each box in turn.
#include "phy/col/TConvexSAT.h"

namespace qoz::phy {

class CShapeManager {
 public:
  CShapeManager() = default;
  CShapeManager(const CShapeManager&) = delete;
  CShapeManager& operator=(const CShapeManager&) = delete;

  // Each caller rescales it with SetHalfExtents before use, so these tests run on one thread.
  res_trimesh::TBoxSAT* GetBoxSAT() { return &mBoxSAT; }

 private:
  res_trimesh::TBoxSAT mBoxSAT;
};

}  // namespace qoz::phy

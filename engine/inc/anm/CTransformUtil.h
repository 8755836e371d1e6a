#pragma once
// Transform utilities over whole skeletons: parent composition, local to global and back, left/right
// mirroring. A skeleton's values are four arrays (kind-0 positions and rotations, kind-1 positions
// and rotations); node n of kind k uses element (its rotation index) of kind k's rotations and element
// (its position index) of kind k's positions. Nodes of kind above 1, and elements outside their
// arrays, are skipped. A node whose parent index is 0 or below, outside the list, or of a kind above 1
// counts as a root; a node without a mirror node (-1) is its own mirror.
#include "anm/ICodec.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/svector.h"

namespace qoz::anm {

class CTransformUtil {
 public:
  using TVec3 = GVec3<float>;
  using TQuat = numeric::TQuaternion<float>;

  struct THierarchyInfo {
    int rotation = -1;
    int position = -1;
    int parent = 0;
    int mirror = -1;
    int kind = 3;
  };
  using TNodes = dtl::svector<THierarchyInfo>;

  struct TValueSet {
    TArray<TVec3> positions[2];
    TArray<TQuat> rotations[2];
  };

  // Owned storage of a value set.
  struct TValueStore {
    dtl::svector<TVec3> positions[2];
    dtl::svector<TQuat> rotations[2];
    TValueSet View();
    // Each array becomes a copy of the source's; false when memory ran out.
    bool Assign(const TValueSet& source);
  };

  // child := parent o child.
  static void ApplyParent(TQuat& q, TVec3& p, const TQuat& parentQ, const TVec3& parentP);
  // (q, p) := Mirror(q, p) o (d, e), Mirror reflecting through the plane x = 0.
  static void MirrorOnto(TQuat& q, TVec3& p, const TQuat& d, const TVec3& e);
  static void ComposeArrays(const TNodes& nodes, TValueSet& out, const TValueSet& values, const TValueSet& base);
  static void LocalToGlobal(const TNodes& nodes, TValueSet& out, const TValueSet& local);
  static void GlobalToLocal(const TNodes& nodes, TValueSet& values);
  static void ComputeMirrorData(const TNodes& nodes, TValueSet& out, const TValueSet& global);
  static void MirrorPose(const TNodes& nodes, TValueSet& out, const TValueSet& local, const TValueSet& mirror);

  // Whether node n's two elements lie inside the set (kind 0 or 1 only).
  static bool Has(const TNodes& nodes, const TValueSet& set, u32 n);
  // The parent's node index, or -1 for a root.
  static int Parent(const TNodes& nodes, u32 n);
  // The mirror node's index (n itself when it has none or it lies outside the list).
  static u32 Mirror(const TNodes& nodes, u32 n);
};

}  // namespace qoz::anm

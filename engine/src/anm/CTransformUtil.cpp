#include "anm/CTransformUtil.h"

namespace qoz::anm {
namespace {

using TVec3 = CTransformUtil::TVec3;
using TQuat = CTransformUtil::TQuat;

struct TRigid {
  TQuat q;
  TVec3 p;
};

TRigid Compose(const TRigid& a, const TRigid& b) { return {a.q * b.q, numeric::Rotate(a.q, b.p) + a.p}; }
TRigid Inverse(const TRigid& a) {
  const TQuat c = numeric::Conjugate(a.q);
  return {c, -numeric::Rotate(c, a.p)};
}
TRigid Reflect(const TRigid& a) { return {TQuat(a.q.x, -a.q.y, -a.q.z, a.q.w), TVec3(-a.p.x, a.p.y, a.p.z)}; }

TRigid Get(const CTransformUtil::TNodes& nodes, const CTransformUtil::TValueSet& set, u32 n) {
  const CTransformUtil::THierarchyInfo& i = nodes[n];
  return {set.rotations[i.kind].mData[i.rotation], set.positions[i.kind].mData[i.position]};
}
void Put(const CTransformUtil::TNodes& nodes, CTransformUtil::TValueSet& set, u32 n, const TRigid& v) {
  const CTransformUtil::THierarchyInfo& i = nodes[n];
  set.rotations[i.kind].mData[i.rotation] = v.q;
  set.positions[i.kind].mData[i.position] = v.p;
}

}  // namespace

CTransformUtil::TValueSet CTransformUtil::TValueStore::View() {
  TValueSet v;
  for (u32 k = 0; k < 2; ++k) {
    v.positions[k] = TArray<TVec3>(positions[k].data(), positions[k].size());
    v.rotations[k] = TArray<TQuat>(rotations[k].data(), rotations[k].size());
  }
  return v;
}

bool CTransformUtil::TValueStore::Assign(const TValueSet& source) {
  bool ok = true;
  for (u32 k = 0; k < 2; ++k) {
    const TArray<TVec3>& p = source.positions[k];
    const TArray<TQuat>& r = source.rotations[k];
    positions[k].clear();
    rotations[k].clear();
    if (p.mData && p.mCount) ok = positions[k].insert(positions[k].end(), p.mData, p.mData + p.mCount) && ok;
    if (r.mData && r.mCount) ok = rotations[k].insert(rotations[k].end(), r.mData, r.mData + r.mCount) && ok;
  }
  return ok;
}

bool CTransformUtil::Has(const TNodes& nodes, const TValueSet& set, u32 n) {
  if (n >= nodes.size()) return false;
  const THierarchyInfo& i = nodes[n];
  if (i.kind < 0 || i.kind > 1 || i.rotation < 0 || i.position < 0) return false;
  return u32(i.rotation) < set.rotations[i.kind].mCount && u32(i.position) < set.positions[i.kind].mCount &&
         set.rotations[i.kind].mData && set.positions[i.kind].mData;
}

int CTransformUtil::Parent(const TNodes& nodes, u32 n) {
  const int p = nodes[n].parent;
  if (p <= 0 || u32(p) >= nodes.size() || nodes[u32(p)].kind > 1 || nodes[u32(p)].kind < 0) return -1;
  return p;
}

u32 CTransformUtil::Mirror(const TNodes& nodes, u32 n) {
  const int m = nodes[n].mirror;
  return m < 0 || u32(m) >= nodes.size() ? n : u32(m);
}

void CTransformUtil::ApplyParent(TQuat& q, TVec3& p, const TQuat& parentQ, const TVec3& parentP) {
  p = numeric::Rotate(parentQ, p) + parentP;
  q = parentQ * q;
}

void CTransformUtil::MirrorOnto(TQuat& q, TVec3& p, const TQuat& d, const TVec3& e) {
  const TRigid r = Compose(Reflect({q, p}), {d, e});
  q = r.q;
  p = r.p;
}

void CTransformUtil::ComposeArrays(const TNodes& nodes, TValueSet& out, const TValueSet& values, const TValueSet& base) {
  for (u32 n = 0; n < nodes.size(); ++n)
    if (Has(nodes, out, n) && Has(nodes, values, n) && Has(nodes, base, n))
      Put(nodes, out, n, Compose(Get(nodes, base, n), Get(nodes, values, n)));
}

void CTransformUtil::LocalToGlobal(const TNodes& nodes, TValueSet& out, const TValueSet& local) {
  for (u32 n = 0; n < nodes.size(); ++n) {
    if (!Has(nodes, out, n) || !Has(nodes, local, n)) continue;
    const int parent = Parent(nodes, n);
    // A parent later in the list (or outside the set) has no global value yet: the node stays local.
    if (parent < 0 || u32(parent) >= n || !Has(nodes, out, u32(parent))) Put(nodes, out, n, Get(nodes, local, n));
    else Put(nodes, out, n, Compose(Get(nodes, out, u32(parent)), Get(nodes, local, n)));
  }
}

void CTransformUtil::GlobalToLocal(const TNodes& nodes, TValueSet& values) {
  for (u32 n = nodes.size(); n-- > 0;) {
    if (!Has(nodes, values, n)) continue;
    const int parent = Parent(nodes, n);
    if (parent < 0 || u32(parent) >= n || !Has(nodes, values, u32(parent))) continue;
    Put(nodes, values, n, Compose(Inverse(Get(nodes, values, u32(parent))), Get(nodes, values, n)));
  }
}

void CTransformUtil::ComputeMirrorData(const TNodes& nodes, TValueSet& out, const TValueSet& global) {
  for (u32 n = 0; n < nodes.size(); ++n) {
    const u32 m = Mirror(nodes, n);
    if (Has(nodes, out, n) && Has(nodes, global, n) && Has(nodes, global, m))
      Put(nodes, out, n, Compose(Reflect(Inverse(Get(nodes, global, n))), Get(nodes, global, m)));
  }
}

void CTransformUtil::MirrorPose(const TNodes& nodes, TValueSet& out, const TValueSet& local, const TValueSet& mirror) {
  LocalToGlobal(nodes, out, local);
  for (u32 n = 0; n < nodes.size(); ++n) {
    const u32 m = Mirror(nodes, n);
    if (m < n || !Has(nodes, out, n) || !Has(nodes, mirror, n) || !Has(nodes, out, m)) continue;
    const TRigid c = Get(nodes, mirror, n);
    if (m == n) {
      Put(nodes, out, n, Compose(Reflect(Get(nodes, out, n)), c));
    } else {
      const TRigid gn = Get(nodes, out, n), gm = Get(nodes, out, m);
      Put(nodes, out, n, Compose(Reflect(gm), c));
      Put(nodes, out, m, Compose(Reflect(gn), c));
    }
  }
  GlobalToLocal(nodes, out);
}

}  // namespace qoz::anm

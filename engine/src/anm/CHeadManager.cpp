#include "anm/CHeadManager.h"

#include "anm/AnmKeys.h"
#include "anm/CCodecMgr.h"
#include "anm/CAnimRes.h"
#include "anm/HeaderReaders.h"
#include "qot/io/CFileSystem.h"

namespace qoz::anm {

int CHeadManager::Register(CAnimRes* owner) {
  if (!owner) return -1;
  for (u32 i = 0; i < mRecords.size(); ++i) {
    if (mRecords[i].refCount > 0 && mRecords[i].owner == owner) {
      ++mRecords[i].refCount;
      return int(i);
    }
  }
  // A header the readers cannot walk safely refuses the animations that use it.
  if (!HeaderIsValid(res::CResLock(owner->GetRef()).DictFind(keys::kAnmHeader.Get()))) return -1;
  THeaderInfo info;
  info.owner = owner;
  if (!owner->GetFileId().IsEmpty()) info.hash = qot::io::GetFileHash(owner->GetFileId());
  info.dirty = 1;
  info.refCount = 1;
  if (!mFree.empty()) {
    const int index = mFree[mFree.size() - 1];
    mFree.pop_back();
    mRecords[u32(index)] = info;
    return index;
  }
  if (!mRecords.push_back(info)) return -1;
  return int(mRecords.size() - 1);
}

void CHeadManager::Unregister(int index) {
  if (!IsLive(index)) return;
  THeaderInfo& info = mRecords[u32(index)];
  if (--info.refCount > 0) return;
  info = THeaderInfo();
  mFree.push_back(index);
}

CAnimRes* CHeadManager::GetOwner(int index) const { return IsLive(index) ? mRecords[u32(index)].owner : nullptr; }

qot::THashValue<4> CHeadManager::GetHash(int index) const {
  return IsLive(index) ? mRecords[u32(index)].hash : qot::THashValue<4>();
}

namespace {

// Sizes the four arrays by the largest indices of each kind (plus one).
void SizeLike(CHeadManager::TValueStore& store, const CTransformUtil::TNodes& nodes) {
  u32 positions[2] = {}, rotations[2] = {};
  for (const CTransformUtil::THierarchyInfo& n : nodes) {
    if (n.kind < 0 || n.kind > 1) continue;
    if (u32(n.position) + 1 > positions[n.kind]) positions[n.kind] = u32(n.position) + 1;
    if (u32(n.rotation) + 1 > rotations[n.kind]) rotations[n.kind] = u32(n.rotation) + 1;
  }
  for (u32 k = 0; k < 2; ++k) {
    store.positions[k].resize(positions[k]);
    store.rotations[k].resize(rotations[k]);
  }
}

// The owner's skeleton channels at time 0 copied by each node's indices: kind 0 from "Positions" and
// "Rotations" (providers 0, 1), kind 1 from "BonePos" and "BoneRot" (providers 2, 3).
void DecodeBase(CAnimRes* owner, const CTransformUtil::TNodes& nodes, CHeadManager::TValueStore& out) {
  CCodecMgr* codecs = owner ? owner->GetCodecMgr() : nullptr;
  if (!codecs) return;
  codecs->AcquireAll();
  for (u32 k = 0; k < 2; ++k) {
    const CAnimProvider::TOutput pos = codecs->GetOutput(0, 2 * k);
    const CAnimProvider::TOutput rot = codecs->GetOutput(0, 2 * k + 1);
    for (const CTransformUtil::THierarchyInfo& n : nodes) {
      if (n.kind != int(k)) continue;
      if (pos.elemSize == sizeof(GVec3<float>) && u32(n.position) < pos.count && u32(n.position) < out.positions[k].size())
        out.positions[k][u32(n.position)] = static_cast<const GVec3<float>*>(pos.data)[n.position];
      if (rot.elemSize == sizeof(numeric::TQuaternion<float>) && u32(n.rotation) < rot.count &&
          u32(n.rotation) < out.rotations[k].size())
        out.rotations[k][u32(n.rotation)] = static_cast<const numeric::TQuaternion<float>*>(rot.data)[n.rotation];
    }
  }
  codecs->ReleaseAll();
}

bool ChannelIndex(const res::CResLock& header, u32 item, const qot::HashStringNS& name, int& index) {
  u32 v = 0;
  if (!HeaderFindChannel(header, item, name, v) || v >= CHeadManager::kMaxChannelIndex) return false;
  index = int(v);
  return true;
}

}  // namespace

void CHeadManager::Build(THeaderInfo& info) {
  info.hierarchy.clear();
  info.kindCounts[0] = info.kindCounts[1] = 0;
  const res::CResLock header =
      info.owner ? res::CResLock(info.owner->GetRef()).DictFind(keys::kAnmHeader.Get()) : res::CResLock();
  // The first node's subtree (registration checked that it lies inside the array).
  const u32 nodes = header.IsValid() ? HeaderGetTreeSize(header, 0) : 0;
  info.hierarchy.reserve(nodes);
  for (u32 n = 0; n < nodes; ++n) {
    CTransformUtil::THierarchyInfo h;
    h.parent = HeaderGetParent(header, 2 * n) / 2;
    int pos, rot;
    if (ChannelIndex(header, 2 * n, keys::kBonePos, pos) && ChannelIndex(header, 2 * n, keys::kBoneRot, rot)) {
      h.position = pos;
      h.rotation = rot;
      h.kind = 1;
    } else if (ChannelIndex(header, 2 * n, keys::kPositions, pos) && ChannelIndex(header, 2 * n, keys::kRotations, rot)) {
      h.position = pos;
      h.rotation = rot;
      h.kind = 0;
    }
    if (h.kind <= 1) ++info.kindCounts[h.kind];
    info.hierarchy.push_back(h);
  }
  for (u32 n = 0; n < nodes; ++n) {
    const qot::HashStringNS name = HeaderGetNodeName(header, 2 * n);
    const qot::HashStringNS other = MirrorName(name);
    const u32 item = other == name ? 2 * n : HeaderFindNode(header, 0, other);
    if (item / 2 < nodes) info.hierarchy[n].mirror = int(item / 2);
  }
  // Partners of different kinds do not mirror each other.
  for (u32 n = 0; n < nodes; ++n) {
    const int m = info.hierarchy[n].mirror;
    if (m >= 0 && info.hierarchy[u32(m)].kind != info.hierarchy[n].kind) {
      info.hierarchy[n].mirror = -1;
      info.hierarchy[u32(m)].mirror = -1;
    }
  }
  for (TValueStore* store : {&info.scratch[0], &info.scratch[1], &info.mirror}) SizeLike(*store, info.hierarchy);
  info.dirty = 0;
  DecodeBase(info.owner, info.hierarchy, info.scratch[0]);
  CTransformUtil::TValueSet local = info.scratch[0].View(), global = info.scratch[1].View(), mirror = info.mirror.View();
  CTransformUtil::LocalToGlobal(info.hierarchy, global, local);
  CTransformUtil::ComputeMirrorData(info.hierarchy, mirror, global);
}

void CHeadManager::BuildBindPose(THeaderInfo& info) {
  SizeLike(info.bindPose, info.hierarchy);
  DecodeBase(info.owner, info.hierarchy, info.bindPose);
  info.hasBindPose = 1;
}

const CTransformUtil::TNodes* CHeadManager::GetHierarchy(int index) {
  if (!IsLive(index)) return nullptr;
  THeaderInfo& info = mRecords[u32(index)];
  if (info.dirty) Build(info);
  return &info.hierarchy;
}

CTransformUtil::TValueSet CHeadManager::GetScratch(int index, u32 set) {
  if (!IsLive(index) || set > 1) return CTransformUtil::TValueSet();
  THeaderInfo& info = mRecords[u32(index)];
  if (info.dirty) Build(info);
  return info.scratch[set].View();
}

CTransformUtil::TValueSet CHeadManager::GetMirror(int index) {
  if (!IsLive(index)) return CTransformUtil::TValueSet();
  THeaderInfo& info = mRecords[u32(index)];
  if (info.dirty) Build(info);
  return info.mirror.View();
}

CTransformUtil::TValueSet CHeadManager::GetBindPose(int index) {
  if (!IsLive(index)) return CTransformUtil::TValueSet();
  THeaderInfo& info = mRecords[u32(index)];
  if (info.dirty) Build(info);
  if (!info.hasBindPose) BuildBindPose(info);
  return info.bindPose.View();
}

qot::HashStringNS MirrorName(const qot::HashStringNS& name) {
  const char* t = name.GetText();
  if (name.GetLength() < 2 || (t[1] != ' ' && t[1] != '_')) return name;
  char swap;
  if (t[0] == 'l' || t[0] == 'L') swap = 'r';
  else if (t[0] == 'r' || t[0] == 'R') swap = 'l';
  else return name;
  dtl::svector<char> text;
  text.resize(name.GetLength() + 1);
  for (u32 i = 0; i <= name.GetLength(); ++i) text[i] = t[i];
  text[0] = swap;
  return qot::HashStringNS(text.data(), name.GetLength());
}

s32 CHeadManager::GetRefCount(int index) const { return IsLive(index) ? mRecords[u32(index)].refCount : 0; }

}  // namespace qoz::anm

#include "anm/CAnimRes.h"

#include "anm/AnmKeys.h"
#include "anm/CAPI.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CManager.h"
#include "anm/CPropRegistry.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::anm {
namespace {

constexpr u32 kVersion = 7;
constexpr u32 kDefaultFramerate = 30;
// Lengths are whole milliseconds in 32-bit signed clocks.
constexpr u64 kMaxLength = 0x7FFFFFFFu;

CHeadManager* HeadsOf(u32 generation) {
  CAPI* api = GetAPI();
  return api && api->GetGeneration() == generation ? api->GetHeadManager() : nullptr;
}

}  // namespace

CAnimRes::CAnimRes() = default;

CAnimRes::~CAnimRes() {
  cfg::DestroyObject(0, mCodecMgr);
  mCodecMgr = nullptr;
  DropHeader();
}

void CAnimRes::OnRelease() { cfg::DestroyObject(0, this); }

void CAnimRes::DropHeader() {
  if (mHeaderIndex != -1) {
    if (CHeadManager* heads = HeadsOf(mApiGeneration)) heads->Unregister(mHeaderIndex);
    mHeaderIndex = -1;
  }
  CAnimRes* header = mHeaderRes;
  mHeaderRes = nullptr;
  if (header) header->DropRef();
}

int CAnimRes::Load(const res::CResLock& root) { return LoadAs(root, false); }

int CAnimRes::LoadAs(const res::CResLock& root, bool asHeaderOwner) {
  // The file id is the loader's to set: a lock alone does not name its file.
  mRef = root.IsValid() ? root.GetRef() : resRef();
  mValid = root.IsValid() ? 1 : 0;
  if (mValid) mValid = ReadProperties(root) ? 1 : 0;
  if (mValid) mValid = RegisterProperties(root) ? 1 : 0;
  if (mValid) mValid = RegisterHeader(root, asHeaderOwner) ? 1 : 0;
  cfg::DestroyObject(0, mCodecMgr);
  mCodecMgr = nullptr;
  if (mValid) {
    mCodecMgr = cfg::CreateObject<CCodecMgr>(0, cfg::TMemoryMonitorInfo(), *this);
    if (!mCodecMgr) mValid = 0;
  }
  return int(mValid);
}

bool CAnimRes::ReadProperties(const res::CResLock& root) {
  const res::CResLock props = root.DictFind(keys::kProperties.Get());
  if (!props.IsValid() || !props.IsDict()) return false;
  mFrames = props.DictFind(keys::kDuration.Get()).Val<u32>(0);
  const u32 framerate = props.DictFind(keys::kFramerate.Get()).Val<u32>(kDefaultFramerate);
  mPose = props.DictFind(keys::kPose.Get()).Val<u32>(0) != 0;
  mCharacter = props.DictFind(keys::kCharacter.Get()).Val<u32>(0) != 0;
  // A rate of 0 has no length, and a length past the clocks' range would wrap.
  if (framerate == 0) return false;
  const u64 length = u64(mFrames) * 1000 / framerate;
  if (length > kMaxLength) return false;
  mLength = u32(length);
  return props.DictFind(keys::kVersion.Get()).Val<u32>(0) == kVersion;
}

bool CAnimRes::RegisterProperties(const res::CResLock& root) {
  const res::CResLock extra = root.DictFind(keys::kAnmProperties.Get());
  if (!extra.IsValid()) return true;
  if (!extra.IsDict()) return false;
  CAPI* api = GetAPI();
  CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  if (!registry) return false;
  for (u32 i = 0; i < extra.GetSize(); ++i) {
    const res::CResLock key = extra.DictKey(i);
    const res::CResLock value = extra.DictVal(i);
    if (!key.CheckType<qot::HashStringNS>() || !value.CheckType<qot::HashStringNS>()) return false;
    const qot::HashStringNS name = key.GetId();
    if (!registry->RegisterByTypeName(name, name, value.GetId())) return false;
  }
  return true;
}

bool CAnimRes::RegisterHeader(const res::CResLock& root, bool asHeaderOwner) {
  CAPI* api = GetAPI();
  CHeadManager* heads = api ? api->GetHeadManager() : nullptr;
  if (!heads) return false;
  DropHeader();
  const res::CResLock header = root.DictFind(keys::kAnmHeader.Get());
  if (!header.IsValid()) return false;
  CAnimRes* owner = this;
  if (header.GetType() == res::TYPE_FILEID) {
    // A header file must hold the node array itself: chains and cycles of header files end here.
    if (asHeaderOwner || !api->GetManager()) return false;
    CAnimResRef loaded = api->GetManager()->LoadHeader(header.GetFileId());
    if (!loaded.IsValid()) return false;
    mHeaderRes = loaded.Get();
    mHeaderRes->AddRef();
    owner = mHeaderRes;
  } else if (!header.IsArray() || header.HasElemSize()) {
    return false;
  }
  mApiGeneration = api->GetGeneration();
  mHeaderIndex = heads->Register(owner);
  return mHeaderIndex != -1;
}

void CAnimRes::AcquireCodecs() {
  if (mCodecMgr) mCodecMgr->AcquireAll();
}
void CAnimRes::ReleaseCodecs() {
  if (mCodecMgr) mCodecMgr->ReleaseAll();
}
void CAnimRes::AcquireTransformCodecs() {
  if (mCodecMgr) mCodecMgr->AcquireTransform();
}
void CAnimRes::ReleaseTransformCodecs() {
  if (mCodecMgr) mCodecMgr->ReleaseTransform();
}

CAnimRes* CAnimRes::GetHeaderOwner() const {
  const CHeadManager* heads = HeadsOf(mApiGeneration);
  return heads ? heads->GetOwner(mHeaderIndex) : nullptr;
}

qot::THashValue<4> CAnimRes::GetHeaderHash() const {
  const CHeadManager* heads = HeadsOf(mApiGeneration);
  return heads ? heads->GetHash(mHeaderIndex) : qot::THashValue<4>();
}

res::CResLock CAnimRes::GetHeaderLock() const {
  const CAnimRes* owner = GetHeaderOwner();
  if (!owner) return res::CResLock();
  return res::CResLock(owner->mRef).DictFind(keys::kAnmHeader.Get());
}

CAnimResRef LoadAnimRes(const resFileId& id) {
  CAPI* api = GetAPI();
  if (!api || !api->GetManager()) return CAnimResRef();
  return api->GetManager()->Load(id);
}

}  // namespace qoz::anm

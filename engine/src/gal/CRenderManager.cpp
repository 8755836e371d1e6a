#include "gal/CRenderManager.h"

#include "gal/CBakedTexture.h"
#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/ShaderLogic.h"
#include "gal/Stats.h"
#include "gal/gles20/CContext.h"
#include "gal/gles20/gles20.h"
#include "qot/debug/assert.h"
#include "res/resLock.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

// The loader of a pooled render-target texture.
bool LoadTarget(CResource* resource, const dtl::any& argument) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  const CRenderManager::TTargetDesc* desc = argument.get<CRenderManager::TTargetDesc>();
  if (!desc) return false;
  return texture->Setup2D(desc->mWidth, desc->mHeight, desc->mMipmapped ? 0 : 1, desc->mFormat, desc->mMinFilter,
                          desc->mMagFilter, desc->mWrapS, desc->mWrapT, 1.0f, nullptr);
}

bool SameDesc(const CRenderManager::TTargetDesc& a, const CRenderManager::TTargetDesc& b) {
  // Mipmapping is not part of a target's identity: a free target is reused whatever its setting.
  return a.mWidth == b.mWidth && a.mHeight == b.mHeight && a.mFormat == b.mFormat && a.mMinFilter == b.mMinFilter &&
         a.mMagFilter == b.mMagFilter && a.mWrapS == b.mWrapS && a.mWrapT == b.mWrapT;
}

}  // namespace

CRenderManager::CTargetID::CTargetID(u32 width, u32 height, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                                     u32 wrapT)
    : mFormat(format),
      mPacked((width & 0x7FFu) | ((height & 0x7FFu) << 11) | ((minFilter & 3u) << 22) | ((magFilter & 3u) << 24) |
              ((wrapS & 7u) << 26) | ((wrapT & 7u) << 29)) {}

CRenderManager::CRenderManager(CRenderAPI* owner) : mOwner(owner), mCommands(dtl::any(CCompilerData())) {
  if (owner) {
    mResourcesLoaded = true;
    // Shader logic reads parameters but never assigns them.
    mCommands.RemoveCommand("Set");
    AddShaderLogicCommands(mCommands);
  }
  mGlobalParams = CParams::Create();
  if (mGlobalParams) mGlobalParams->Add<float>("_Time", 0.0f, true);
  mDefaultPrimitiveParams = CParams::Create();
  if (mDefaultPrimitiveParams) mDefaultPrimitiveParams->Add<float>("LOD", 0.0f, true);
}

CRenderManager::~CRenderManager() {
  mParamInfos.free_mem();
  mSharedParams.free_mem();
  mBakeModes.free_mem();
  mDebugModes.free_mem();
  mSharedBuffers.free_mem();
  for (u32 i = kBuiltinShaderCount; i-- > 0;) mBuiltinShaders[i].reset();
  for (u32 i = kDefaultTextureCount; i-- > 0;) mDefaultTextures[i].reset();
  mDefaultPrimitiveParams.reset();
  mGlobalParams.reset();
  mPassNames.free_mem();
  mFreeTargets.free_mem();
  mTargetsInUse.free_mem();
}


CTexture::TRef CRenderManager::GetTarget(u32 width, u32 height, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                                         u32 wrapT, u8 mipmapped) {
  TTarget target;
  target.mKey = CTargetID(width, height, format, minFilter, magFilter, wrapS, wrapT);
  target.mDesc.mWidth = static_cast<u16>(width);
  target.mDesc.mHeight = static_cast<u16>(height);
  target.mDesc.mFormat = format;
  target.mDesc.mMinFilter = minFilter;
  target.mDesc.mMagFilter = magFilter;
  target.mDesc.mWrapS = wrapS;
  target.mDesc.mWrapT = wrapT;
  target.mDesc.mMipmapped = mipmapped;
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return CTexture::TRef();
  for (u32 i = mFreeTargets.size(); i-- > 0;) {
    TTarget& entry = mFreeTargets[i];
    // The key keeps 11 bits of each side: on a tie the whole description decides.
    if (!(entry.mKey == target.mKey) || !SameDesc(entry.mDesc, target.mDesc)) continue;
    mTargetsInUse.push_back(entry);
    CTexture::TRef texture = entry.mTexture;
    mFreeTargets.erase_unordered(mFreeTargets.begin() + i);
    return texture;
  }
  CTexture::TRef texture =
      CTexture::Create("CRenderManager::Target", TResourceLoader(&LoadTarget), dtl::any(target.mDesc), true);
  if (!texture) return CTexture::TRef();
  target.mTexture = texture;
  mTargetsInUse.push_back(target);
  return texture;
}

void CRenderManager::ReleaseTarget(const CTexture* texture) {
  for (u32 i = 0; i < mTargetsInUse.size(); ++i) {
    if (mTargetsInUse[i].mTexture.get() != texture) continue;
    mFreeTargets.push_back(mTargetsInUse[i]);
    mTargetsInUse.erase_unordered(mTargetsInUse.begin() + i);
    return;
  }
}

u32 CRenderManager::GetMaxTargetSide() const {
  const s32 side = gles20::Caps().mMaxTextureSize;
  return side > 0 ? u32(side) : 0u;
}

s32 CRenderManager::RegisterPass(const qot::HashString<qot::CHStrMgrNS>& name) {
  const s32 found = FindPass(name);
  if (found >= 0) return found;
  if (mPassNames.size() >= kMaxPasses) {
    QOZ_ASSERT_MSG(mPassNames.size() < kMaxPasses, "RegisterPass: pass \"%s\" past the %u a pass mask holds",
                   name.GetText(), kMaxPasses);
    return -1;
  }
  mPassNames.push_back(name);
  return static_cast<s32>(mPassNames.size()) - 1;
}

s32 CRenderManager::FindPass(const qot::HashString<qot::CHStrMgrNS>& name) const {
  for (u32 i = 0; i < mPassNames.size(); ++i)
    if (mPassNames[i] == name) return static_cast<s32>(i);
  return -1;
}

int CRenderManager::GetSharedGeometryBuffer(u32 primitiveType, u32 vertexFormat, u32 vertexCount, u32 indexCount,
                                            s32& range, CGeometryBuffer::TRef& buffer) {
  range = -1;
  buffer.reset();
  // Skinned geometry keeps buffers of its own.
  const bool share = !(vertexFormat & 0x200u) && Stats().mSharedGeometryBuffers;
  if (share) {
    for (u32 i = 0; i < mSharedBuffers.size();) {
      auto& entry = mSharedBuffers[i];
      if (entry.third->GetRefCount() == 1) {
        mSharedBuffers.erase_unordered(mSharedBuffers.begin() + i);
        continue;
      }
      if (entry.first == primitiveType && entry.second == vertexFormat) {
        const s32 placed = entry.third->AllocRange(vertexCount, indexCount);
        if (placed >= 0) {
          range = placed;
          buffer = entry.third;
          return 1;
        }
      }
      ++i;
    }
  }
  CGeometryBuffer::TRef created = CGeometryBuffer::Create(vertexFormat, 0, 32);
  if (!created) return 0;
  if (!share) {
    range = created->AllocRange(vertexCount, indexCount);
    if (range < 0) return 0;
    buffer = created;
    return 1;
  }
  // A new shared buffer starts with room for later requests.
  const u32 roomVertices = vertexCount > 2048 ? vertexCount : 2048;
  const u32 roomIndices = indexCount > 2048 ? indexCount : 2048;
  range = created->AllocRange(roomVertices, roomIndices);
  if (range >= 0 && (roomVertices != vertexCount || roomIndices != indexCount))
    created->ResizeRange(range, vertexCount, indexCount);
  if (range < 0) range = created->AllocRange(vertexCount, indexCount);
  if (range < 0) return 0;
  created->SetDeferredUpload(1);
  mSharedBuffers.push_back(dtl::triad<u32, u32, CGeometryBuffer::TRef>{primitiveType, vertexFormat, created});
  buffer = created;
  return 1;
}

int CRenderManager::FinaliseSharedGeometryBuffers() {
  for (auto& entry : mSharedBuffers)
    if (!entry.third->IsFinalised()) entry.third->Finalise(0, 1);
  return 1;
}

void CRenderManager::DropUnreferencedGeometryBuffers() {
  for (u32 i = 0; i < mSharedBuffers.size();) {
    if (mSharedBuffers[i].third->GetRefCount() == 1) mSharedBuffers.erase_unordered(mSharedBuffers.begin() + i);
    else ++i;
  }
}

void CRenderManager::PurgeUnreferenced() {
  DropUnreferencedGeometryBuffers();
  for (u32 i = 0; i < mTargetsInUse.size();) {
    if (mTargetsInUse[i].mTexture->GetRefCount() == 1) mTargetsInUse.erase(mTargetsInUse.begin() + i);
    else ++i;
  }
  for (u32 i = 0; i < mFreeTargets.size();) {
    if (mFreeTargets[i].mTexture->GetRefCount() == 1) mFreeTargets.erase(mFreeTargets.begin() + i);
    else ++i;
  }
}

CParams::TRef CRenderManager::InternParams(CParams* params) {
  if (!params) return CParams::TRef();
  const u32 hash = params->GetValueHash();
  for (u32 i = 0; i < mSharedParams.size();) {
    auto& entry = mSharedParams[i];
    // The hash only narrows the search: blocks whose contents differ may share it.
    if (entry.first == hash && (entry.second.get() == params || entry.second->SameContents(*params)))
      return entry.second;
    if (entry.second->GetRefCount() == 1) {
      mSharedParams.erase(mSharedParams.begin() + i);
      continue;
    }
    ++i;
  }
  mSharedParams.push_back(dtl::pair<u32, CParams::TRef>(hash, CParams::TRef(params)));
  return CParams::TRef(params);
}

void CRenderManager::SetParamInfo(const qot::HashString<qot::CHStrMgrNS>& name, u32 block, s32 slot, u32 type) {
  TParamInfo info;
  info.mBlock = block;
  info.mSlot = slot;
  info.mType = type;
  for (auto& entry : mParamInfos)
    if (entry.first == name) {
      entry.second = info;
      return;
    }
  mParamInfos.push_back(dtl::pair<qot::HashString<qot::CHStrMgrNS>, TParamInfo>(name, info));
}

CRenderManager::TParamInfo CRenderManager::FindParamInfo(const qot::HashString<qot::CHStrMgrNS>& name) const {
  for (const auto& entry : mParamInfos)
    if (entry.first == name) return entry.second;
  return TParamInfo();
}

CCompilerData& CRenderManager::GetCompilerData() {
  static CCompilerData none;
  const CCompilerData* data = mCommands.GetOwnerData().get<CCompilerData>();
  return data ? *const_cast<CCompilerData*>(data) : none;
}

namespace {
void AddName(dtl::vector<qot::HashString<qot::CHStrMgrNS>>& names, const qot::HashString<qot::CHStrMgrNS>& name) {
  for (const auto& existing : names)
    if (existing == name) return;
  names.push_back(name);
}
}  // namespace

void CRenderManager::AddDebugMode(const qot::HashString<qot::CHStrMgrNS>& name) { AddName(mDebugModes, name); }
void CRenderManager::AddBakeMode(const qot::HashString<qot::CHStrMgrNS>& name) { AddName(mBakeModes, name); }

bool CRenderManager::UnloadResources() {
  // Baked textures first: their own textures have no loader and would refuse to go, but they go with
  // the baked texture that holds them.
  bool ok = CBakedTexture::InvalidateAll();
  ok = CTexture::InvalidateAll() && ok;
  ok = CGeometry::InvalidateAll() && ok;
  ok = CShader::InvalidateAll() && ok;
  DropUnreferencedGeometryBuffers();
  mResourcesLoaded = false;
  return ok && mSharedBuffers.empty();
}

bool CRenderManager::ReloadResources() {
  bool ok = CTexture::ReloadAll();
  ok = CBakedTexture::ReloadAll() && ok;
  ok = CGeometry::ReloadAll() && ok;
  ok = CShader::ReloadAll() && ok;
  CParams::MarkAllChangedAll();
  mResourcesLoaded = ok;
  return ok;
}


}  // namespace qoz::gal

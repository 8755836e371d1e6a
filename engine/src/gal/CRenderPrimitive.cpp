#include "gal/CRenderPrimitive.h"

#include "gal/CPixelMode.h"
#include "gal/CProgram.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/ObjectPools.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "qot/hash/hash.h"
#include "qot/modules/Services.h"

namespace qoz::gal {

namespace {

const qot::HashStringConst kPrimitiveType("RenderPrimitive");
const qot::HashStringConst kCacheType("RP_PassCache");

CRenderManager* Manager() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

u32 FrameNumber() {
  CRenderAPI* api = qot::GetRenderAPI();
  return api && api->GetMainTarget() ? api->GetMainTarget()->GetFrameNumber() : 0;
}

// Whether a slot the masks name changed in the dirty masks the frame distance still makes meaningful.
bool Touches(CParams* const blocks[3], const u32 used[3], bool withPrevious) {
  for (u32 t = 0; t < 3; ++t) {
    if (!blocks[t] || !used[t]) continue;
    u32 dirty = blocks[t]->GetDirtyMask();
    if (withPrevious) dirty |= blocks[t]->GetPreviousDirtyMask();
    if (dirty & used[t]) return true;
  }
  return false;
}

}  // namespace

void TPrimitiveTransforms::Set(TPrimitiveTransforms& record, const GMat3x4<float>* obj2World,
                               const TTypedRange<GMat3x4<float>>& palette, const TTypedRange<u8>& bindings,
                               u32 mode) {
  record.mObj2World = obj2World;
  record.mPalette = palette;
  record.mBindings = bindings;
  // The running register without its final inversion: only which arrays are used counts.
  u32 reg = 0;
  if (!palette.Empty()) qot::Crc32Update(reg, &palette.mBegin, sizeof palette.mBegin);
  if (obj2World) qot::Crc32Update(reg, &obj2World, sizeof obj2World);
  if (!bindings.Empty()) {
    const u32 count = bindings.Count();
    qot::Crc32Update(reg, &bindings.mBegin, sizeof bindings.mBegin);
    qot::Crc32Update(reg, &count, sizeof count);
  }
  if (record.mHash != ~reg) {
    record.mHash = ~reg;
    record.mFlags = u8((record.mFlags & ~kVariationBits) | (obj2World ? u32(kObj2World) : 0u));
  }
  const u32 count = bindings.Empty() ? palette.Count() : bindings.Count();
  if (!palette.Empty() && count <= kMaxPalette)
    record.mFlags = u8((record.mFlags & ~kVariationBits) | u32(kSkinned) | (mode != 1 ? u32(kObj2World) : 0u));
}

CRenderPrimitive::TRef CRenderPrimitive::Create() {
  return TRef(CreatePooled<CRenderPrimitive>(kPrimitiveType, 0, 4096, "CRenderPrimitive"));
}

CRenderPrimitive::CRenderPrimitive() {
  mTransforms.mPalette.mType = dtl::TypeId<GMat3x4<float>>::Get();
  mTransforms.mBindings.mType = dtl::TypeId<u8>::Get();
}

CRenderPrimitive::~CRenderPrimitive() {
  ReleaseCaches();
  Listen(false);
  mGeometry.reset();
  mPrimitive.reset();
  mLocal.reset();
  mGlobal.reset();
  mShader.reset();
}

void CRenderPrimitive::Destroy() { DestroyPooled(kPrimitiveType, this); }

u32 CRenderPrimitive::GetLiveCount() { return CountPooledObjects(kPrimitiveType); }
u32 CRenderPrimitive::GetLiveCacheCount() { return CountPooledObjects(kCacheType); }

void CRenderPrimitive::Listen(bool on) {
  if (!mShader) return;
  const TResourceListener listener(this, &CRenderPrimitive::OnShaderEvent);
  if (on) mShader->AddListener(listener);
  else mShader->RemoveListener(listener);
}

void CRenderPrimitive::OnShaderEvent(const CResource*, Resource::EEvent event) {
  // A reload or an unload frees the shader's programs, and with them the blocks the instances hold:
  // let go of them while the programs still exist.
  if (event != Resource::kReloading) return;
  ReleaseCaches();
  mLastUpdate = 0;
}

void CRenderPrimitive::ReleaseCache(u32 pass) {
  TPassCache* cache = mCaches[pass];
  if (!cache) return;
  cache->mInstance.Release();
  cache->mBinding.Release();
  DestroyPooled(kCacheType, cache);
  mCaches[pass] = nullptr;
  mActivePasses &= ~(1u << pass);
}

void CRenderPrimitive::ReleaseCaches() {
  for (u32 i = 0; i < kMaxPasses; ++i) ReleaseCache(i);
  mUsed[0] = mUsed[1] = mUsed[2] = 0;
}

void CRenderPrimitive::SetShader(CShader* shader, CParams* local) {
  mLastUpdate = 0;
  mLocal = local;
  CRenderManager* manager = Manager();
  mGlobal = manager ? manager->GetGlobalParams() : nullptr;
  if (shader == mShader.get()) return;
  if (!shader) {
    ReleaseCaches();
    Listen(false);
    mShader.reset();
    return;
  }
  // The old shader may die below, and its programs with it. Caches of passes the new shader has are
  // kept for their bindings but let go of their instance blocks now; the others are dropped.
  CShader::TRef old = mShader;
  const u32 mask = shader->GetPassMask();
  for (u32 i = 0; i < kMaxPasses; ++i) {
    TPassCache* cache = mCaches[i];
    if (!cache) continue;
    if (!((mask >> i) & 1u)) {
      ReleaseCache(i);
      continue;
    }
    gles20::SetInstanceProgram(sal::Handle(), cache->mInstance);
    cache->mProgram = nullptr;
    cache->mPixelMode = nullptr;
    cache->mStamp = 0;
  }
  RecomputeMasks();
  Listen(false);
  mShader = shader;
  Listen(true);
  old.reset();
  PrefetchPrograms();
}

void CRenderPrimitive::SetGeometry(CGeometry* geometry) {
  if (geometry == mGeometry.get()) return;
  const CGeometryBuffer* buffer = geometry ? geometry->GetBuffer() : nullptr;
  mGeometryCounter = ~(buffer ? buffer->GetChangeCounter() : 0u);
  mGeometry = geometry;
  PrefetchPrograms();
}

void CRenderPrimitive::SetPrimitiveParams(CParams* params) {
  if (!params) {
    CRenderManager* manager = Manager();
    params = manager ? manager->GetDefaultPrimitiveParams() : nullptr;
  }
  mPrimitive = params;
}

void CRenderPrimitive::SetTransforms(const TPrimitiveTransforms& transforms) {
  const u32 before = mTransforms.GetVariation();
  mTransforms = transforms;
  if (mTransforms.GetVariation() != before) PrefetchPrograms();
}

void CRenderPrimitive::PrefetchPrograms() {
  mLastUpdate = 0;
  if (!mShader || !mGeometry) return;
  if (!mPrimitive) SetPrimitiveParams(nullptr);
  CLogicData data;
  data.mBlocks[0] = mGlobal.get();
  data.mBlocks[1] = mLocal.get();
  data.mBlocks[2] = mPrimitive.get();
  bool any = false;
  for (u32 i = 0; i < kMaxPasses; ++i) {
    const CShader::TPass& pass = mShader->GetPass(i);
    if (pass.mPrefetch.empty()) continue;
    s32 ignored = -1;
    qot::Types::Execute(pass.mPrefetch, dtl::any_ptr(&data), dtl::any_ptr(&ignored));
    any = true;
  }
  if (!any) return;
  const u32 variation = mTransforms.GetVariation();
  for (u32 index = 0; index < CLogicData::kVariationRequestBits; ++index) {
    if (!data.IsVariationRequested(index)) continue;
    CProgram* program = const_cast<CProgram*>(mShader->GetProgram(s32(index), variation));
    if (program && !program->IsLinked()) program->Link();
  }
}

void CRenderPrimitive::RecomputeMasks() {
  mActivePasses = 0;
  mUsed[0] = mUsed[1] = mUsed[2] = 0;
  for (u32 i = 0; i < kMaxPasses; ++i) {
    const TPassCache* cache = mCaches[i];
    if (!cache) continue;
    mActivePasses |= 1u << i;
    if (cache->mProgram)
      for (u32 t = 0; t < 3; ++t) mUsed[t] |= cache->mProgram->GetUsedMask(t);
  }
}

void CRenderPrimitive::UpdateCaches() {
  if (!mShader || !mGeometry || !mGeometry->GetBuffer()) return;
  if (!mPrimitive) SetPrimitiveParams(nullptr);
  const u32 frame = FrameNumber();
  const u32 passMask = mShader->GetPassMask();
  CParams* const blocks[3] = {mGlobal.get(), mLocal.get(), mPrimitive.get()};
  const u32 counter = mGeometry->GetBuffer()->GetChangeCounter();

  u32 chosen = 0;
  if (mLastUpdate == 0 || counter != mGeometryCounter) {
    mGeometryCounter = counter;
    chosen = passMask;
  } else if (frame == mLastUpdate || frame == mLastUpdate + 1) {
    const bool withPrevious = frame != mLastUpdate;
    for (u32 i = 0; i < kMaxPasses; ++i)
      if (((passMask >> i) & 1u) && Touches(blocks, mShader->GetPass(i).mUsed, withPrevious)) chosen |= 1u << i;
  } else {
    chosen = passMask;
  }

  const u32 variation = mTransforms.GetVariation();
  for (u32 i = 0; i < kMaxPasses; ++i) {
    if (!((chosen >> i) & 1u)) continue;
    CLogicData data;
    data.mBlocks[0] = blocks[0];
    data.mBlocks[1] = blocks[1];
    data.mBlocks[2] = blocks[2];
    data.mVertexFormat = mGeometry->GetFormat();
    s32 result = -1;
    qot::Types::Execute(mShader->GetPass(i).mLogic, dtl::any_ptr(&data), dtl::any_ptr(&result));
    ++Stats().mFrame.mLogicRuns;
    if (result == -1) {
      ReleaseCache(i);
      continue;
    }
    TPassCache* cache = mCaches[i];
    if (!cache) {
      cache = CreatePooled<TPassCache>(kCacheType, 0, 4096, "CRenderPrimitive::CachesPool");
      if (!cache) continue;
      gles20::CreateProgramInstance(cache->mInstance);
      mCaches[i] = cache;
    }
    const CPixelMode* mode = nullptr;
    CProgram* program = const_cast<CProgram*>(mShader->GetProgram(result, variation, &mode));
    cache->mPixelMode = mode;
    if (program && !program->IsLinked() && program->IsValid()) program->Link();
    cache->mStamp = 0;
    cache->mGeometryCounter = 0;
    if (program != cache->mProgram) {
      if (program && program->IsLinked()) {
        cache->mProgram = program;
      } else {
        ReleaseCache(i);
        continue;
      }
    }
  }
  if (chosen) RecomputeMasks();
  mLastUpdate = frame;
}

int CRenderPrimitive::PreparePass(u32 pass) {
  TPassCache* cache = pass < kMaxPasses ? mCaches[pass] : nullptr;
  CGeometryBuffer* buffer = mGeometry ? mGeometry->GetBuffer() : nullptr;
  if (!cache || !buffer) return 0;
  const CProgram* program = cache->mProgram;
  const u32 counter = buffer->GetChangeCounter();
  if (cache->mStamp != 0 && cache->mGeometryCounter == counter) {
    if (!program) return 1;
    CParams* const blocks[3] = {mGlobal.get(), mLocal.get(), mPrimitive.get()};
    const u32 used[3] = {program->GetUsedMask(0), program->GetUsedMask(1), program->GetUsedMask(2)};
    if (!Touches(blocks, used, true)) return 1;
  } else {
    if (!program) return 0;
    gles20::SetInstanceProgram(program->GetGpuProgram(), cache->mInstance);
    if ((buffer->GetIndexCount() && buffer->GetIndexBuffer().IsEmpty()) ||
        (buffer->GetVertexCount() && buffer->GetVertexBuffer().IsEmpty())) {
      cache->mGeometryCounter = counter;
      return 0;
    }
    gles20::GetVertexBinding(program->GetGpuProgram(), buffer->GetIndexBuffer(), buffer->GetVertexBuffer(),
                             cache->mBinding);
    cache->mGeometryCounter = counter;
  }
  // Parameters past what one array holds cannot be gathered: such a program is not drawn.
  static constexpr u32 kMaxValues = 256;
  if (program->GetPropertyCount() > kMaxValues) return 0;
  const void* values[kMaxValues] = {};
  CParams* const blocks[3] = {mGlobal.get(), mLocal.get(), mPrimitive.get()};
  u32 crc = 0xFFFFFFFFu;
  if (!program->GatherValues(blocks, values, crc)) return 0;
  gles20::SetInstanceValues(values, cache->mInstance);
  cache->mStamp = ~crc;
  return program->IsValid() ? 1 : 0;
}

void CRenderPrimitive::GetIndexRange(u32& first, u32& end) const {
  if (mGeometry && mSubset != -1) {
    if (mSubset < 0 || u32(mSubset) >= mGeometry->GetSubSetCount()) {
      first = end = 0;
      return;
    }
    const CSubSet& subset = mGeometry->GetSubSet(u32(mSubset));
    if (mGeometry->GetIndexCount() == 0) {
      // Without indices the draw walks the vertices themselves, which only works while the buffer
      // binds no index buffer: one shared with indexed geometry would read the range as indices.
      const CGeometryBuffer* buffer = mGeometry->GetBuffer();
      if (buffer && buffer->GetIndexCount() != 0) {
        first = end = 0;
        return;
      }
      const u32 base = mGeometry->GetFirstVertex();
      first = base + subset.mFirstVertex;
      end = base + subset.mEndVertex;
      return;
    }
    const u32 base = mGeometry->GetFirstIndex();
    first = base + subset.mFirstIndex;
    end = base + subset.mEndIndex;
    return;
  }
  first = mFirstIndex;
  end = mEndIndex;
}

}  // namespace qoz::gal

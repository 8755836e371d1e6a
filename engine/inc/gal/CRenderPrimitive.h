#pragma once
// The unit the renderer draws: a geometry (or one subset of it) with a shader, three parameter blocks
// (global, the material's, the primitive's) and its transforms. For every pass the shader's logic
// picks the program that draws it; the primitive keeps one pass cache per active pass with what the
// back end needs (program instance, vertex binding, pixel mode) and runs the logic again only when
// something it reads has changed. Primitives and pass caches come from pools.
#include "gal/CGeometry.h"
#include "gal/CParams.h"
#include "gal/CResource.h"
#include "gal/CShader.h"
#include "numeric/GMat.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/TypeId.h"
#include "sal/Handle.h"

namespace qoz::gal {

class CPixelMode;
class CProgram;

// A strided view of constant elements.
template <class T>
struct TTypedRange {
  u32 mStride = sizeof(T);
  const dtl::TTypeIdInfo* mType = nullptr;
  u32 mElementSize = sizeof(T);
  const T* mBegin = nullptr;
  const T* mEnd = nullptr;

  TTypedRange() = default;
  TTypedRange(const T* begin, u32 count)
      : mType(dtl::TypeId<T>::Get()), mBegin(begin), mEnd(begin ? begin + count : nullptr) {}

  bool Empty() const { return mBegin == mEnd; }
  u32 Count() const {
    return mStride ? u32((reinterpret_cast<const u8*>(mEnd) - reinterpret_cast<const u8*>(mBegin)) / mStride) : 0;
  }
  const T& operator[](u32 i) const {
    return *reinterpret_cast<const T*>(reinterpret_cast<const u8*>(mBegin) + u64(i) * mStride);
  }
};

struct TPrimitiveTransforms {
  // The three low bits are the variation programs are chosen with; the others belong to the caller.
  enum : u8 { kObj2World = 1u << 0, kSkinned = 1u << 1, kVariationBits = 7u };
  // Skinning uploads at most this many matrices.
  static constexpr u32 kMaxPalette = 32;

  TTypedRange<GMat3x4<float>> mPalette;
  TTypedRange<u8> mBindings;
  const GMat3x4<float>* mObj2World = nullptr;
  u32 mHash = 0;
  u8 mFlags = 0;

  // Fills the record and hashes the identity of its arrays (not their contents). Mode 1: the palette
  // already includes the object-to-world transform.
  static void Set(TPrimitiveTransforms& record, const GMat3x4<float>* obj2World,
                  const TTypedRange<GMat3x4<float>>& palette, const TTypedRange<u8>& bindings, u32 mode);
  u32 GetVariation() const { return mFlags & kVariationBits; }
};

class CRenderPrimitive : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CRenderPrimitive>;
  static constexpr u32 kMaxPasses = 32;

  struct TPassCache {
    sal::Handle mInstance;
    sal::Handle mBinding;
    // The complement of the CRC of the values last written into the instance; 0: refill.
    u32 mStamp = 0;
    u32 mGeometryCounter = 0;
    // Not counted: the shader holds them, and the primitive listens to its shader so that no cache
    // outlives the programs of a shader that reloads or is replaced.
    const CProgram* mProgram = nullptr;
    const CPixelMode* mPixelMode = nullptr;
  };

  // Null when the pool is exhausted.
  static TRef Create();
  CRenderPrimitive();
  ~CRenderPrimitive() override;
  CRenderPrimitive(const CRenderPrimitive&) = delete;
  CRenderPrimitive& operator=(const CRenderPrimitive&) = delete;
  void Destroy() override;

  void SetShader(CShader* shader, CParams* local);
  // geometry must not be null.
  void SetGeometry(CGeometry* geometry);
  // Null: the render manager's default primitive block.
  void SetPrimitiveParams(CParams* params);
  void SetTransforms(const TPrimitiveTransforms& transforms);
  void SetSpace(u32 space) { mSpace = space ? 1u : 0u; }
  void SetSubset(s32 subset) { mSubset = subset; }
  // Drawn only while debug-only content is shown (kept for the scene's visual that owns it).
  void SetDebugOnly(bool on) { mDebugOnly = on ? 1 : 0; }
  bool IsDebugOnly() const { return mDebugOnly != 0; }
  void SetIndexRange(u32 first, u32 end) {
    mFirstIndex = first;
    mEndIndex = end;
  }
  // Asks the shader's prefetch logic which programs the primitive may use and links them.
  void PrefetchPrograms();
  // Runs the pass logic where its inputs changed since the last update.
  void UpdateCaches();
  // 1: the pass cache is ready to draw; 0: not drawable now (no cache, no GPU buffers yet).
  int PreparePass(u32 pass);
  // The subset's range inside the geometry's, else the explicit range; empty for a subset the
  // geometry does not have. A geometry without indices gives its subset's vertex range.
  void GetIndexRange(u32& first, u32& end) const;

  const TPassCache* GetPassCache(u32 pass) const { return pass < kMaxPasses ? mCaches[pass] : nullptr; }
  u32 GetActivePasses() const { return mActivePasses; }
  u32 GetUsed(u32 block) const { return block < 3 ? mUsed[block] : 0; }
  u32 GetLastUpdate() const { return mLastUpdate; }
  u32 GetSpace() const { return mSpace; }
  s32 GetSubset() const { return mSubset; }
  const TPrimitiveTransforms& GetTransforms() const { return mTransforms; }
  CShader* GetShader() const { return mShader.get(); }
  CGeometry* GetGeometry() const { return mGeometry.get(); }
  CParams* GetGlobalParams() const { return mGlobal.get(); }
  CParams* GetLocalParams() const { return mLocal.get(); }
  CParams* GetPrimitiveParams() const { return mPrimitive.get(); }

  // Live primitives and pass caches (tests and statistics).
  static u32 GetLiveCount();
  static u32 GetLiveCacheCount();

 private:
  void ReleaseCache(u32 pass);
  void ReleaseCaches();
  void RecomputeMasks();
  void OnShaderEvent(const CResource* shader, Resource::EEvent event);
  void Listen(bool on);

  TPassCache* mCaches[kMaxPasses] = {};
  u32 mFirstIndex = 0;
  u32 mEndIndex = 0;
  TPrimitiveTransforms mTransforms;
  u32 mSpace = 0;
  s32 mSubset = -1;
  u8 mDebugOnly = 0;
  CShader::TRef mShader;
  CParams::TRef mGlobal;
  CParams::TRef mLocal;
  CParams::TRef mPrimitive;
  CGeometry::TRef mGeometry;
  u32 mGeometryCounter = 0;
  u32 mLastUpdate = 0;
  u32 mActivePasses = 0;
  u32 mUsed[3] = {0, 0, 0};
};

}  // namespace qoz::gal

#pragma once
// The graphics layer's shared services: render passes, pooled render-target textures, the command set
// shader logic compiles against, the default textures and built-in shaders, and the unloading and
// reloading of every GPU resource when the GPU context goes and comes back.
#include "gal/CTexture.h"
#include "qot/cmd/Types.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CPropTable;
}

namespace qoz::gal {

class CRenderAPI;
class CParams;
class CShader;

// What "Get" records while a shader logic compiles: three parameter-use masks.
struct CCompilerData {
  u32 mMasks[3] = {0, 0, 0};
};

class CRenderManager {
 public:
  // The key of a pooled render target: word 0 the pixel format; word 1 bits 0-10 width, 11-21 height
  // (low 11 bits of each), 22-23 min filter, 24-25 mag filter, 26-28 wrap S, 29-31 wrap T.
  struct CTargetID {
    u32 mFormat = 0;
    u32 mPacked = 0;

    CTargetID() = default;
    CTargetID(u32 width, u32 height, u32 format, u32 minFilter, u32 magFilter, u32 wrapS, u32 wrapT);
    bool operator==(const CTargetID&) const = default;
  };

  // What a pooled target was made with, kept whole beside its key: the key holds only 11 bits of each
  // side and 2 or 3 bits of each sampler value, so equal keys alone could hand out a texture of
  // another size.
  struct TTargetDesc {
    u16 mWidth = 0;
    u16 mHeight = 0;
    u32 mFormat = 0;
    u32 mMinFilter = 0;
    u32 mMagFilter = 0;
    u32 mWrapS = 0;
    u32 mWrapT = 0;
    u8 mMipmapped = 0;
  };

  struct TTarget {
    CTargetID mKey;
    CTexture::TRef mTexture;
    TTargetDesc mDesc;
  };

  // Passes are bit positions in 32-bit masks.
  static constexpr u32 kMaxPasses = 32;

  explicit CRenderManager(CRenderAPI* owner);
  ~CRenderManager();
  CRenderManager(const CRenderManager&) = delete;
  CRenderManager& operator=(const CRenderManager&) = delete;

  // The default textures and the built-in shaders.
  bool CreateDefaults();

  // A render-target texture of that description, reused from the free targets or new; null when it
  // cannot be made.
  CTexture::TRef GetTarget(u32 width, u32 height, u32 format, u32 minFilter, u32 magFilter, u32 wrapS, u32 wrapT,
                           u8 mipmapped);
  void ReleaseTarget(const CTexture* texture);
  // The pass's index, appended when new; -1 (with an assertion report) past the 32 a mask can hold.
  s32 RegisterPass(const qot::HashString<qot::CHStrMgrNS>& name);
  s32 FindPass(const qot::HashString<qot::CHStrMgrNS>& name) const;
  // Drops pooled targets that nothing but the pool references.
  void PurgeUnreferenced();

  bool UnloadResources();
  bool ReloadResources();
  // The generated lighting texture a description names; null until they are available.
  CTexture::TRef GetGeneratedTexture(const CPropTable& description);

  CRenderAPI* GetOwner() const { return mOwner; }
  bool AreResourcesLoaded() const { return mResourcesLoaded; }
  qot::Types& GetCommandSet() { return mCommands; }
  CParams* GetGlobalParams() const { return mGlobalParams; }
  CParams* GetDefaultPrimitiveParams() const { return mDefaultPrimitiveParams; }
  const dtl::vector<TTarget>& GetTargetsInUse() const { return mTargetsInUse; }
  const dtl::vector<TTarget>& GetFreeTargets() const { return mFreeTargets; }
  u32 GetPassCount() const { return mPassNames.size(); }

  enum EDefaultTexture : u32 { kWhite = 0, kBlack, kError, kNormal, kChecker, kColoredMipmaps, kDefaultTextureCount };
  enum EBuiltinShader : u32 { kDebug = 0, kSimple, kBlit, kGui, kBuiltinShaderCount };
  CTexture* GetDefaultTexture(EDefaultTexture which) const { return mDefaultTextures[which].get(); }

 private:
  CRenderAPI* mOwner;
  bool mResourcesLoaded = false;
  dtl::vector<TTarget> mTargetsInUse;
  dtl::vector<TTarget> mFreeTargets;
  dtl::vector<qot::HashString<qot::CHStrMgrNS>> mPassNames;
  // The global block ("_Time") and the default primitive block ("LOD") come with the parameter blocks.
  CParams* mGlobalParams = nullptr;
  CParams* mDefaultPrimitiveParams = nullptr;
  qot::Types mCommands;
  CTexture::TRef mDefaultTextures[kDefaultTextureCount];
};

}  // namespace qoz::gal

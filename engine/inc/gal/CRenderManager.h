#pragma once
// The graphics layer's shared services: render passes, pooled render-target textures, the command set
// shader logic compiles against, the default textures and built-in shaders, and the unloading and
// reloading of every GPU resource when the GPU context goes and comes back.
#include "gal/CGeometryBuffer.h"
#include "gal/CParams.h"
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
  // The longest side a target of the device can have (its maximum texture size); 0 without a device.
  u32 GetMaxTargetSide() const;
  // The pass's index, appended when new; -1 (with an assertion report) past the 32 a mask can hold.
  s32 RegisterPass(const qot::HashString<qot::CHStrMgrNS>& name);
  s32 FindPass(const qot::HashString<qot::CHStrMgrNS>& name) const;
  // A buffer and a range in it for geometry of that primitive type and vertex format: a shared one
  // when the statistics' switch is on and the format is not skinned, else a new one. 1, or 0 when no
  // buffer or range could be had.
  int GetSharedGeometryBuffer(u32 primitiveType, u32 vertexFormat, u32 vertexCount, u32 indexCount, s32& range,
                              CGeometryBuffer::TRef& buffer);
  int FinaliseSharedGeometryBuffers();
  void DropUnreferencedGeometryBuffers();
  u32 GetSharedGeometryBufferCount() const { return mSharedBuffers.size(); }
  // Drops shared buffers and pooled targets that nothing but the manager references.
  void PurgeUnreferenced();
  // The shared block with the same contents, or the given one after it joins the shared list. Blocks
  // only the list still holds leave it on the way.
  CParams::TRef InternParams(CParams* params);

  // What a parameter name is to the programs built now: the block that holds it (0 global, 1 a
  // shader's own, 2 primitive), its slot there and its parameter type. Shaders set it as they declare
  // their properties; a name never declared answers block 3, slot -1, type 255.
  struct TParamInfo {
    u32 mBlock = 3;
    s32 mSlot = -1;
    u32 mType = 255;
  };
  void SetParamInfo(const qot::HashString<qot::CHStrMgrNS>& name, u32 block, s32 slot, u32 type);
  TParamInfo FindParamInfo(const qot::HashString<qot::CHStrMgrNS>& name) const;

  // What "Get" records while a logic compiles (the command set's owner data).
  CCompilerData& GetCompilerData();
  // The names of the debug and bake modes shaders declare.
  void AddDebugMode(const qot::HashString<qot::CHStrMgrNS>& name);
  void AddBakeMode(const qot::HashString<qot::CHStrMgrNS>& name);
  const dtl::vector<qot::HashString<qot::CHStrMgrNS>>& GetDebugModes() const { return mDebugModes; }
  const dtl::vector<qot::HashString<qot::CHStrMgrNS>>& GetBakeModes() const { return mBakeModes; }

  bool UnloadResources();
  bool ReloadResources();
  // The generated lighting texture a description names; null until they are available.
  CTexture::TRef GetGeneratedTexture(const CPropTable& description);

  CRenderAPI* GetOwner() const { return mOwner; }
  bool AreResourcesLoaded() const { return mResourcesLoaded; }
  qot::Types& GetCommandSet() { return mCommands; }
  CParams* GetGlobalParams() const { return mGlobalParams.get(); }
  CParams* GetDefaultPrimitiveParams() const { return mDefaultPrimitiveParams.get(); }
  const dtl::vector<TTarget>& GetTargetsInUse() const { return mTargetsInUse; }
  const dtl::vector<TTarget>& GetFreeTargets() const { return mFreeTargets; }
  u32 GetPassCount() const { return mPassNames.size(); }

  enum EDefaultTexture : u32 { kWhite = 0, kBlack, kError, kNormal, kChecker, kColoredMipmaps, kDefaultTextureCount };
  enum EBuiltinShader : u32 { kDebug = 0, kSimple, kBlit, kGui, kBuiltinShaderCount };
  CTexture* GetDefaultTexture(EDefaultTexture which) const { return mDefaultTextures[which].get(); }
  // Null when the shader could not be built.
  CShader* GetBuiltinShader(EBuiltinShader which) const { return mBuiltinShaders[which].get(); }

 private:
  bool CreateBuiltinShaders();

  CRenderAPI* mOwner;
  bool mResourcesLoaded = false;
  dtl::vector<TTarget> mTargetsInUse;
  dtl::vector<TTarget> mFreeTargets;
  dtl::vector<qot::HashString<qot::CHStrMgrNS>> mPassNames;
  CParams::TRef mGlobalParams;
  CParams::TRef mDefaultPrimitiveParams;
  qot::Types mCommands;
  CTexture::TRef mDefaultTextures[kDefaultTextureCount];
  dtl::CRefPtr<CShader> mBuiltinShaders[kBuiltinShaderCount];
  dtl::vector<dtl::pair<u32, CParams::TRef>> mSharedParams;
  dtl::vector<dtl::triad<u32, u32, CGeometryBuffer::TRef>> mSharedBuffers;
  dtl::vector<dtl::pair<qot::HashString<qot::CHStrMgrNS>, TParamInfo>> mParamInfos;
  dtl::vector<qot::HashString<qot::CHStrMgrNS>> mDebugModes;
  dtl::vector<qot::HashString<qot::CHStrMgrNS>> mBakeModes;
};

}  // namespace qoz::gal

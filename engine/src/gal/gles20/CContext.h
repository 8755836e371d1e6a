#pragma once
// The back end's process-wide context: the state cache that keeps GL from hearing a state it already
// has, and the caches of render-target framebuffers, their renderbuffers and the vertex bindings.
#include "gal/gles20/GLDispatch.h"
#include "gal/gles20/gles20.h"
#include "numeric/GVec.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"

namespace qoz::gal::gles20 {

struct TDeviceCaps {
  u8 mAnisotropic = 0;
  u8 mHalfFloatTextures = 0;
  u8 mFloatTextures = 0;
  s32 mMaxTextureUnits = 0;
  s32 mMaxTextureSize = 0;
  s32 mMaxVertexUniforms = 0;
  s32 mMaxVertexAttribs = 0;
  u8 mManyAttributes = 0;  // more than 12 attributes: each semantic keeps its own location
  u8 mVertexArrays = 0;
  PFNGLGENVERTEXARRAYSOESPROC mGenVertexArrays = nullptr;
  PFNGLDELETEVERTEXARRAYSOESPROC mDeleteVertexArrays = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC mBindVertexArray = nullptr;
  // Not in the probe's record but needed beside it: what the device can present and discard with.
  u8 mDiscard = 0;
  u8 mMultisample = 0;
  float mMaxAnisotropy = 1.0f;
};

TDeviceCaps& Caps();

// A vertex or index buffer; the GL name is deleted one present late.
struct CBuffer {
  u32 mName = 0;
  u32 mUsage = 0;  // GL_STATIC_DRAW, GL_DYNAMIC_DRAW or GL_STREAM_DRAW
  const void* mData = nullptr;
  u32 mStride = 0;
  u32 mSize = 0;
  u32 mTarget = 0;
  u32 mChangeCounter = 0;  // vertex bindings set their arrays up again when it moves
  u32 mOffsets[13] = {};   // byte offset of each semantic inside a vertex
  u32 mMask = 0;           // semantics present
};

// Vertex semantics 1..12: components, GL type, normalised.
struct TSemanticFormat {
  u8 mComponents;
  u32 mType;
  u8 mNormalised;
};
const TSemanticFormat& SemanticFormat(u32 semantic);

// A linked program and the layout of its parameter blocks.
struct CProgram {
  u32 mName = 0;
  u32 mAttributeMask = 0;
  s32 mStandardLocations[5] = {-1, -1, -1, -1, -1};
  u16 mBlockSize = 0;
  u16 mValueBytes = 0;
  u8 mParamLocations[32] = {};
  u8 mTextureCount = 0;
  u8 mMat4Count = 0;
  u8 mMat3Count = 0;
  u8 mVec4Count = 0;
  u8 mVec3Count = 0;
  u8 mVec2Count = 0;
  u8 mFloatCount = 0;
  u32 mLastCrc = 0;
  dtl::rawPool mBlockPool;
};

// A vertex binding: a vertex-array object (or the arrays it stands for) over a vertex and an index
// buffer. Counted by the handles that hold it; the context keeps every live one.
class CVAO {
 public:
  virtual ~CVAO();
  s32 mRefCount = 0;
  CBuffer* mVertexBuffer = nullptr;
  CBuffer* mIndexBuffer = nullptr;
  u32 mName = 0;  // the GL vertex-array object, 0 without one
  u32 mMask = 0;
  u32 mVertexCounter = 0;
  u32 mIndexCounter = 0;
};

// The bound-texture cache covers units 0 to 15; later units are bound directly every time.
constexpr u32 kCachedTextureUnits = 16;

class CContext {
 public:
  struct rbi {
    u32 mName = 0;
    u32 mUses = 0;
    s32 mKind = -1;  // 1 colour, 2 depth, 3 stencil
  };
  struct fbi {
    u32 mName = 0xFFFFFFFFu;
    CTexture* mColor = nullptr;
    CTexture* mDepth = nullptr;
    rbi mColorRenderbuffer;
    rbi mDepthRenderbuffer;
  };

  // The state cache.
  CVAO* mVertexBinding = nullptr;
  CBuffer* mArrayBuffer = nullptr;
  CBuffer* mElementBuffer = nullptr;
  u32 mEnabledAttributes = 0;
  CProgram* mProgram = nullptr;
  TPixelMode mPixelMode;
  s32 mStencilRef = 0;
  TRect mViewport;
  TRect mScissor;
  u32 mFrontFace = 1;
  u32 mActiveUnit = 0;
  float mClearColor[4] = {0, 0, 0, 0};
  float mClearDepth = 1.0f;
  s32 mClearStencil = 0;
  u8 mBlendEnabled = 0;
  u32 mBlendFunc = 0;
  u32 mTextures[kCachedTextureUnits] = {};

  // The object caches.
  fbi mFramebuffer;
  dtl::vector<dtl::pair<GVec2<u32>, rbi>> mRenderbuffers;
  dtl::vector<fbi> mFramebuffers;
  dtl::vector<CVAO*> mVertexBindings;
  dtl::vector<u32> mPendingBufferDeletes;

  CContext();

  // GL and the cache to the back end's start state.
  void Reset();
  void ApplyPixelMode(const TPixelMode& mode);
  int GetFramebuffer(CTexture* color, CTexture* depth);
  void GetRenderbuffer(s32 kind, u32 width, u32 height, rbi& slot);
  // A render-target texture is going: every framebuffer that used it goes with it.
  void DropTextureFramebuffers(const CTexture* texture);
  // The buffer binds and texture units the cache remembers no longer hold.
  void ForgetBindings();
  // Binds a texture name on a unit through the cache.
  void BindTexture(u32 unit, u32 target, u32 name);
  void SetActiveUnit(u32 unit);
  // Binds a buffer to its target through the cache (null binds 0 to the given target).
  void BindBuffer(u32 target, CBuffer* buffer);
  // The shared binding of (index buffer, vertex buffer, mask), made when new.
  CVAO* GetVAO(CBuffer* indexBuffer, CBuffer* vertexBuffer, u32 mask);
  void BindVAO(CVAO* binding);
  // Destroys a binding whose last handle went.
  void DestroyVAO(CVAO* binding);
};

CContext& Context();

// The back end's default pixel mode: what EndFrame returns to.
const TPixelMode& DefaultPixelMode();

// The GL enumerants of the pixel mode's codes; codes out of range give Always and Keep.
u32 CompareFunctionGL(u32 code);
u32 StencilOperationGL(u32 code);

}  // namespace qoz::gal::gles20

#include "gal/gles20/CContext.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::gal::gles20 {

namespace {

constexpr u32 kCompareFunctions[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_NOTEQUAL,
                                      GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_ALWAYS};
constexpr u32 kStencilOperations[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                       GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
// Source and destination factors of blend modes 0 to 3.
constexpr u32 kBlendFactors[4][2] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_SRC_ALPHA, GL_ONE}, {GL_DST_COLOR, GL_ONE}, {GL_ONE, GL_ONE}};

constexpr u32 kRenderbufferFormats[4] = {0, GL_RGB565, GL_DEPTH_COMPONENT16, GL_STENCIL_INDEX8};
constexpr u32 kRenderbufferAttachments[4] = {0, GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};

TDeviceCaps gCaps;

void SendStencil(u32 face, const TStencilFace& record, bool separate) {
  const u32 fail = StencilOperationGL(record.mStencilFail);
  const u32 depthFail = StencilOperationGL(record.mDepthFail);
  const u32 depthPass = StencilOperationGL(record.mDepthPass);
  const u32 func = CompareFunctionGL(record.mFunc);
  if (separate) {
    QGL(glStencilOpSeparate)(face, fail, depthFail, depthPass);
    QGL(glStencilFuncSeparate)(face, func, 0, 0xFFFFFFFFu);
  } else {
    QGL(glStencilOp)(fail, depthFail, depthPass);
    QGL(glStencilFunc)(func, 0, 0xFFFFFFFFu);
  }
}

}  // namespace

TDeviceCaps& Caps() { return gCaps; }

CVAO::~CVAO() {
  if (mName && gCaps.mDeleteVertexArrays) {
    NoteGLCall("glDeleteVertexArraysOES");
    gCaps.mDeleteVertexArrays(1, &mName);
  }
}

const TPixelMode& DefaultPixelMode() {
  static const TPixelMode mode(1, 1, 4, 0, 0, 1, 0, TStencilFace(), TStencilFace());
  return mode;
}

u32 CompareFunctionGL(u32 code) { return code < 8 ? kCompareFunctions[code] : GL_ALWAYS; }
u32 StencilOperationGL(u32 code) { return code < 8 ? kStencilOperations[code] : GL_KEEP; }

CContext::CContext() {
  // Before the first Init the cache stands for GL's own start: the default mode but LEqual.
  mPixelMode = DefaultPixelMode();
  mPixelMode.mDepthFunc = 4;
}

CContext& Context() {
  static CContext context;
  return context;
}

void CContext::Reset() {
  mVertexBinding = nullptr;
  mArrayBuffer = nullptr;
  mElementBuffer = nullptr;
  mProgram = nullptr;
  QGL(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  QGL(glEnable)(GL_DEPTH_TEST);
  QGL(glDepthMask)(GL_TRUE);
  QGL(glDepthFunc)(GL_LEQUAL);
  QGL(glDisable)(GL_BLEND);
  QGL(glBlendFunc)(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  mBlendEnabled = 0;
  mBlendFunc = 0;
  QGL(glEnable)(GL_CULL_FACE);
  QGL(glCullFace)(GL_BACK);
  QGL(glDisable)(GL_STENCIL_TEST);
  // Every clear and draw is limited by the scissor for the whole run.
  QGL(glEnable)(GL_SCISSOR_TEST);
  QGL(glFrontFace)(GL_CCW);
  mFrontFace = 1;
  QGL(glDepthRangef)(0.0f, 1.0f);
  for (float& c : mClearColor) c = 0.0f;
  mClearDepth = 1.0f;
  mClearStencil = 0;
  QGL(glClearColor)(0.0f, 0.0f, 0.0f, 0.0f);
  QGL(glClearDepthf)(1.0f);
  QGL(glClearStencil)(0);
  QGL(glPixelStorei)(GL_UNPACK_ALIGNMENT, 1);
  QGL(glActiveTexture)(GL_TEXTURE0);
  mActiveUnit = 0;
  for (u32& t : mTextures) t = 0;
  mStencilRef = 0;
  // GL was sent what the cache records, so a first pass that asks for Less gets Less.
  mPixelMode = DefaultPixelMode();
  mPixelMode.mDepthFunc = 4;
  ResetVertexBinding();
}

void CContext::ApplyPixelMode(const TPixelMode& mode) {
  const TPixelMode& cached = mPixelMode;
  if ((mode.mDepthWrite != 0) != (cached.mDepthWrite != 0)) QGL(glDepthMask)(mode.mDepthWrite ? GL_TRUE : GL_FALSE);
  if ((mode.mColorWrite != 0) != (cached.mColorWrite != 0)) {
    const GLboolean on = mode.mColorWrite ? GL_TRUE : GL_FALSE;
    QGL(glColorMask)(on, on, on, on);
  }
  if (mode.mDepthFunc != cached.mDepthFunc) QGL(glDepthFunc)(CompareFunctionGL(mode.mDepthFunc));
  if (mode.mBlendMode != cached.mBlendMode) {
    if (mode.mBlendMode >= 4) {
      if (mBlendEnabled) {
        QGL(glDisable)(GL_BLEND);
        mBlendEnabled = 0;
      }
    } else {
      if (!mBlendEnabled) {
        QGL(glEnable)(GL_BLEND);
        mBlendEnabled = 1;
      }
      if (mBlendFunc != mode.mBlendMode) {
        QGL(glBlendFunc)(kBlendFactors[mode.mBlendMode][0], kBlendFactors[mode.mBlendMode][1]);
        mBlendFunc = mode.mBlendMode;
      }
    }
  }
  if (mode.mCullFace != cached.mCullFace) {
    const bool wasOff = cached.mCullFace >= 2;
    if (mode.mCullFace >= 2) {
      if (!wasOff) QGL(glDisable)(GL_CULL_FACE);
    } else {
      if (wasOff) QGL(glEnable)(GL_CULL_FACE);
      QGL(glCullFace)(mode.mCullFace == 1 ? GL_FRONT : GL_BACK);
    }
  }
  if ((mode.mStencilEnabled != 0) != (cached.mStencilEnabled != 0)) {
    if (mode.mStencilEnabled) QGL(glEnable)(GL_STENCIL_TEST);
    else QGL(glDisable)(GL_STENCIL_TEST);
  }
  if (mode.mStencilEnabled) {
    const bool wasOff = !cached.mStencilEnabled;
    // A change of the back record alone must reach GL too, or back faces keep the old test.
    if (wasOff || !(mode.mStencilFront == cached.mStencilFront) || !(mode.mStencilBack == cached.mStencilBack)) {
      if (mode.mStencilFront == mode.mStencilBack) {
        SendStencil(GL_FRONT_AND_BACK, mode.mStencilFront, false);
      } else {
        SendStencil(GL_FRONT, mode.mStencilFront, true);
        SendStencil(GL_BACK, mode.mStencilBack, true);
      }
    }
  }
  mPixelMode = mode;
}

int CContext::GetFramebuffer(CTexture* color, CTexture* depth) {
  if (!color && !depth) {
    BindBackBuffer();
    mFramebuffer = fbi();
    return 1;
  }
  for (const fbi& entry : mFramebuffers) {
    if (entry.mColor == color && entry.mDepth == depth) {
      QGL(glBindFramebuffer)(GL_FRAMEBUFFER, entry.mName);
      mFramebuffer = entry;
      return 1;
    }
  }
  fbi record;
  QGL(glGenFramebuffers)(1, &record.mName);
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, record.mName);
  record.mColor = color;
  record.mDepth = depth;
  if (color) {
    color->mRenderTarget = 1;
    QGL(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->mTarget, color->mName, 0);
  } else {
    GetRenderbuffer(1, depth->mWidth, depth->mHeight, record.mColorRenderbuffer);
  }
  if (depth) {
    depth->mRenderTarget = 1;
    QGL(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depth->mTarget, depth->mName, 0);
  } else {
    GetRenderbuffer(2, color->mWidth, color->mHeight, record.mDepthRenderbuffer);
  }
  mFramebuffers.push_back(record);
  mFramebuffer = record;
  return 1;
}

void CContext::GetRenderbuffer(s32 kind, u32 width, u32 height, rbi& slot) {
  if (kind < 1 || kind > 3) return;
  bool found = false;
  for (auto& entry : mRenderbuffers) {
    if (entry.second.mKind == kind && entry.first.x == width && entry.first.y == height) {
      slot = entry.second;
      found = true;
      break;
    }
  }
  if (!found) {
    slot = rbi();
    slot.mKind = kind;
    QGL(glGenRenderbuffers)(1, &slot.mName);
    QGL(glBindRenderbuffer)(GL_RENDERBUFFER, slot.mName);
    QGL(glRenderbufferStorage)(GL_RENDERBUFFER, kRenderbufferFormats[kind], static_cast<GLsizei>(width),
                               static_cast<GLsizei>(height));
    mRenderbuffers.push_back(dtl::pair<GVec2<u32>, rbi>(GVec2<u32>(width, height), slot));
  }
  ++slot.mUses;
  // The count lives with the cache entry too, so the last framebuffer to go deletes the storage.
  for (auto& entry : mRenderbuffers)
    if (entry.second.mName == slot.mName) entry.second.mUses = slot.mUses;
  QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, kRenderbufferAttachments[kind], GL_RENDERBUFFER, slot.mName);
}

void CContext::DropTextureFramebuffers(const CTexture* texture) {
  if (!texture) return;
  for (u32 i = 0; i < mFramebuffers.size();) {
    fbi& entry = mFramebuffers[i];
    if (entry.mColor != texture && entry.mDepth != texture) {
      ++i;
      continue;
    }
    rbi& paired = entry.mColor == texture ? entry.mDepthRenderbuffer : entry.mColorRenderbuffer;
    if (paired.mName) {
      for (u32 r = 0; r < mRenderbuffers.size(); ++r) {
        auto& cached = mRenderbuffers[r].second;
        if (cached.mName != paired.mName) continue;
        if (cached.mUses > 0) --cached.mUses;
        if (cached.mUses == 0) {
          QGL(glDeleteRenderbuffers)(1, &cached.mName);
          mRenderbuffers.erase(mRenderbuffers.begin() + r);
        }
        break;
      }
    }
    QGL(glDeleteFramebuffers)(1, &entry.mName);
    // The current record must not keep pointing at a texture that is going away.
    if (mFramebuffer.mName == entry.mName) mFramebuffer = fbi();
    mFramebuffers.erase(mFramebuffers.begin() + i);
  }
}

void CContext::ForgetBindings() {
  mArrayBuffer = nullptr;
  mElementBuffer = nullptr;
  for (u32& t : mTextures) t = 0;
}

void CContext::SetActiveUnit(u32 unit) {
  if (unit == mActiveUnit) return;
  QGL(glActiveTexture)(GL_TEXTURE0 + unit);
  mActiveUnit = unit;
}

void CContext::BindTexture(u32 unit, u32 target, u32 name) {
  if (unit < kCachedTextureUnits && mTextures[unit] == name) return;
  SetActiveUnit(unit);
  QGL(glBindTexture)(target, name);
  if (unit < kCachedTextureUnits) mTextures[unit] = name;
}

}  // namespace qoz::gal::gles20

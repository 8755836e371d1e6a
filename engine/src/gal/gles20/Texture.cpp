// Textures on GL and the read-back of the bound framebuffer.
#include "gal/gles20/CContext.h"
#include "sal/gpu_device.h"

namespace qoz::gal::gles20 {

namespace {

constexpr TFormatGL kFormats[20] = {
    {0, 0, false},
    {GL_RGB, GL_UNSIGNED_BYTE, false},
    {GL_RGBA, GL_UNSIGNED_BYTE, false},
    {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},
    {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},
    {GL_RGB, GL_FLOAT, false},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false},
    {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, true},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_UNSIGNED_BYTE, true},
    {0x83F2, GL_UNSIGNED_BYTE, true},
    {0x83F3, GL_UNSIGNED_BYTE, true},
    {0x8C92, GL_UNSIGNED_BYTE, true},
    {0x8C93, GL_UNSIGNED_BYTE, true},
    {0x87EE, GL_UNSIGNED_BYTE, true},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_UNSIGNED_BYTE, true},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_UNSIGNED_BYTE, true},
    {GL_ETC1_RGB8_OES, GL_UNSIGNED_BYTE, true},
};

u32 Extent(u32 size, u32 level) {
  const u32 v = level < 32 ? size >> level : 0;
  return v ? v : 1;
}

// Uploads levels 0 .. mipCount-1 of one face; 0 at the first GL error.
int UploadLevels(u32 target, u32 width, u32 height, u32 mipCount, const TFormatGL& gl, const TMipEntry* entries) {
  if (QGL(glGetError)() != GL_NO_ERROR) sal::GpuLog("Unexpected GLERROR before texture surface load,");
  for (u32 level = 0; level < mipCount; ++level) {
    const GLsizei w = static_cast<GLsizei>(Extent(width, level));
    const GLsizei h = static_cast<GLsizei>(Extent(height, level));
    const TMipEntry& entry = entries[level];
    if (gl.compressed) {
      QGL(glCompressedTexImage2D)(target, static_cast<GLint>(level), gl.format, w, h, 0,
                                  static_cast<GLsizei>(entry.mEnd - entry.mBegin), entry.mBegin);
    } else {
      QGL(glTexImage2D)(target, static_cast<GLint>(level), static_cast<GLint>(gl.format), w, h, 0, gl.format, gl.type,
                        entry.mBegin);
    }
    if (QGL(glGetError)() != GL_NO_ERROR) {
      sal::GpuLog(gl.compressed ? "in glCompressedTexImage2D" : "in glTexImage2D");
      return 0;
    }
  }
  return QGL(glGetError)() == GL_NO_ERROR;
}

}  // namespace

bool GetFormatGL(u32 pixelFormat, TFormatGL& out) {
  if (pixelFormat == 0 || pixelFormat >= 20) return false;
  out = kFormats[pixelFormat];
  return true;
}

namespace {

// What 2D and cube textures share before their sampler state: the record in the handle, the checks of
// the format against the device's table (kindBit: 1 2D, 2 cube) and of the size, and a new GL name
// bound on the active unit. Null when the texture cannot be made; GL has not been touched then.
CTexture* BeginTexture(u32 target, u32 kindBit, u32 width, u32 height, u32 format, TFormatGL& gl, sal::Handle& out) {
  out.Set<CTexture>(CTexture());
  CTexture* texture = reinterpret_cast<CTexture*>(out.mPayload);
  if (QGL(glGetError)() != GL_NO_ERROR) sal::GpuLog("Unexpected GLERROR before texture creation.");
  if (!GetFormatGL(format, gl)) return nullptr;
  if (!(sal::GetDeviceRecord().mFormats[format] & kindBit)) return nullptr;
  // A side of 0 is left to the device: its levels are max(side >> level, 1) texels like any other.
  if (width > 0xFFFF || height > 0xFFFF) return nullptr;
  texture->mTarget = target;
  texture->mWidth = static_cast<u16>(width);
  texture->mHeight = static_cast<u16>(height);
  texture->mFormat = format;
  texture->mInternalFormat = gl.format;
  texture->mType = gl.type;
  CContext& context = Context();
  QGL(glGenTextures)(1, &texture->mName);
  QGL(glBindTexture)(target, texture->mName);
  if (context.mActiveUnit < kCachedTextureUnits) context.mTextures[context.mActiveUnit] = texture->mName;
  return texture;
}

// Nearest or linear, with the mip variant when there is more than one level.
GLint MinFilterGL(u32 minFilter, u32 mipCount) {
  const bool linear = minFilter == 1;
  if (mipCount == 1) return linear ? GL_LINEAR : GL_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

// The GL name goes, and whatever framebuffer or vertex binding could still refer to it.
int FailTexture(CTexture* texture) {
  QGL(glDeleteTextures)(1, &texture->mName);
  texture->mName = 0;
  if (texture->mRenderTarget) Context().DropTextureFramebuffers(texture);
  ResetVertexBinding();
  return 0;
}

}  // namespace

int CreateTexture2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                    u32 wrapT, float anisotropy, const TMipEntry* entries, sal::Handle& out) {
  TFormatGL gl;
  CTexture* texture = BeginTexture(GL_TEXTURE_2D, 1, width, height, format, gl, out);
  if (!texture) return 0;
  bool ok = QGL(glGetError)() == GL_NO_ERROR;
  if (ok) {
    auto wrapGL = [](u32 wrap) -> GLint {
      return wrap == 0 ? GL_CLAMP_TO_EDGE : wrap == 2 ? GL_MIRRORED_REPEAT : GL_REPEAT;
    };
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilterGL(minFilter, mipCount));
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter == 1 ? GL_LINEAR : GL_NEAREST);
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapGL(wrapS));
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapGL(wrapT));
    if (anisotropy != 1.0f && Caps().mAnisotropic) {
      // The request is a wish; the device's maximum is its limit.
      const float value = anisotropy < Caps().mMaxAnisotropy ? anisotropy : Caps().mMaxAnisotropy;
      QGL(glTexParameterf)(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value < 1.0f ? 1.0f : value);
    }
    if (mipCount == 0) {
      // "Mipmapped" without a count: level 0 (with the first entry's data when there is one) and the
      // chain GL builds from it, so the texture is complete.
      const TMipEntry none;
      ok = UploadLevels(GL_TEXTURE_2D, width, height, 1, gl, entries ? entries : &none) != 0;
      if (ok && !gl.compressed) QGL(glGenerateMipmap)(GL_TEXTURE_2D);
    } else if (entries) {
      ok = UploadLevels(GL_TEXTURE_2D, width, height, mipCount, gl, entries) != 0;
    } else {
      for (u32 level = 0; level < mipCount && level < 32; ++level)
        QGL(glTexImage2D)(GL_TEXTURE_2D, static_cast<GLint>(level), static_cast<GLint>(gl.format),
                          static_cast<GLsizei>(Extent(width, level)), static_cast<GLsizei>(Extent(height, level)), 0,
                          gl.format, gl.type, nullptr);
    }
    if (ok) ok = QGL(glGetError)() == GL_NO_ERROR;
  }
  return ok ? 1 : FailTexture(texture);
}

int CreateTextureCube(u32 size, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, const TMipEntry* entries,
                      sal::Handle& out) {
  // A cube is made from its faces' data; without it there is nothing to upload.
  if (!entries || mipCount == 0) {
    out.Set<CTexture>(CTexture());
    return 0;
  }
  TFormatGL gl;
  CTexture* texture = BeginTexture(GL_TEXTURE_CUBE_MAP, 2, size, size, format, gl, out);
  if (!texture) return 0;
  bool ok = QGL(glGetError)() == GL_NO_ERROR;
  if (ok) {
    QGL(glTexParameteri)(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, MinFilterGL(minFilter, mipCount));
    QGL(glTexParameteri)(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, magFilter == 1 ? GL_LINEAR : GL_NEAREST);
    QGL(glTexParameteri)(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QGL(glTexParameteri)(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    for (u32 face = 0; face < 6 && ok; ++face)
      ok = UploadLevels(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, size, size, mipCount, gl, entries + face * mipCount) != 0;
    if (ok) ok = QGL(glGetError)() == GL_NO_ERROR;
  }
  return ok ? 1 : FailTexture(texture);
}

int ReadPixels(s32 x, s32 y, s32 width, s32 height, void* destination) {
  if (!destination || width <= 0 || height <= 0) return 0;
  u32 format = GL_RGBA;
  u32 type = GL_UNSIGNED_BYTE;
  const CTexture* color = Context().mFramebuffer.mColor;
  if (color && !color->mFormat) color = nullptr;
  if (color) {
    format = color->mInternalFormat;
    type = color->mType;
  }
  QGL(glReadPixels)(x, y, width, height, format, type, destination);
  return QGL(glGetError)() == GL_NO_ERROR;
}

}  // namespace qoz::gal::gles20

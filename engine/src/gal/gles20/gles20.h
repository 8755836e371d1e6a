#pragma once
// The OpenGL ES 2.0 back end: flat entry points over the process-wide context. The graphics layer
// never calls GL itself; it calls these on the thread that owns the context.
#include "gal/TPixelMode.h"
#include "gal/gles20/TMipEntry.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::sal {
class IGLContext;
}

namespace qoz::gal::gles20 {

// A texture as the back end keeps it, inline in its handle.
struct CTexture {
  u32 mName = 0;
  u32 mTarget = 0x0DE1;  // GL_TEXTURE_2D
  u16 mWidth = 0;
  u16 mHeight = 0;
  u32 mFormat = 0;
  u32 mInternalFormat = 0;
  u32 mType = 0;
  u8 mRenderTarget = 0;  // once attached to a framebuffer
};

struct CBuffer;
struct CProgram;
class CVAO;

struct TRect {
  s32 x = 0;
  s32 y = 0;
  s32 width = 0;
  s32 height = 0;
  bool operator==(const TRect&) const = default;
};

// Device and presentation.
// Takes the application's context (sal::GetMainGLContext) or, without one, makes an offscreen one;
// makes it current and builds the main surface. 1 on success.
int CreateDevice();
// Gives the context back (an offscreen one made here is destroyed) and forgets the main surface.
void DestroyDevice();
sal::IGLContext* GetDeviceContext();
int UpdateBackBufferSize(s32& width, s32& height);
void SelectBackBuffer(u8 multisample);
int RestoreBackBuffer();
void EndFrame();
void Present();
// The main surface's framebuffer and size (tests and the screen read-back).
u32 GetMainFramebuffer();
u32 GetMultisampleFramebuffer();
void GetBackBufferSize(s32& width, s32& height);
// Binds the framebuffer of the current multisample choice.
void BindBackBuffer();

// Context and state.
int Init();
void ClearCaches();
int SetRenderTargets(const sal::Handle* color, const sal::Handle* depth);
// True when the bound framebuffer is complete (render targets can only tell by asking GL).
bool IsFramebufferComplete();
void SetViewport(s32 surfaceHeight, const TRect& rect);
void SetScissor(s32 surfaceHeight, const TRect& rect);
void SetFrontFace(u8 counterClockwise);
void CreatePixelMode(const TPixelMode& mode, sal::Handle& out);
void SetPixelMode(const sal::Handle& mode);
void Clear(const float color[4], float depth, s32 stencil, u32 flags);
void MakeTextureProjection(float matrix[16], float depthBias);
void ResetVertexBinding();

// Textures and read-back.
int CreateTexture2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                    u32 wrapT, float anisotropy, const TMipEntry* entries, sal::Handle& out);
// Wrap is clamp on both axes and anisotropy 1.0; entries hold one run of mipCount levels per face
// (+X, -X, +Y, -Y, +Z, -Z) and are required.
int CreateTextureCube(u32 size, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, const TMipEntry* entries,
                      sal::Handle& out);
int ReadPixels(s32 x, s32 y, s32 width, s32 height, void* destination);

// The GL triple of a pixel format; false for Unknown and values past 19.
struct TFormatGL {
  u32 format;
  u32 type;
  bool compressed;
};
bool GetFormatGL(u32 pixelFormat, TFormatGL& out);

// Programs, parameter blocks and draws.
struct CShader;
int PreparePixelShaderSource(const char* source, const char*& replacement, u32& replacementLength);
int PrepareVertexShaderSource(const char* source, const char*& replacement, u32& replacementLength);
// length: bytes of the source including its terminating zero. A source that begins with "SNIB" holds
// several parts, each passed to GL on its own.
int CreatePixelShader(const char* source, u32 length, sal::Handle& out);
int CreateVertexShader(const char* source, u32 length, sal::Handle& out);
int GetBuiltinShaderSource(u32 index, const char*& text, u32& length);

// The parts of a shader source as GL takes them. A "SNIB" blob is: magic 0x42494E53, part count
// (1..64), then per part its size (bytes with a terminating zero), the bytes, padding to 4. Anything
// that does not fit in length is refused (false). Otherwise the source is one part of length - 1.
constexpr u32 kShaderBlobMagic = 0x42494E53u;
constexpr u32 kMaxShaderParts = 64;
bool SplitShaderSource(const char* source, u32 length, const char* parts[kMaxShaderParts],
                       s32 lengths[kMaxShaderParts], u32& count);

constexpr u32 kMaxProgramParams = 32;
// names: null-terminated list (at most 32), types: one per name, in type-group order (textures,
// float, vec2, vec3, vec4 and color, mat3x3, mat4x4). usedMask: two words.
int CreateProgram(const sal::Handle& pixelShader, const sal::Handle& vertexShader, const char* const* names,
                  const u32* types, u32 usedMask[2], u32& standardMask, u32& attributeMask, sal::Handle& out);
int UseProgram(const sal::Handle& program);
// Row-major matrices: 3x4 is three rows of four floats, 4x4 four rows.
void SetViewTransforms(const float world2Cam[12], const float world2View[16]);
void SetObjectTransforms(const float obj2World[12], const float palette[32 * 12], const float debugColor[4]);
void CreateProgramInstance(sal::Handle& out);
int SetInstanceProgram(const sal::Handle& program, sal::Handle& instance);
// One pointer per used parameter, in parameter order; texture parameters point at texture handles.
int SetInstanceValues(const void* const* values, sal::Handle& instance);
int CommitInstance(const sal::Handle& instance);
// Orders two instances by their program and the values written into them (the bound textures and the
// parameter bytes, not the cached CRC); 0 when committing either uploads the same state.
int CompareInstanceValues(const sal::Handle& a, const sal::Handle& b);
void GetVertexBinding(const sal::Handle& program, const sal::Handle& indexBuffer, const sal::Handle& vertexBuffer,
                      sal::Handle& binding);
int BindVertexBinding(const sal::Handle& binding);
// kind: 0 triangles, 1 lines, 2 points. A range past the bound buffers draws nothing.
void Draw(u32 kind, u32 first, u32 count);

// Buffers. usage: 0 static, 1 dynamic, 2 stream.
int CreateVertexBuffer(u32 usage, sal::Handle& out);
int CreateIndexBuffer(u32 usage, sal::Handle& out);
// offsets: 13 words (byte offset of each semantic), may be null.
int SetBufferData(const void* data, u32 size, u32 stride, u32 attributeMask, const u32* offsets, sal::Handle& buffer);

// Releases the handle kinds of buffers, programs, program instances and vertex bindings; other kinds
// are left alone. sal::Handle::Release calls it for what it does not release itself.
void ReleaseBackendObject(sal::Handle& handle);

}  // namespace qoz::gal::gles20

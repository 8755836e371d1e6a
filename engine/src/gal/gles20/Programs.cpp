// Shaders, programs, parameter blocks and their upload, vertex bindings and draws.
#include <cstring>

#include "gal/gles20/CContext.h"
#include "qot/hash/hash.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gpu_device.h"
#include "sal/render_names.h"

namespace qoz::gal::gles20 {

// A program and one of its parameter blocks, inline in the instance's handle.
struct CProgramInstance {
  CProgram* mProgram;
  u8* mBlock;
};

namespace {

constexpr TSemanticFormat kSemantics[13] = {
    {0, 0, 0},
    {3, GL_FLOAT, 0}, {3, GL_FLOAT, 0}, {3, GL_FLOAT, 0}, {3, GL_FLOAT, 0},
    {4, GL_UNSIGNED_BYTE, 1}, {2, GL_FLOAT, 0}, {2, GL_FLOAT, 0}, {4, GL_BYTE, 0},
    {4, GL_FLOAT, 0}, {4, GL_FLOAT, 0}, {4, GL_FLOAT, 0}, {4, GL_FLOAT, 0}};

// Bytes in a parameter block by parameter type; 0 for types that are never uniforms.
constexpr u32 kParamSizes[11] = {8, 8, 4, 8, 12, 16, 16, 36, 64, 0, 0};
// The upload group of each type: textures, float, vec2, vec3, vec4/color, mat3x3, mat4x4.
constexpr u32 kParamGroups[11] = {0, 0, 1, 2, 3, 4, 4, 5, 6, 255, 255};

struct TTextureEntry {
  u32 mName;
  u32 mTarget;
};

const char* const kBuiltinSources[7] = {
    // 0: pixel, vertex colour
    "precision lowp float;\n"
    "varying vec4 vp_vColor;\n"
    "void main() { gl_FragColor = vp_vColor; }\n",
    // 1: vertex, position and colour
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2View;\n"
    "attribute vec3 g_vPosData;\n"
    "attribute vec4 g_vColor0Data;\n"
    "varying vec4 vp_vColor;\n"
    "void main() {\n"
    "  vec4 PosWorld = g_mObj2World * vec4(g_vPosData, 1.0);\n"
    "  gl_Position = g_mWorld2View * PosWorld;\n"
    "  vp_vColor = g_vColor0Data;\n"
    "}\n",
    // 2: pixel, colour times texture
    "precision lowp float;\n"
    "uniform sampler2D g_sTexture;\n"
    "varying vec4 vp_vColor;\n"
    "varying vec2 vp_vT0;\n"
    "void main() { gl_FragColor = vp_vColor * texture2D(g_sTexture, vp_vT0); }\n",
    // 3: vertex, position, colour and texture coordinates
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2View;\n"
    "attribute vec3 g_vPosData;\n"
    "attribute vec4 g_vColor0Data;\n"
    "attribute vec2 g_vTexUV0Data;\n"
    "varying vec4 vp_vColor;\n"
    "varying vec2 vp_vT0;\n"
    "void main() {\n"
    "  vec4 PosWorld = g_mObj2World * vec4(g_vPosData, 1.0);\n"
    "  gl_Position = g_mWorld2View * PosWorld;\n"
    "  vp_vT0 = g_vTexUV0Data;\n"
    "  vp_vColor = g_vColor0Data;\n"
    "}\n",
    // 4: pixel, texture
    "precision lowp float;\n"
    "uniform sampler2D g_sTexture;\n"
    "varying vec2 vp_vT0;\n"
    "void main() { gl_FragColor = texture2D(g_sTexture, vp_vT0); }\n",
    // 5: pixel, diffuse texture
    "precision lowp float;\n"
    "uniform sampler2D g_sDiffuse;\n"
    "varying vec2 vp_vT0;\n"
    "void main() { gl_FragColor = texture2D(g_sDiffuse, vp_vT0); }\n",
    // 6: vertex, position and texture coordinates
    "uniform mat4 g_mObj2World;\n"
    "uniform mat4 g_mWorld2View;\n"
    "attribute vec3 g_vPosData;\n"
    "attribute vec2 g_vTexUV0Data;\n"
    "varying vec2 vp_vT0;\n"
    "void main() {\n"
    "  vec4 PosWorld = g_mObj2World * vec4(g_vPosData, 1.0);\n"
    "  gl_Position = g_mWorld2View * PosWorld;\n"
    "  vp_vT0 = g_vTexUV0Data;\n"
    "}\n",
};

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Reads a shader's or program's log into engine memory and drops it: the graphics layer keeps its own
// log of failing programs.
template <class TGetLength, class TGetLog>
void DropInfoLog(u32 name, TGetLength getLength, TGetLog getLog) {
  GLint length = 0;
  getLength(name, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0 || length > (1 << 20)) return;
  char* text = static_cast<char*>(qot::mem::Alloc(static_cast<u32>(length), 0, nullptr));
  if (!text) return;
  getLog(name, length, nullptr, text);
  qot::mem::Free(text, nullptr);
}

int CreateShader(u32 stage, const char* source, u32 length, sal::Handle& out) {
  out.Clear();
  const char* parts[kMaxShaderParts];
  s32 lengths[kMaxShaderParts];
  u32 count = 0;
  if (!SplitShaderSource(source, length, parts, lengths, count)) return 0;
  const u32 shader = QGL(glCreateShader)(stage);
  if (!shader) return 0;
  out.Set<CShader>(shader);
  QGL(glShaderSource)(shader, static_cast<GLsizei>(count), parts, lengths);
  QGL(glCompileShader)(shader);
  GLint compiled = 0;
  QGL(glGetShaderiv)(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return 1;
  DropInfoLog(shader, gGL.glGetShaderiv, gGL.glGetShaderInfoLog);
  QGL(glDeleteShader)(shader);
  out.Clear();
  return 0;
}

// Row-major 3x4 completed by (0, 0, 0, 1), into column order.
void ToColumns34(const float* m, float out[16]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
  out[3] = out[7] = out[11] = 0.0f;
  out[15] = 1.0f;
}

void ToColumns44(const float* m, float out[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
}

void DestroyProgram(CProgram* program) {
  if (!program) return;
  if (program->mName) QGL(glDeleteProgram)(program->mName);
  if (Context().mProgram == program) Context().mProgram = nullptr;
  program->mBlockPool.destroy();
  cfg::DestroyObject(0, program);
}

int FailProgram(CProgram* program, sal::Handle& out) {
  DestroyProgram(program);
  out.Clear();
  return 0;
}

void SetUpArrays(const CVAO& binding) {
  const CBuffer* vertices = binding.mVertexBuffer;
  const bool many = Caps().mManyAttributes;
  u32 location = 0;
  for (u32 s = 1; s <= 12; ++s) {
    const bool present = (binding.mMask >> s) & 1u;
    if (many) location = s - 1;
    if (present) {
      const TSemanticFormat& f = kSemantics[s];
      QGL(glEnableVertexAttribArray)(location);
      QGL(glVertexAttribPointer)(location, f.mComponents, f.mType, f.mNormalised ? GL_TRUE : GL_FALSE,
                                 static_cast<GLsizei>(vertices->mStride),
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(vertices->mOffsets[s])));
      if (!many) ++location;
    } else if (many) {
      QGL(glDisableVertexAttribArray)(location);
    }
  }
  if (!many) {
    const u32 limit = static_cast<u32>(Caps().mMaxVertexAttribs) < 13u ? static_cast<u32>(Caps().mMaxVertexAttribs) : 13u;
    for (u32 l = location; l < limit; ++l) QGL(glDisableVertexAttribArray)(l);
  }
}

}  // namespace

const TSemanticFormat& SemanticFormat(u32 semantic) { return kSemantics[semantic <= 12 ? semantic : 0]; }

bool SplitShaderSource(const char* source, u32 length, const char* parts[kMaxShaderParts],
                       s32 lengths[kMaxShaderParts], u32& count) {
  count = 0;
  if (!source || length == 0) return false;
  const u8* bytes = reinterpret_cast<const u8*>(source);
  if (length >= 4 && ReadU32(bytes) == kShaderBlobMagic) {
    if (length < 8) return false;
    const u32 n = ReadU32(bytes + 4);
    if (n == 0 || n > kMaxShaderParts) return false;
    u64 at = 8;
    for (u32 i = 0; i < n; ++i) {
      if (at + 4 > length) return false;
      const u32 size = ReadU32(bytes + at);
      at += 4;
      if (size == 0 || size > length - at) return false;
      parts[i] = source + at;
      lengths[i] = static_cast<s32>(size - 1);
      const u64 padded = (static_cast<u64>(size) + 3u) & ~u64(3);
      at += padded;
      // The last part's padding may fall past the given length; nothing is read there.
      if (at > length && i + 1 < n) return false;
    }
    count = n;
    return true;
  }
  parts[0] = source;
  lengths[0] = static_cast<s32>(length - 1);
  count = 1;
  return true;
}

int PreparePixelShaderSource(const char*, const char*& replacement, u32& replacementLength) {
  replacement = nullptr;
  replacementLength = 0;
  return 1;
}

int PrepareVertexShaderSource(const char*, const char*& replacement, u32& replacementLength) {
  replacement = nullptr;
  replacementLength = 0;
  return 1;
}

int CreatePixelShader(const char* source, u32 length, sal::Handle& out) {
  return CreateShader(GL_FRAGMENT_SHADER, source, length, out);
}

int CreateVertexShader(const char* source, u32 length, sal::Handle& out) {
  return CreateShader(GL_VERTEX_SHADER, source, length, out);
}

int GetBuiltinShaderSource(u32 index, const char*& text, u32& length) {
  if (index > 6) {
    text = nullptr;
    length = 0;
    return 0;
  }
  text = kBuiltinSources[index];
  length = static_cast<u32>(std::strlen(text)) + 1;
  return 1;
}

int CreateProgram(const sal::Handle& pixelShader, const sal::Handle& vertexShader, const char* const* names,
                  const u32* types, u32 usedMask[2], u32& standardMask, u32& attributeMask, sal::Handle& out) {
  out.Clear();
  standardMask = 0;
  usedMask[0] = usedMask[1] = 0;
  if (!pixelShader.Is<CShader>() || !vertexShader.Is<CShader>()) return 0;

  // The parameter list: at most 32, each of a uniform type, in type-group order (the upload walks the
  // groups in that order, so a list out of order would give values to the wrong uniforms).
  u32 paramCount = 0;
  if (names) {
    u32 lastGroup = 0;
    for (; names[paramCount]; ++paramCount) {
      if (paramCount >= kMaxProgramParams) return 0;
      const u32 type = types[paramCount];
      if (type > 8) return 0;
      if (kParamGroups[type] < lastGroup) return 0;
      lastGroup = kParamGroups[type];
    }
  }

  CProgram* program = cfg::CreateObject<CProgram>(0, cfg::TMemoryMonitorInfo());
  if (!program) return 0;
  out.Set<CProgram>(program);
  if (QGL(glGetError)() != GL_NO_ERROR) sal::GpuLog("Unexpected GLERROR before program creation");
  const u32 name = QGL(glCreateProgram)();
  program->mName = name;
  QGL(glAttachShader)(name, pixelShader.Get<u32>());
  QGL(glAttachShader)(name, vertexShader.Get<u32>());
  if (!name || QGL(glGetError)() != GL_NO_ERROR) return FailProgram(program, out);

  if (Caps().mManyAttributes) {
    for (u32 s = 1; s <= 12; ++s) QGL(glBindAttribLocation)(name, s - 1, sal::VertexAttributeVarName(s));
  } else {
    u32 location = 0;
    for (u32 s = 1; s <= 12; ++s)
      if ((attributeMask >> s) & 1u) QGL(glBindAttribLocation)(name, location++, sal::VertexAttributeVarName(s));
  }
  if (QGL(glGetError)() != GL_NO_ERROR) {
    sal::GpuLog("Unexpected GLERROR before program link");
    return FailProgram(program, out);
  }
  QGL(glLinkProgram)(name);
  GLint linked = 0;
  QGL(glGetProgramiv)(name, GL_LINK_STATUS, &linked);
  if (!linked) {
    DropInfoLog(name, gGL.glGetProgramiv, gGL.glGetProgramInfoLog);
    return FailProgram(program, out);
  }
  if (QGL(glGetError)() != GL_NO_ERROR) return FailProgram(program, out);

  for (u8& l : program->mParamLocations) l = 255;
  char text[257];
  GLint active = 0;
  QGL(glGetProgramiv)(name, GL_ACTIVE_ATTRIBUTES, &active);
  u32 mask = 0;
  for (GLint i = 0; i < active; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    QGL(glGetActiveAttrib)(name, static_cast<GLuint>(i), 256, &length, &size, &type, text);
    text[length > 0 && length <= 256 ? length : 0] = '\0';
    const u32 stream = sal::VertexAttributeFromVarName(text);
    if (stream > 12) {
      attributeMask = mask;
      return FailProgram(program, out);
    }
    mask |= 1u << stream;
  }
  attributeMask = mask;
  program->mAttributeMask = mask;

  u32 blockSize = 4;
  u8 counts[7] = {};
  QGL(glGetProgramiv)(name, GL_ACTIVE_UNIFORMS, &active);
  for (GLint i = 0; i < active; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    QGL(glGetActiveUniform)(name, static_cast<GLuint>(i), 256, &length, &size, &type, text);
    u32 n = length > 0 && length <= 256 ? static_cast<u32>(length) : 0;
    text[n] = '\0';
    // An array reported with its first element's suffix is looked up under its plain name.
    if (n >= 3 && text[n - 1] == ']') text[n -= 3] = '\0';
    const GLint location = QGL(glGetUniformLocation)(name, text);
    const u32 standard = sal::StandardConstantFromName(text);
    if (standard < 5) {
      program->mStandardLocations[standard] = location;
      standardMask |= 1u << standard;
      continue;
    }
    if (paramCount == 0 || n < 3 || location < 0 || location > 254) return FailProgram(program, out);
    u32 k = 0;
    while (k < paramCount && std::strcmp(text + 3, names[k]) != 0) ++k;
    if (k == paramCount) return FailProgram(program, out);
    if (program->mParamLocations[k] != 255) continue;  // a second report of the same uniform
    usedMask[k >> 5] |= 1u << (k & 31);
    program->mParamLocations[k] = static_cast<u8>(location);
    blockSize += kParamSizes[types[k]];
    ++counts[kParamGroups[types[k]]];
  }
  if (blockSize > 0xFFFF) return FailProgram(program, out);

  u32 used = 0;
  for (u32 k = 0; k < paramCount; ++k)
    if (program->mParamLocations[k] != 255) program->mParamLocations[used++] = program->mParamLocations[k];
  for (u32 k = used; k < kMaxProgramParams; ++k) program->mParamLocations[k] = 255;
  program->mTextureCount = counts[0];
  program->mFloatCount = counts[1];
  program->mVec2Count = counts[2];
  program->mVec3Count = counts[3];
  program->mVec4Count = counts[4];
  program->mMat3Count = counts[5];
  program->mMat4Count = counts[6];

  // Texture parameters sit on units 0, 1, ... in parameter order.
  QGL(glUseProgram)(name);
  for (u32 t = 0; t < program->mTextureCount; ++t)
    QGL(glUniform1i)(program->mParamLocations[t], static_cast<GLint>(t));
  QGL(glUseProgram)(0);
  Context().mProgram = nullptr;

  program->mBlockSize = static_cast<u16>(blockSize);
  program->mValueBytes = static_cast<u16>(blockSize - 4 - 8u * program->mTextureCount);
  return 1;
}

int UseProgram(const sal::Handle& handle) {
  CProgram* program = handle.Is<CProgram>() ? handle.Get<CProgram*>() : nullptr;
  CContext& context = Context();
  if (context.mProgram == program) return 1;
  context.mProgram = program;
  QGL(glUseProgram)(program ? program->mName : 0);
  return 1;
}

void SetViewTransforms(const float world2Cam[12], const float world2View[16]) {
  const CProgram* program = Context().mProgram;
  if (!program) return;
  float m[16];
  if (program->mStandardLocations[1] >= 0) {
    ToColumns34(world2Cam, m);
    QGL(glUniformMatrix4fv)(program->mStandardLocations[1], 1, GL_FALSE, m);
  }
  if (program->mStandardLocations[2] >= 0) {
    ToColumns44(world2View, m);
    QGL(glUniformMatrix4fv)(program->mStandardLocations[2], 1, GL_FALSE, m);
  }
}

void SetObjectTransforms(const float obj2World[12], const float palette[32 * 12], const float debugColor[4]) {
  const CProgram* program = Context().mProgram;
  if (!program) return;
  float m[16];
  if (program->mStandardLocations[0] >= 0) {
    ToColumns34(obj2World, m);
    QGL(glUniformMatrix4fv)(program->mStandardLocations[0], 1, GL_FALSE, m);
  }
  if (program->mStandardLocations[3] >= 0 && palette) {
    static float columns[32 * 16];
    for (u32 i = 0; i < 32; ++i) ToColumns34(palette + i * 12, columns + i * 16);
    QGL(glUniformMatrix4fv)(program->mStandardLocations[3], 32, GL_FALSE, columns);
  }
  if (program->mStandardLocations[4] >= 0 && debugColor)
    QGL(glUniform4fv)(program->mStandardLocations[4], 1, debugColor);
}

void CreateProgramInstance(sal::Handle& out) { out.Set<CProgramInstance>(CProgramInstance{nullptr, nullptr}); }

int SetInstanceProgram(const sal::Handle& programHandle, sal::Handle& instanceHandle) {
  if (!instanceHandle.Is<CProgramInstance>()) return 0;
  CProgram* program = programHandle.Is<CProgram>() ? programHandle.Get<CProgram*>() : nullptr;
  CProgramInstance instance = instanceHandle.Get<CProgramInstance>();
  if (instance.mProgram == program) return 1;
  if (instance.mProgram && instance.mBlock) instance.mProgram->mBlockPool.free(instance.mBlock);
  instance.mProgram = program;
  instance.mBlock = nullptr;
  if (program && program->mBlockSize) {
    if (!program->mBlockPool.is_init()) {
      // Blocks hold floats and texture names: keep them 8-aligned.
      const u32 itemSize = (program->mBlockSize + 7u) & ~7u;
      program->mBlockPool.init(itemSize, itemSize * 32 + 16, "ProgramBlocks");
    }
    instance.mBlock = static_cast<u8*>(program->mBlockPool.alloc());
  }
  instanceHandle.Set<CProgramInstance>(instance);
  return 1;
}

int SetInstanceValues(const void* const* values, sal::Handle& instanceHandle) {
  if (!instanceHandle.Is<CProgramInstance>()) return 0;
  const CProgramInstance instance = instanceHandle.Get<CProgramInstance>();
  const CProgram* program = instance.mProgram;
  if (!program || !program->mBlockSize || !instance.mBlock) return 1;
  u8* block = instance.mBlock;
  std::memset(block, 0, program->mBlockSize);
  u32 v = 0;
  for (u32 t = 0; t < program->mTextureCount; ++t, ++v) {
    const sal::Handle* texture = static_cast<const sal::Handle*>(values[v]);
    TTextureEntry entry{0, GL_TEXTURE_2D};
    if (texture && texture->Is<CTexture>()) {
      const CTexture* record = reinterpret_cast<const CTexture*>(texture->mPayload);
      entry = TTextureEntry{record->mName, record->mTarget};
    }
    std::memcpy(block + t * 8, &entry, 8);
  }
  u8* at = block + program->mTextureCount * 8u + 4;
  const struct {
    u8 count;
    u32 bytes;
  } groups[6] = {{program->mFloatCount, 4},  {program->mVec2Count, 8},  {program->mVec3Count, 12},
                 {program->mVec4Count, 16},  {program->mMat3Count, 36}, {program->mMat4Count, 64}};
  for (const auto& group : groups)
    for (u32 i = 0; i < group.count; ++i, ++v) {
      if (values[v]) std::memcpy(at, values[v], group.bytes);
      at += group.bytes;
    }
  return 1;
}

int CommitInstance(const sal::Handle& instanceHandle) {
  if (!instanceHandle.Is<CProgramInstance>()) return 0;
  const CProgramInstance instance = instanceHandle.Get<CProgramInstance>();
  CProgram* program = instance.mProgram;
  if (!program || !instance.mBlock) return 1;
  CContext& context = Context();
  u8* block = instance.mBlock;
  for (u32 t = 0; t < program->mTextureCount; ++t) {
    TTextureEntry entry;
    std::memcpy(&entry, block + t * 8, 8);
    context.BindTexture(t, entry.mTarget, entry.mName);
  }
  u8* crcSlot = block + program->mTextureCount * 8u;
  const u8* values = crcSlot + 4;
  u32 crc;
  std::memcpy(&crc, crcSlot, 4);
  if (crc == 0) {
    crc = qot::Crc32(values, program->mValueBytes);
    std::memcpy(crcSlot, &crc, 4);
  }
  if (crc == program->mLastCrc) return 1;
  u32 l = program->mTextureCount;
  const float* f = reinterpret_cast<const float*>(values);
  for (u32 i = 0; i < program->mFloatCount; ++i, f += 1) QGL(glUniform1fv)(program->mParamLocations[l++], 1, f);
  for (u32 i = 0; i < program->mVec2Count; ++i, f += 2) QGL(glUniform2fv)(program->mParamLocations[l++], 1, f);
  for (u32 i = 0; i < program->mVec3Count; ++i, f += 3) QGL(glUniform3fv)(program->mParamLocations[l++], 1, f);
  for (u32 i = 0; i < program->mVec4Count; ++i, f += 4) QGL(glUniform4fv)(program->mParamLocations[l++], 1, f);
  for (u32 i = 0; i < program->mMat3Count; ++i, f += 9)
    QGL(glUniformMatrix3fv)(program->mParamLocations[l++], 1, GL_FALSE, f);
  for (u32 i = 0; i < program->mMat4Count; ++i, f += 16) {
    float m[16];
    ToColumns44(f, m);
    QGL(glUniformMatrix4fv)(program->mParamLocations[l++], 1, GL_FALSE, m);
  }
  program->mLastCrc = crc;
  return 1;
}

int CompareInstanceValues(const sal::Handle& a, const sal::Handle& b) {
  const CProgramInstance x = a.Is<CProgramInstance>() ? a.Get<CProgramInstance>() : CProgramInstance{nullptr, nullptr};
  const CProgramInstance y = b.Is<CProgramInstance>() ? b.Get<CProgramInstance>() : CProgramInstance{nullptr, nullptr};
  if (x.mProgram != y.mProgram) return x.mProgram < y.mProgram ? -1 : 1;
  if (x.mBlock == y.mBlock || !x.mBlock || !y.mBlock) return x.mBlock == y.mBlock ? 0 : (x.mBlock ? 1 : -1);
  const u32 textures = x.mProgram->mTextureCount * 8u;
  if (const int c = std::memcmp(x.mBlock, y.mBlock, textures)) return c;
  return std::memcmp(x.mBlock + textures + 4, y.mBlock + textures + 4, x.mProgram->mValueBytes);
}

void GetVertexBinding(const sal::Handle& programHandle, const sal::Handle& indexHandle,
                      const sal::Handle& vertexHandle, sal::Handle& bindingHandle) {
  CBuffer* vertices = vertexHandle.Is<CBuffer>() ? vertexHandle.Get<CBuffer*>() : nullptr;
  CBuffer* indices = indexHandle.Is<CBuffer>() ? indexHandle.Get<CBuffer*>() : nullptr;
  if (bindingHandle.Is<CVAO>()) {
    const CVAO* held = bindingHandle.Get<CVAO*>();
    if (held && held->mVertexBuffer == vertices && held->mIndexBuffer == indices) return;
  }
  bindingHandle.Release();
  if (!vertices) return;
  const CProgram* program = programHandle.Is<CProgram>() ? programHandle.Get<CProgram*>() : nullptr;
  const u32 mask = Caps().mManyAttributes ? vertices->mMask : (program ? program->mAttributeMask : 0);
  CVAO* binding = Context().GetVAO(indices, vertices, mask);
  if (!binding) return;
  ++binding->mRefCount;
  bindingHandle.Set<CVAO>(binding);
}

int BindVertexBinding(const sal::Handle& bindingHandle) {
  Context().BindVAO(bindingHandle.Is<CVAO>() ? bindingHandle.Get<CVAO*>() : nullptr);
  return 1;
}

void Draw(u32 kind, u32 first, u32 count) {
  const CVAO* binding = Context().mVertexBinding;
  if (!binding || !binding->mVertexBuffer || count == 0) return;
  const GLenum mode = kind == 1 ? GL_LINES : kind == 2 ? GL_POINTS : GL_TRIANGLES;
  // The range must lie inside the buffers GL reads, or the draw would read past them.
  if (binding->mIndexBuffer) {
    if ((static_cast<u64>(first) + count) * 2u > binding->mIndexBuffer->mSize) return;
    QGL(glDrawElements)(mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * 2u));
  } else {
    const CBuffer* vertices = binding->mVertexBuffer;
    if (vertices->mStride && (static_cast<u64>(first) + count) * vertices->mStride > vertices->mSize) return;
    QGL(glDrawArrays)(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
  }
}

// ---- The context's side of vertex bindings ----

void CContext::BindBuffer(u32 target, CBuffer* buffer) {
  CBuffer*& cached = target == GL_ELEMENT_ARRAY_BUFFER ? mElementBuffer : mArrayBuffer;
  if (cached == buffer && buffer) return;
  QGL(glBindBuffer)(target, buffer ? buffer->mName : 0);
  cached = buffer;
}

CVAO* CContext::GetVAO(CBuffer* indexBuffer, CBuffer* vertexBuffer, u32 mask) {
  for (CVAO* binding : mVertexBindings)
    if (binding->mIndexBuffer == indexBuffer && binding->mVertexBuffer == vertexBuffer && binding->mMask == mask)
      return binding;
  CVAO* binding = cfg::CreateObject<CVAO>(0, cfg::TMemoryMonitorInfo());
  if (!binding) return nullptr;
  binding->mIndexBuffer = indexBuffer;
  binding->mVertexBuffer = vertexBuffer;
  binding->mMask = mask;
  if (Caps().mVertexArrays) {
    NoteGLCall("glGenVertexArraysOES");
    Caps().mGenVertexArrays(1, &binding->mName);
  }
  mVertexBindings.push_back(binding);
  return binding;
}

void CContext::BindVAO(CVAO* binding) {
  if (Caps().mVertexArrays) {
    if (binding == mVertexBinding) return;
    mVertexBinding = binding;
    if (mElementBuffer) {
      QGL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, 0);
      mElementBuffer = nullptr;
    }
    NoteGLCall("glBindVertexArrayOES");
    Caps().mBindVertexArray(binding ? binding->mName : 0);
    if (!binding || !binding->mVertexBuffer) return;
    const u32 indexCounter = binding->mIndexBuffer ? binding->mIndexBuffer->mChangeCounter : 0;
    if (binding->mVertexCounter == binding->mVertexBuffer->mChangeCounter && binding->mIndexCounter == indexCounter)
      return;
    QGL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, binding->mIndexBuffer ? binding->mIndexBuffer->mName : 0);
    BindBuffer(GL_ARRAY_BUFFER, binding->mVertexBuffer);
    SetUpArrays(*binding);
    binding->mVertexCounter = binding->mVertexBuffer->mChangeCounter;
    binding->mIndexCounter = indexCounter;
    return;
  }
  mVertexBinding = binding;
  if (!binding || !binding->mVertexBuffer) {
    BindBuffer(GL_ARRAY_BUFFER, nullptr);
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, nullptr);
    return;
  }
  if (mElementBuffer != binding->mIndexBuffer || !binding->mIndexBuffer)
    BindBuffer(GL_ELEMENT_ARRAY_BUFFER, binding->mIndexBuffer);
  BindBuffer(GL_ARRAY_BUFFER, binding->mVertexBuffer);
  const u32 mask = mProgram ? mProgram->mAttributeMask : 0;
  const CBuffer* vertices = binding->mVertexBuffer;
  const u32 maxAttribs = static_cast<u32>(Caps().mMaxVertexAttribs);
  if (Caps().mManyAttributes) {
    const u32 changed = mask ^ mEnabledAttributes;
    for (u32 s = 1; s <= 12; ++s) {
      if (!((changed >> s) & 1u)) continue;
      if ((mask >> s) & 1u) QGL(glEnableVertexAttribArray)(s - 1);
      else QGL(glDisableVertexAttribArray)(s - 1);
    }
    mEnabledAttributes = mask;
    for (u32 s = 1; s <= 12; ++s) {
      if (!((mask >> s) & 1u)) continue;
      const TSemanticFormat& f = kSemantics[s];
      QGL(glVertexAttribPointer)(s - 1, f.mComponents, f.mType, f.mNormalised ? GL_TRUE : GL_FALSE,
                                 static_cast<GLsizei>(vertices->mStride),
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(vertices->mOffsets[s])));
    }
  } else {
    u32 location = 0;
    for (u32 s = 1; s <= 12; ++s) {
      if (!((mask >> s) & 1u)) continue;
      if (location >= mEnabledAttributes) QGL(glEnableVertexAttribArray)(location);
      const TSemanticFormat& f = kSemantics[s];
      QGL(glVertexAttribPointer)(location, f.mComponents, f.mType, f.mNormalised ? GL_TRUE : GL_FALSE,
                                 static_cast<GLsizei>(vertices->mStride),
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(vertices->mOffsets[s])));
      ++location;
    }
    const u32 end = mEnabledAttributes < maxAttribs ? mEnabledAttributes : maxAttribs;
    for (u32 l = location; l < end; ++l) QGL(glDisableVertexAttribArray)(l);
    mEnabledAttributes = location;
  }
}

void CContext::DestroyVAO(CVAO* binding) {
  for (u32 i = 0; i < mVertexBindings.size(); ++i)
    if (mVertexBindings[i] == binding) {
      mVertexBindings.erase(mVertexBindings.begin() + i);
      break;
    }
  cfg::DestroyObject(0, binding);
  BindVAO(nullptr);
}

// ---- Buffers ----

namespace {

int CreateBuffer(u32 target, u32 usage, sal::Handle& out) {
  out.Clear();
  CBuffer* buffer = cfg::CreateObject<CBuffer>(0, cfg::TMemoryMonitorInfo());
  if (!buffer) return 0;
  buffer->mTarget = target;
  buffer->mUsage = usage == 1 ? GL_DYNAMIC_DRAW : usage == 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW;
  QGL(glGenBuffers)(1, &buffer->mName);
  const bool error = QGL(glGetError)() != GL_NO_ERROR;
  if (error) sal::GpuLog("Unexpected GLERROR in buffer generation");
  ++buffer->mChangeCounter;
  if (error || !buffer->mName) {
    if (buffer->mName) QGL(glDeleteBuffers)(1, &buffer->mName);
    cfg::DestroyObject(0, buffer);
    return 0;
  }
  out.Set<CBuffer>(buffer);
  return 1;
}

}  // namespace

int CreateVertexBuffer(u32 usage, sal::Handle& out) { return CreateBuffer(GL_ARRAY_BUFFER, usage, out); }
int CreateIndexBuffer(u32 usage, sal::Handle& out) { return CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, usage, out); }

int SetBufferData(const void* data, u32 size, u32 stride, u32 attributeMask, const u32* offsets,
                  sal::Handle& handle) {
  if (!handle.Is<CBuffer>()) return 0;
  CBuffer* buffer = handle.Get<CBuffer*>();
  buffer->mData = data;
  buffer->mSize = size;
  buffer->mStride = stride;
  buffer->mMask = attributeMask;
  for (u32 s = 0; s < 13; ++s) buffer->mOffsets[s] = offsets ? offsets[s] : 0;
  if (data) {
    CContext& context = Context();
    if (buffer->mTarget == GL_ELEMENT_ARRAY_BUFFER && context.mVertexBinding && Caps().mVertexArrays) {
      // An element-buffer bind would land in the current vertex-array object.
      ResetVertexBinding();
    }
    context.BindBuffer(buffer->mTarget, buffer);
    QGL(glBufferData)(buffer->mTarget, static_cast<GLsizeiptr>(size), data, buffer->mUsage);
  }
  ++buffer->mChangeCounter;
  return 1;
}

void ReleaseBackendObject(sal::Handle& handle) {
  CContext& context = Context();
  if (handle.Is<CVAO>()) {
    CVAO* binding = handle.Get<CVAO*>();
    if (binding && --binding->mRefCount <= 0) context.DestroyVAO(binding);
  } else if (handle.Is<CProgramInstance>()) {
    const CProgramInstance instance = handle.Get<CProgramInstance>();
    if (instance.mProgram && instance.mBlock) instance.mProgram->mBlockPool.free(instance.mBlock);
  } else if (handle.Is<CBuffer>()) {
    CBuffer* buffer = handle.Get<CBuffer*>();
    if (buffer && buffer->mName) {
      context.mPendingBufferDeletes.push_back(buffer->mName);
      ResetVertexBinding();
      context.mArrayBuffer = nullptr;
      context.mElementBuffer = nullptr;
    }
    // Bindings over the buffer can no longer be set up from it.
    for (CVAO* binding : context.mVertexBindings) {
      if (binding->mVertexBuffer == buffer) binding->mVertexBuffer = nullptr;
      if (binding->mIndexBuffer == buffer) binding->mIndexBuffer = nullptr;
    }
    cfg::DestroyObject(0, buffer);
  } else if (handle.Is<CProgram>()) {
    DestroyProgram(handle.Get<CProgram*>());
  }
}

}  // namespace qoz::gal::gles20

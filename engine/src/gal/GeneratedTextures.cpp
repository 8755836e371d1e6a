// Textures made in code: the render manager's defaults and the lighting lookup textures that shader
// properties describe inline.
#include <cmath>

#include "gal/GeneratedTextures.h"

#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/TextureCoding.h"
#include "gal/gles20/gles20.h"
#include "numeric/GVec.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropTable.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

constexpr u32 kRGB = 1;
constexpr u32 kRGBA = 2;
constexpr u32 kNearest = 0, kLinear = 1, kClamp = 0, kRepeat = 1;

gles20::TMipEntry Entry(const u8* bytes, u32 size) { return gles20::TMipEntry{bytes, bytes + size}; }

// White, Black and Normal: one texel, the argument's u32 with R in its lowest byte.
bool OneTexelLoader(CResource* resource, const dtl::any& argument) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  const u32* value = argument.get<u32>();
  if (!value) return false;
  const u8 texel[4] = {u8(*value), u8(*value >> 8), u8(*value >> 16), u8(*value >> 24)};
  const gles20::TMipEntry entry = Entry(texel, 4);
  return texture->Setup2D(1, 1, 1, kRGBA, kNearest, kNearest, kClamp, kClamp, 1.0f, &entry);
}

bool ErrorLoader(CResource* resource, const dtl::any&) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  // Seeded by the object, so one texture keeps its pattern across reloads.
  u32 x = static_cast<u32>(reinterpret_cast<uintptr_t>(texture));
  u8 texels[16 * 16 * 4];
  for (u32 i = 0; i < 256; ++i) {
    x ^= (x << 2) + (x >> 24);
    for (u32 b = 0; b < 4; ++b) texels[i * 4 + b] = u8(x >> (8 * b));
  }
  const gles20::TMipEntry entry = Entry(texels, sizeof(texels));
  return texture->Setup2D(16, 16, 1, kRGBA, kLinear, kLinear, kClamp, kClamp, 1.0f, &entry);
}

// The six levels of a 32 x 32 texture, largest first, filled by fill(level, column, row, texel).
template <class F>
bool SetupChain(CTexture* texture, u32 filter, F fill) {
  static constexpr u32 kBytes = (1024 + 256 + 64 + 16 + 4 + 1) * 4;
  u8 texels[kBytes];
  gles20::TMipEntry entries[6];
  u32 offset = 0;
  for (u32 level = 0; level < 6; ++level) {
    const u32 side = 32u >> level;
    for (u32 r = 0; r < side; ++r)
      for (u32 c = 0; c < side; ++c) fill(level, c, r, texels + offset + (r * side + c) * 4);
    entries[level] = Entry(texels + offset, side * side * 4);
    offset += side * side * 4;
  }
  return texture->Setup2D(32, 32, 6, kRGBA, filter, filter, kRepeat, kRepeat, 1.0f, entries);
}

void Put(u8* t, u8 r, u8 g, u8 b, u8 a) {
  t[0] = r;
  t[1] = g;
  t[2] = b;
  t[3] = a;
}

bool CheckerLoader(CResource* resource, const dtl::any&) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  return SetupChain(texture, kNearest, [](u32 level, u32 c, u32 r, u8* t) {
    const u8 v = level == 0 && ((c ^ r) & 1u) ? 255 : 0;
    Put(t, v, v, v, 255);
  });
}

bool ColoredMipmapsLoader(CResource* resource, const dtl::any&) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  static const u8 kColours[6][4] = {{0, 0, 255, 255}, {0, 0, 255, 128}, {255, 255, 255, 0},
                                    {255, 0, 0, 85},  {255, 0, 0, 170}, {255, 0, 0, 255}};
  return SetupChain(texture, kLinear, [](u32 level, u32, u32, u8* t) {
    Put(t, kColours[level][0], kColours[level][1], kColours[level][2], kColours[level][3]);
  });
}

float Sign(float a) { return a < 0.0f ? -1.0f : 1.0f; }

float LobeSum(const GVec4<float>* lobes, float u, float h, float v) {
  float sum = 0.0f;
  for (u32 i = 0; i < 4; ++i) {
    const GVec4<float>& l = lobes[i];
    float t, e;
    if (l[3] >= 0.0f) {
      t = l[0] * u + l[1] * h + l[2] * v;
      e = l[3];
    } else {
      t = l[0] * (Sign(u) - u) + l[1] * (Sign(h) - h) + l[2] * (Sign(v) - v);
      e = -l[3];
    }
    sum += static_cast<float>(std::pow(static_cast<double>(t > 0.0f ? t : 0.0f), static_cast<double>(e)));
  }
  return sum;
}

u8 Normalised(float value, float largest) {
  // A largest value of 0 (every term 0) would divide 0 by 0.
  if (!(largest > 0.0f)) return 0;
  const double scaled = static_cast<double>(value / largest) * 255.0;
  return static_cast<u8>(static_cast<s64>(scaled) & 0xFF);
}

}  // namespace

u8* GenerateLightingTexels(const CPropTable& description, u32& width, u32& height) {
  width = height = 0;
  qot::HashStringNS type;
  description.GetValue<qot::HashStringNS>("Type", type);
  u32 size = 0;
  if (!description.GetValue<u32>("Size", size)) {
    s32 signedSize = 0;
    if (description.GetValue<s32>("Size", signedSize) && signedSize > 0) size = u32(signedSize);
  }
  const u32 w = size & 0xFFFF;
  const u32 h = (w / 2) & 0x7FFF;
  if (type != qot::HashStringNS("Generic") || w * h == 0) {
    sal::GpuLog("generated texture: not a \"Generic\" description of a size of 2 or more");
    return nullptr;
  }
  // No wider than the device's largest texture: the texels could not be used, and a description
  // cannot ask for gigabytes.
  const u32 largest = MaxTextureSide();
  if (w > largest) {
    sal::GpuLog("generated texture: \"Size\" %u is larger than the device's largest texture (%u)", w, largest);
    return nullptr;
  }
  static const char* const kD[4] = {"DLobe0", "DLobe1", "DLobe2", "DLobe3"};
  static const char* const kS[4] = {"SLobe0", "SLobe1", "SLobe2", "SLobe3"};
  GVec4<float> diffuse[4], specular[4];
  for (u32 i = 0; i < 4; ++i) {
    diffuse[i] = GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f);
    specular[i] = GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f);
    description.GetValue<GVec4<float>>(kD[i], diffuse[i]);
    description.GetValue<GVec4<float>>(kS[i], specular[i]);
  }
  const u32 texels = w * h;
  float* values = static_cast<float*>(qot::mem::Alloc(texels * 2 * sizeof(float), 0, nullptr));
  u8* bytes = static_cast<u8*>(qot::mem::Alloc(texels * 3, 0, nullptr));
  if (!values || !bytes) {
    if (values) qot::mem::Free(values, nullptr);
    if (bytes) qot::mem::Free(bytes, nullptr);
    return nullptr;
  }
  float largestD = -3.4028235e38f, largestS = -3.4028235e38f;
  const float span = static_cast<float>(w - 1);
  for (u32 r = 0; r < h; ++r)
    for (u32 c = 0; c < w; ++c) {
      const float v = static_cast<float>(r) / span;
      const float u = 2.0f * static_cast<float>(c) / span - 1.0f;
      const float sum = u + v;
      const float half = sum == 0.0f ? 0.0f : sum / std::sqrt(sum * sum + (1.0f - u * u) + (1.0f - v * v));
      float* out = values + (r * w + c) * 2;
      out[0] = LobeSum(diffuse, u, half, v);
      out[1] = LobeSum(specular, u, half, v);
      if (out[0] > largestD) largestD = out[0];
      if (out[1] > largestS) largestS = out[1];
    }
  for (u32 i = 0; i < texels; ++i) {
    bytes[i * 3 + 0] = Normalised(values[i * 2], largestD);
    bytes[i * 3 + 1] = Normalised(values[i * 2 + 1], largestS);
    bytes[i * 3 + 2] = 0;
  }
  qot::mem::Free(values, nullptr);
  width = w;
  height = h;
  return bytes;
}

namespace {

bool LightingLoader(CResource* resource, const dtl::any& argument) {
  CTexture* texture = static_cast<CTexture*>(resource);
  if (texture->IsLoaded()) return true;
  const CPropTable* description = argument.get<CPropTable>();
  if (!description) return false;
  u32 width = 0, height = 0;
  u8* bytes = GenerateLightingTexels(*description, width, height);
  if (!bytes) return false;
  const gles20::TMipEntry entry = Entry(bytes, width * height * 3);
  const bool ok = texture->Setup2D(width, height, 1, kRGB, kLinear, kLinear, kClamp, kClamp, 1.0f, &entry);
  qot::mem::Free(bytes, nullptr);
  return ok;
}

}  // namespace

bool CRenderManager::CreateDefaults() {
  struct TDefault {
    EDefaultTexture which;
    const char* name;
    bool (*loader)(CResource*, const dtl::any&);
    u32 texel;
  };
  static const TDefault kDefaults[] = {
      {kWhite, "White", &OneTexelLoader, 0xFFFFFFFFu},   {kBlack, "Black", &OneTexelLoader, 0},
      {kError, "Error", &ErrorLoader, 0},                 {kNormal, "Normal", &OneTexelLoader, 0xFFFF8080u},
      {kChecker, "Checker", &CheckerLoader, 0},           {kColoredMipmaps, "ColoredMipmaps", &ColoredMipmapsLoader, 0},
  };
  bool ok = true;
  for (const TDefault& d : kDefaults) {
    const dtl::any argument = d.loader == &OneTexelLoader ? dtl::any(d.texel) : dtl::any();
    mDefaultTextures[d.which] = CTexture::Create(d.name, TResourceLoader(d.loader), argument, true);
    ok = mDefaultTextures[d.which] && ok;
  }
  return CreateBuiltinShaders() && ok;
}

CTexture::TRef CRenderManager::GetGeneratedTexture(const CPropTable& description) {
  qot::HashStringNS id;
  description.GetValue<qot::HashStringNS>("ID", id);
  if (CTexture* existing = CTexture::Find(id.GetText())) return CTexture::TRef(existing);
  return CTexture::Create(id.GetText(), TResourceLoader(&LightingLoader), dtl::any(description), true);
}

}  // namespace qoz::gal

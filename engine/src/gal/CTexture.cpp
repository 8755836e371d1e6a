#include "gal/CTexture.h"

#include "gal/ObjectPools.h"
#include "gal/Stats.h"
#include "gal/TextureCoding.h"
#include "gal/gles20/gles20.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "res/resLock.h"
#include "sal/gpu_device.h"
#include "sal/render_names.h"

namespace qoz::gal {

namespace {

u32 gTextureSerial = 0;

const qot::HashStringConst kTextureType("Texture");

constexpr u8 kFormatBits[20] = {0, 24, 32, 16, 16, 96, 16, 32, 4, 4, 8, 8, 4, 8, 8, 2, 2, 4, 4, 4};
constexpr u32 kAlphaFormats = (1u << 2) | (1u << 3) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 13) |
                              (1u << 14) | (1u << 16) | (1u << 18);
// Formats whose texels are stored one by one, so an image's size follows from its level's extent.
constexpr u32 kUncompressedFormats = 0xFEu;

const qot::HashStringConst kMips("Mips");
const qot::HashStringConst kSizeX("SizeX");
const qot::HashStringConst kSizeY("SizeY");
const qot::HashStringConst kType("Type");
const qot::HashStringConst kFormat("Format");
const qot::HashStringConst kEncodingType("EncodingType");
const qot::HashStringConst kAnisotropyQuality("AnisotropyQuality");
const qot::HashStringConst kSources("Sources");
const qot::HashStringConst kMinFilter("MinFilter");
const qot::HashStringConst kMagFilter("MagFilter");
const qot::HashStringConst kWrapS("WrapS");
const qot::HashStringConst kWrapT("WrapT");
const qot::HashStringConst kTypeTexture2D("Texture2D");
const qot::HashStringConst kOriginal("Original");

const char* Text(const resLock& cell, const char* def) {
  if (!cell.IsValid()) return def;
  if (cell.GetType() == res::TYPE_ID) return cell.GetId().GetText();
  return cell.AsString(def);
}

// The image list of a description: every element a binary array, at most kMaxMipEntries of them.
bool GatherMips(const resLock& mips, TTextureMip* out, u32& count) {
  count = 0;
  if (!mips.IsValid()) return true;
  if (!mips.cell->IsCellArray()) {
    sal::GpuLog("texture description: \"Mips\" is not an array of images");
    return false;
  }
  const u32 n = mips.GetSize();
  if (n > CTexture::kMaxMipEntries) {
    sal::GpuLog("texture description: more than 64 images");
    return false;
  }
  for (u32 i = 0; i < n; ++i) {
    const resLock element = mips.Item(i);
    if (!element.IsValid() || !element.cell->IsBinArray()) {
      sal::GpuLog("texture description: an image is not a binary array");
      return false;
    }
    const u8* data = element.GetBinPtr();
    if (!data) return false;
    out[i].mBegin = data;
    out[i].mEnd = data + u64(element.cell->GetWidth()) * element.GetSize();
    out[i].mElementWidth = element.cell->GetWidth();
  }
  count = n;
  return true;
}

// Every image the surface will read holds at least its level's bytes: GL reads a level's full size
// from the pointer it is given, whatever the image holds. Compressed images pass their own size.
bool ImagesHoldTheirLevels(const TTextureMip* mips, u32 count, u32 kind, u32 width, u32 height, u32 format) {
  if (format >= 20 || !((kUncompressedFormats >> format) & 1u)) return true;
  const u32 levels = kind == CTexture::kTexture2D ? count : count / 6;
  const u32 used = kind == CTexture::kTexture2D ? count : levels * 6;
  for (u32 i = 0; i < used; ++i) {
    const u32 level = i % levels;
    const u64 bytes = u64(MipExtent(width, level)) * MipExtent(height, level) * kFormatBits[format] / 8;
    // No bytes at all: the level is made without content (an image that could not be decoded).
    if (!mips[i].mBegin) continue;
    if (u64(mips[i].mEnd - mips[i].mBegin) < bytes) {
      sal::GpuLog("texture description: an image is smaller than its level");
      return false;
    }
  }
  return true;
}

}  // namespace

CTexture::CTexture(const qot::HashString<qot::CHStrMgrNS>& name) : CResource(name, Resource::kTexture) {
  mSerial = ++gTextureSerial;
  ++Stats().mLiveTextures;
}

CTexture::~CTexture() {
  Unload();
  --Stats().mLiveTextures;
}

CTexture::TRef CTexture::Create(const qot::HashString<qot::CHStrMgrNS>& name, const TResourceLoader& loader,
                                const dtl::any& argument, bool loadNow) {
  TRef texture(CreatePooled<CTexture>(kTextureType, 1, 4096, "CTexture", name));
  if (!texture) return TRef();
  texture->SetLoader(loader, argument);
  if (loadNow && !texture->Load()) return TRef();
  return texture;
}

void CTexture::Destroy() { DestroyPooled(kTextureType, this); }

CTexture* CTexture::Find(const qot::HashString<qot::CHStrMgrNS>& name) {
  return static_cast<CTexture*>(FindPooledResource(kTextureType, name));
}

bool CTexture::ReloadAll() { return ReloadPooledResources(kTextureType); }

bool CTexture::InvalidateAll() { return InvalidatePooledResources(kTextureType); }

u32 CTexture::GetLiveCount() { return CountPooledObjects(kTextureType); }

u32 CTexture::FormatBits(u32 format) { return format < 20 ? kFormatBits[format] : 0; }

bool CTexture::FormatHasAlpha(u32 format) { return format < 20 && ((kAlphaFormats >> format) & 1u); }

u32 CTexture::ComputeMemorySize(u32 width, u32 height, u32 levels, u32 format, u32 kind) {
  u64 texels = 0;
  for (u32 i = 0; i < levels; ++i) texels += u64(MipExtent(width, i)) * MipExtent(height, i);
  u64 bytes = texels * FormatBits(format) / 8;
  if (kind == kTextureCube) bytes *= 6;
  // The statistics add and subtract the same figure, so a saturated one still balances.
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(bytes);
}

u32 CTexture::GetMemorySize() const {
  u32 levels = mMipLevels;
  if (levels == 0 && !mTexture.IsEmpty()) {
    // A chain built by the device: every level down to 1 x 1.
    for (u32 side = mWidth > mHeight ? mWidth : mHeight; side; side >>= 1) ++levels;
  }
  return ComputeMemorySize(mWidth, mHeight, levels, mFormat, mTextureKind);
}

void CTexture::ClearSurface() {
  mTexture.Release();
  mFormat = 0;
  mTextureKind = 0;
  mWidth = 0;
  mHeight = 0;
  mMipLevels = 0;
}

bool CTexture::Setup(u32 kind, u16 width, u16 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter,
                     u32 wrapS, u32 wrapT, float anisotropy, const gles20::TMipEntry* entries) {
  Unload();
  mLoaded = true;
  ++mChangeCounter;
  mWidth = width;
  mHeight = height;
  mTextureKind = kind == kTexture2D ? kTexture2D : kTextureCube;
  mFormat = format;
  mTexture.Release();
  int ok;
  if (mTextureKind == kTexture2D) {
    mMipLevels = static_cast<u8>(mipCount > 255 ? 255 : mipCount);
    ok = gles20::CreateTexture2D(width, height, mipCount, format, minFilter, magFilter, wrapS, wrapT, anisotropy,
                                 entries, mTexture);
  } else {
    mMipLevels = static_cast<u8>(mipCount / 6 > 255 ? 255 : mipCount / 6);
    ok = gles20::CreateTextureCube(width, mipCount / 6, format, minFilter, magFilter, entries, mTexture);
    if (ok) mHeight = width;
  }
  if (!ok) {
    ClearSurface();
    mLoaded = false;
    ++mChangeCounter;
    return false;
  }
  Stats().mTextureBytes += GetMemorySize();
  return true;
}

bool CTexture::Setup2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                       u32 wrapT, float anisotropy, const gles20::TMipEntry* entries) {
  // Sides past 16 bits cannot be kept; the back end refuses them rather than make another size.
  if (width > 0xFFFF || height > 0xFFFF) {
    Unload();
    return false;
  }
  return Setup(kTexture2D, static_cast<u16>(width), static_cast<u16>(height), mipCount, format, minFilter, magFilter,
               wrapS, wrapT, anisotropy, entries);
}

void CTexture::Unload() {
  const u32 bytes = GetMemorySize();
  TStats& stats = Stats();
  stats.mTextureBytes = stats.mTextureBytes > bytes ? stats.mTextureBytes - bytes : 0;
  ClearSurface();
  CResource::Unload();
}

bool CTexture::LoadDescription(CTexture* texture, const resLock& description) {
  if (!texture) return false;
  const resLock mipsCell = description.DictFind(kMips);
  const u32 sizeX = description.DictFind(kSizeX).AsUInt(0);
  const u32 sizeY = description.DictFind(kSizeY).AsUInt(0);
  const qot::HashStringNS type = description.DictFind(kType).AsId(kTypeTexture2D);
  const qot::HashStringNS formatName = description.DictFind(kFormat).AsId(qot::HashStringNS());
  const qot::HashStringNS encodingName = description.DictFind(kEncodingType).AsId(kOriginal);
  const float anisotropy = description.DictFind(kAnisotropyQuality).AsFloat(1.0f);

  const resLock sources = description.DictFind(kSources);
  for (u32 i = 0; i < 4; ++i) {
    const qot::HashStringNS name = sources.Item(i).AsId(qot::HashStringNS());
    if (texture->mSources[i] != name) texture->mSources[i] = name;
  }

  TTextureMip mips[kMaxMipEntries];
  u32 count = 0;
  bool ok = GatherMips(mipsCell, mips, count);
  const u32 describedFormat = static_cast<u32>(sal::PixelFormatFromName(formatName.GetText()));
  u32 format = describedFormat;
  const u32 kind = type == kTypeTexture2D ? kTexture2D : kTextureCube;
  const u32 levels = kind == kTexture2D ? count : count / 6;
  const u16 width = static_cast<u16>(sizeX);
  const u16 height = static_cast<u16>(sizeY);
  const s32 encoding = sal::ParseTextureEncoding(encodingName.GetText());
  if (ok && encoding != 0) {
    ok = encoding < 3 && DecodeTextureEncoding(static_cast<u32>(encoding), mips, count, width, height, levels, format);
    if (encoding >= 3) sal::GpuLog("texture description: unknown \"EncodingType\"");
  }
  // Checked on what will be converted or uploaded: decoded images as much as stored ones.
  if (ok) ok = ImagesHoldTheirLevels(mips, count, kind, width, kind == kTexture2D ? height : width, format);
  if (ok) {
    const u32 mask = format < sal::kPixelFormatCount ? sal::GetDeviceRecord().mFormats[format] : 0;
    if (!(mask & (1u << kind))) {
      ok = ConvertTextureFormat(mips, count, width, kind == kTexture2D ? height : width, levels, format,
                                1u << kind);
      format = 2;  // R8G8B8A8
    }
  }

  bool result = false;
  if (ok) {
    const u32 minFilter = static_cast<u32>(sal::ParseTextureFilter(Text(description.DictFind(kMinFilter), "Linear")));
    const u32 magFilter = static_cast<u32>(sal::ParseTextureFilter(Text(description.DictFind(kMagFilter), "Linear")));
    const u32 wrapS = static_cast<u32>(sal::ParseTextureWrap(Text(description.DictFind(kWrapS), "Repeat")));
    const u32 wrapT = static_cast<u32>(sal::ParseTextureWrap(Text(description.DictFind(kWrapT), "Repeat")));
    gles20::TMipEntry entries[kMaxMipEntries];
    for (u32 i = 0; i < count; ++i) entries[i] = gles20::TMipEntry{mips[i].mBegin, mips[i].mEnd};
    result = texture->Setup(kind, width, height, count, format, minFilter, magFilter, wrapS, wrapT, anisotropy,
                            count ? entries : nullptr);
  } else {
    texture->Unload();
  }
  FreeTextureMips(mips, count);
  // A surface converted in software still reports the format its description names.
  // The byte count follows, so the statistics lose the same figure when it unloads.
  if (result && texture->mFormat != describedFormat) {
    TStats& stats = Stats();
    stats.mTextureBytes -= texture->GetMemorySize();
    texture->mFormat = describedFormat;
    stats.mTextureBytes += texture->GetMemorySize();
  }
  return result;
}

bool CTexture::DescriptionLoader(CResource* resource, const dtl::any& argument) {
  const resLock* description = argument.get<resLock>();
  if (!resource || resource->GetKind() != Resource::kTexture || !description) return false;
  return LoadDescription(static_cast<CTexture*>(resource), *description);
}

}  // namespace qoz::gal

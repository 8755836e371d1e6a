#include "gal/CProgram.h"

#include <cstring>

#include "gal/CParams.h"
#include "gal/CPixelMode.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "numeric/GVec.h"
#include "qot/hash/hash.h"
#include "qot/hash/murmur3.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropDef.h"

namespace qoz::gal {

namespace {

constexpr u32 kLogBufferSize = 65536;
constexpr u32 kLogRuleLength = 78;

dtl::vector<CProgram*>& LivePrograms() {
  static dtl::vector<CProgram*> live;
  return live;
}

TIdAllocator& Ids() {
  static TIdAllocator ids;
  return ids;
}

CRenderManager::TParamInfo Info(const CRenderManager* manager, const qot::HashStringCS& name) {
  return manager ? manager->FindParamInfo(name.GetNS()) : CRenderManager::TParamInfo();
}

qot::THashValue<4> KeyOf(const CRenderManager* manager, const CProgramDesc& description,
                         const CProgramDesc::CVariationDesc& variation) {
  qot::Murmur3 murmur;
  murmur.Update(variation.GetPixelSource(), variation.GetPixelLength());
  murmur.Update(variation.GetVertexSource(), variation.GetVertexLength());
  for (const qot::HashStringCS& name : description.GetNames()) {
    murmur.Update(name.GetText(), name.GetLength());
    const CRenderManager::TParamInfo info = Info(manager, name);
    murmur.Update(&info.mBlock, 4);
    if (info.mBlock == 1) murmur.Update(&info.mSlot, 4);
  }
  qot::THashValue<4> key;
  murmur.Final(key);
  return key;
}

// Appends text to the log block, cutting what does not fit.
void Append(char* buffer, u32& used, const char* text, u32 length) {
  const u32 room = kLogBufferSize - used;
  const u32 n = length < room ? length : room;
  std::memcpy(buffer + used, text, n);
  used += n;
}

void AppendRule(char* buffer, u32& used) {
  char rule[kLogRuleLength + 1];
  std::memset(rule, '*', kLogRuleLength);
  rule[kLogRuleLength] = '\n';
  Append(buffer, used, rule, kLogRuleLength + 1);
}

void AppendStage(char* buffer, u32& used, const char* stage) {
  char line[kLogRuleLength + 1];
  std::memset(line, ' ', kLogRuleLength);
  line[0] = stage[0];
  line[1] = stage[1];
  line[kLogRuleLength] = '\n';
  Append(buffer, used, line, kLogRuleLength + 1);
}

// A source's text: its bytes up to the first zero.
u32 TextLength(const CShaderSource* source) {
  if (!source || !source->GetSource()) return 0;
  const void* zero = std::memchr(source->GetSource(), 0, source->GetLength());
  return zero ? u32(static_cast<const char*>(zero) - source->GetSource()) : source->GetLength();
}

}  // namespace

CProgram::CProgram(CRenderManager* manager, const CProgramDesc& description,
                   const CProgramDesc::CVariationDesc& variation, const qot::THashValue<4>& key)
    : mManager(manager), mAttributeMask(variation.GetAttributeMask()), mKey(key) {
  mId = Ids().Take();
  LivePrograms().push_back(this);
  mPixelProgram = CPixelProgram::FindOrCreate(variation.GetPixelSource(), variation.GetPixelLength());
  mVertexProgram = CVertexProgram::FindOrCreate(variation.GetVertexSource(), variation.GetVertexLength());
  if (!mPixelProgram || !mVertexProgram) mValid = 0;
  for (u32 type = 0; type <= 9 && mValid; ++type) {
    for (const qot::HashStringCS& name : description.GetNames()) {
      const CRenderManager::TParamInfo info = Info(manager, name);
      if (info.mType != type) continue;
      if (info.mSlot < 0 || info.mSlot > 255 || info.mBlock > 2) {
        mValid = 0;
        break;
      }
      TProperty property;
      property.mName = name;
      property.mBlock = info.mBlock;
      property.mSlot = u8(info.mSlot);
      mProperties.push_back(property);
      if (info.mSlot < 32) mUsedMasks[info.mBlock] |= 1u << info.mSlot;
      ++mTypeCounts[type];
    }
  }
  mMainTextureSize = u8(mProperties.size() < 255 ? mProperties.size() : 255);
  if (mValid && !Stats().mLazyLinking) Link();
}

CProgram::~CProgram() {
  dtl::vector<CProgram*>& live = LivePrograms();
  for (u32 i = 0; i < live.size(); ++i)
    if (live[i] == this) {
      live.erase_unordered(live.begin() + i);
      break;
    }
  Ids().Give(mId, live.size());
  // The list lives for the program; with its last entry gone its memory goes back before the
  // engine's heap does.
  if (live.empty()) live.free_mem();
  mGpuProgram.Release();
}

u32 CProgram::GetLiveCount() { return LivePrograms().size(); }

bool CProgram::Matches(const qot::THashValue<4>& key, const CProgramDesc::CVariationDesc& variation) const {
  if (!(mKey == key) || !mPixelProgram || !mVertexProgram) return false;
  if (!mPixelProgram->Matches(mPixelProgram->GetHash(), variation.GetPixelSource(), variation.GetPixelLength()) ||
      !mVertexProgram->Matches(mVertexProgram->GetHash(), variation.GetVertexSource(), variation.GetVertexLength()))
    return false;
  for (const TProperty& property : mProperties) {
    const CRenderManager::TParamInfo info = Info(mManager, property.mName);
    if (info.mBlock != property.mBlock || info.mSlot != s32(property.mSlot)) return false;
  }
  return true;
}

CProgram::TRef CProgram::FindOrCreate(CRenderManager* manager, const CProgramDesc& description,
                                      TInternalVariation variationKey) {
  const CProgramDesc::CVariationDesc* variation = description.FindVariation(variationKey);
  if (!variation) return TRef();
  const qot::THashValue<4> key = KeyOf(manager, description, *variation);
  for (CProgram* existing : LivePrograms())
    if (existing->mManager == manager && existing->Matches(key, *variation)) return TRef(existing);
  TRef created(cfg::CreateObject<CProgram>(0, cfg::TMemoryMonitorInfo(), manager, description, *variation, key));
  if (created && !created->IsValid()) return TRef();
  return created;
}

void CProgram::Link() {
  if (!mGpuProgram.IsEmpty() || !mValid) return;
  // The back end takes uniform parameters only (types up to mat4x4), 32 at most, in group order.
  const char* names[gles20::kMaxProgramParams + 1];
  u32 types[gles20::kMaxProgramParams];
  u32 listed = 0;
  {
    u32 k = 0;
    for (u32 type = 0; type < 11; ++type)
      for (u32 i = 0; i < mTypeCounts[type]; ++i, ++k)
        if (type <= 8 && listed < gles20::kMaxProgramParams) {
          names[listed] = mProperties[k].mName.GetText();
          types[listed] = type;
          ++listed;
        }
  }
  names[listed] = nullptr;
  if (!mPixelProgram->Compile() || !mVertexProgram->Compile()) {
    mValid = 0;
  } else {
    u32 used[2] = {0, 0};
    u32 attributes = mAttributeMask;
    mValid = gles20::CreateProgram(mPixelProgram->GetShader(), mVertexProgram->GetShader(), names, types, used,
                                   mStandardMask, attributes, mGpuProgram) != 0;
    if (mValid) {
      mAttributeMask = attributes;
      // Parameters the program never reads go: their slots no longer count as read.
      u32 listedIndex = 0, k = 0;
      for (u32 type = 0; type < 11; ++type) {
        for (u32 i = 0; i < mTypeCounts[type];) {
          bool keep = false;
          if (type <= 8 && listedIndex < gles20::kMaxProgramParams) {
            keep = (used[listedIndex >> 5] >> (listedIndex & 31)) & 1u;
            ++listedIndex;
          }
          if (keep) {
            ++k;
            ++i;
            continue;
          }
          const TProperty& property = mProperties[k];
          if (property.mSlot < 32) mUsedMasks[property.mBlock] &= ~(1u << property.mSlot);
          mProperties.erase(mProperties.begin() + k);
          --mTypeCounts[type];
        }
      }
    }
  }
  if (!mValid) {
    mGpuProgram.Release();
    LogInvalid();
    return;
  }
  // By text: names interned in a static would go stale when the string table restarts.
  const auto is = [this](u32 k, const char* name) { return std::strcmp(mProperties[k].mName.GetText(), name) == 0; };
  mMainTextureSize = u8(mProperties.size());
  for (u32 k = 0; k < mProperties.size(); ++k)
    if (is(k, "MainTextureSize")) mMainTextureSize = u8(k);
  mMainTexture = kNoMainTexture;
  if (mMainTextureSize < mProperties.size()) {
    for (u32 k = 0; k < mTypeCounts[0]; ++k)
      if (!is(k, "ColoredMipmap") && !is(k, "__Checker")) {
        mMainTexture = u8(k);
        break;
      }
  }
}

void CProgram::LogInvalid() const {
  if (!Stats().mLogInvalidPrograms) return;
  char* buffer = static_cast<char*>(qot::mem::Alloc(kLogBufferSize, 0, nullptr));
  if (!buffer) return;
  u32 used = 0;
  Append(buffer, used, "\n", 1);
  AppendRule(buffer, used);
  AppendStage(buffer, used, "VS");
  AppendRule(buffer, used);
  Append(buffer, used, mVertexProgram ? mVertexProgram->GetSource() : "", TextLength(mVertexProgram.get()));
  Append(buffer, used, "\n", 1);
  AppendRule(buffer, used);
  AppendStage(buffer, used, "PS");
  AppendRule(buffer, used);
  Append(buffer, used, mPixelProgram ? mPixelProgram->GetSource() : "", TextLength(mPixelProgram.get()));
  const qot::io::CFileId file("save/invalid_programs.log");
  if (qot::IOutputStream* stream = qot::io::OpenWrite(file, qot::io::kOpenWriteAppend)) {
    stream->Write(buffer, used);
    qot::io::CFileSystem::Instance()->CloseWrite(stream);
  }
  qot::mem::Free(buffer, nullptr);
}

bool CProgram::GatherValues(CParams* const blocks[3], const void** values, u32& crc) const {
  if (!mValid) return false;
  const CTexture* main = nullptr;
  const u32 textures = mTypeCounts[0] + mTypeCounts[1];
  for (u32 k = 0; k < mProperties.size(); ++k) {
    const TProperty& property = mProperties[k];
    CParams* block = property.mBlock < 3 ? blocks[property.mBlock] : nullptr;
    const bool inBlock = block && property.mSlot < block->GetSlotCount();
    if (k < textures) {
      const dtl::CRefPtrConst<CTexture>* held =
          inBlock ? static_cast<const dtl::CRefPtrConst<CTexture>*>(block->GetRawValue(property.mSlot)) : nullptr;
      CTexture* texture = held && held->get() ? const_cast<CTexture*>(held->get()) : nullptr;
      if (!texture) texture = CTexture::Find("Error");
      if (texture && texture->GetHandle().IsEmpty()) texture->Load();
      values[k] = texture ? &texture->GetHandle() : nullptr;
      const CTexture* address = texture;
      qot::Crc32Update(crc, &address, sizeof address);
      if (k == mMainTexture) main = texture;
      continue;
    }
    const void* value = inBlock ? block->GetRawValue(property.mSlot) : nullptr;
    values[k] = value;
    if (value) {
      const CPropType* type = CPropDef(block->GetDefinition(property.mSlot)).GetType();
      if (type) qot::Crc32Update(crc, value, type->GetSize());
    }
  }
  if (mMainTextureSize < mProperties.size()) {
    // Without a main texture (none of the program's 2D textures qualifies) the size reads (0, 0).
    static GVec2<float> size;
    size = main ? GVec2<float>(float(main->GetWidth()), float(main->GetHeight())) : GVec2<float>(0.0f, 0.0f);
    values[mMainTextureSize] = &size;
  }
  return true;
}

}  // namespace qoz::gal

#include "gfx/desc/MaterialDesc.h"

#include <cmath>
#include <cstring>

#include "desc/DescValues.h"

#include "gal/CBakedTexture.h"
#include "gal/CRenderManager.h"
#include "gal/CTexture.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/Names.h"
#include "qot/ptable/CPropDef.h"
#include "qot/ptable/CPropTable.h"
#include "res/EType.h"
#include "res/ResToPropTable.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
using TBakedRef = dtl::CRefPtr<gal::CBakedTexture>;
using TId = qot::HashStringNS;
using desc::AddFloats;
using names::kMaterials;
using names::kShaderParams;
using names::kShaderType;

const qot::HashStringConst kShaderTypeOut("shadertype");
const qot::HashStringConst kShaderParamsOut("shaderparams");
const qot::HashStringConst kTypeKey("type");

bool IsNumber(const resLock& cell) {
  const u32 t = cell.GetType();
  return t == res::TYPE_FLOAT || t == res::TYPE_INT || t == res::TYPE_UINT;
}

// A finite number of the cell, else the default: values that are not finite never reach a shader.
float Finite(float v, float def) { return std::isfinite(v) ? v : def; }

float ReadFloat(const resLock& cell) { return IsNumber(cell) ? Finite(cell.AsFloat(0.0f), 0.0f) : 0.0f; }

// n (2 to 4) numbers of an array of cells or a typed array, each finite; false (all 0) otherwise.
bool ReadFloats(const resLock& cell, float* out, u32 n) {
  for (u32 i = 0; i < n; ++i) out[i] = 0.0f;
  if (cell.GetSize() != n) return false;
  GVec4<float> v(0, 0, 0, 0);
  if (n == 2) {
    const GVec2<float> v2 = cell.AsVec2(GVec2<float>(0, 0));
    v = GVec4<float>(v2.x, v2.y, 0, 0);
  } else if (n == 3) {
    const GVec3<float> v3 = cell.AsVec3(GVec3<float>(0, 0, 0));
    v = GVec4<float>(v3.x, v3.y, v3.z, 0);
  } else if (n == 4) {
    v = cell.AsVec4(GVec4<float>(0, 0, 0, 0));
  } else {
    return false;
  }
  const float all[4] = {v.x, v.y, v.z, v.w};
  for (u32 i = 0; i < n; ++i) out[i] = Finite(all[i], 0.0f);
  return true;
}

TId ReadId(const resLock& cell) {
  if (cell.GetType() == res::TYPE_ID) return cell.GetId();
  if (cell.GetType() == res::TYPE_STRING) {
    const char* text = cell.GetString();
    return text ? TId(text) : TId();
  }
  return TId();
}

bool IsBuiltinTexture(const gal::CTexture* texture) {
  gal::CRenderManager* render = CAPI::GetRenderManager();
  if (!render || !texture) return false;
  for (u32 i = 0; i < gal::CRenderManager::kDefaultTextureCount; ++i)
    if (render->GetDefaultTexture(gal::CRenderManager::EDefaultTexture(i)) == texture) return true;
  return false;
}

// The file id as a description names it: without the "data" root the packages are mounted under.
resFileId WithoutDataRoot(resFileId file, bool slash) {
  const char* folder = file.GetFolderId().GetText();
  if (!folder) return file;
  const char* prefix = slash ? "data/" : "data";
  const size_t n = std::strlen(prefix);
  if (std::strncmp(folder, prefix, n) != 0) return file;
  const char* rest = folder + n;
  if (!slash && *rest == '/') ++rest;
  file.SetFolderId(TId(rest));
  return file;
}

const resFileId* FileOf(const gal::CResource* resource) {
  const TFileKey* key = resource ? resource->GetLoaderArgument().get<TFileKey>() : nullptr;
  return key ? &key->first : nullptr;
}

// An inline texture's table, entry by entry of the kinds a description can give back.
void WriteTextureTable(const CPropTable& table, res::CEditResRef& dict) {
  for (u32 i = 0; i < table.Size(); ++i) {
    const TId& name = table.GetName(i);
    if (const TId* id = table.GetValue<TId>(i)) dict.AddPair(name, *id);
    else if (const u32* u = table.GetValue<u32>(i)) dict.AddPair(name, *u);
    else if (const float* f = table.GetValue<float>(i)) dict.AddPair(name, *f);
    else if (const GColor<float>* c = table.GetValue<GColor<float>>(i)) {
      const float v[4] = {c->r, c->g, c->b, c->a};
      AddFloats(dict, name, v, 4);
    } else if (const GVec4<float>* v4 = table.GetValue<GVec4<float>>(i)) {
      const float v[4] = {v4->x, v4->y, v4->z, v4->w};
      AddFloats(dict, name, v, 4);
    } else if (const GVec2<float>* v2 = table.GetValue<GVec2<float>>(i)) {
      const float v[2] = {v2->x, v2->y};
      AddFloats(dict, name, v, 2);
    }
  }
}

}  // namespace

bool LoadMaterialParams(const resLock& params, CMaterial& material) {
  CManager* manager = CManager::Get();
  bool ok = true;
  for (u32 slot = 0; slot < material.GetParamCount(); ++slot) {
    const CPropDef def(material.GetParamDef(slot));
    const resLock cell = params.GetType() == res::TYPE_DICT ? params.DictFind(def.GetName()) : resLock();
    if (!cell.IsValid()) continue;
    const CPropType* type = def.GetType();
    if (type == CPropTypeBuilder<TTextureRef>::Value()) {
      if (cell.GetType() == res::TYPE_FILEID) {
        const resFileId file = cell.GetFileId();
        if (file.IsEmpty() || !manager) continue;
        if (gal::CTexture::TRef texture = manager->GetTexture(file))
          material.SetValue<TTextureRef>(slot, TTextureRef(texture.get()));
      } else if (cell.GetType() == res::TYPE_DICT) {
        CPropTable table;
        if (!res::ResToPropTable(cell, table, 1, 1)) {
          ok = false;
          continue;
        }
        gal::CRenderManager* render = CAPI::GetRenderManager();
        if (gal::CTexture::TRef texture = render ? render->GetGeneratedTexture(table) : gal::CTexture::TRef())
          material.SetValue<TTextureRef>(slot, TTextureRef(texture.get()));
      }
    } else if (type == CPropTypeBuilder<TBakedRef>::Value()) {
      const resFileId file = cell.AsFileId(resFileId());
      if (file.IsEmpty()) continue;
      material.SetValue<TBakedRef>(slot, manager ? manager->GetBakedTexture(file) : TBakedRef());
    } else if (type == CPropTypeBuilder<TId>::Value()) {
      material.SetValue<TId>(slot, ReadId(cell));
    } else if (type == CPropTypeBuilder<u32>::Value()) {
      material.SetValue<u32>(slot, IsNumber(cell) ? cell.AsUInt(0) : 0u);
    } else if (type == CPropTypeBuilder<float>::Value()) {
      material.SetValue<float>(slot, ReadFloat(cell));
    } else if (type == CPropTypeBuilder<GColor<float>>::Value()) {
      float v[4];
      // Three numbers are a colour without alpha: alpha 0, as written.
      if (!ReadFloats(cell, v, 4)) ReadFloats(cell, v, 3);
      GColor<float> colour;
      colour.r = v[0], colour.g = v[1], colour.b = v[2], colour.a = v[3];
      material.SetValue<GColor<float>>(slot, colour);
    } else if (type == CPropTypeBuilder<GVec2<float>>::Value()) {
      float v[2];
      ReadFloats(cell, v, 2);
      material.SetValue<GVec2<float>>(slot, GVec2<float>(v[0], v[1]));
    } else if (type == CPropTypeBuilder<GVec3<float>>::Value()) {
      float v[3];
      ReadFloats(cell, v, 3);
      material.SetValue<GVec3<float>>(slot, GVec3<float>(v[0], v[1], v[2]));
    } else if (type == CPropTypeBuilder<GVec4<float>>::Value()) {
      float v[4];
      ReadFloats(cell, v, 4);
      material.SetValue<GVec4<float>>(slot, GVec4<float>(v[0], v[1], v[2], v[3]));
    } else {
      ok = false;
    }
  }
  return ok;
}

bool SaveMaterial(const CMaterial& material, res::CEditResRef& dict) {
  if (const resFileId* file = FileOf(material.GetShader().get()))
    dict.AddPair(kShaderTypeOut.Get(), WithoutDataRoot(*file, true));
  const auto added = dict.AddPair(kShaderParamsOut.Get(), res::TYPE_DICT);
  if (!added.ok) return true;
  res::CEditResRef params = added.value;
  for (u32 slot = 0; slot < material.GetParamCount(); ++slot) {
    const CPropDef def(material.GetParamDef(slot));
    const CPropType* type = def.GetType();
    const TId& name = def.GetName();
    if (type == CPropTypeBuilder<TTextureRef>::Value()) {
      const gal::CTexture* texture = material.GetValue<TTextureRef>(slot).get();
      if (!texture) continue;
      const resFileId* file = FileOf(texture);
      const char* ext = file ? file->GetExtensionId().GetText() : nullptr;
      if (ext && std::strcmp(ext, "tex") == 0) {
        params.AddPair(name, WithoutDataRoot(*file, false));
      } else if (const CPropTable* table = texture->GetLoaderArgument().get<CPropTable>();
                 table && !IsBuiltinTexture(texture)) {
        const auto inline_ = params.AddPair(name, res::TYPE_DICT);
        if (inline_.ok) {
          res::CEditResRef out = inline_.value;
          WriteTextureTable(*table, out);
        }
      }
    } else if (type == CPropTypeBuilder<TBakedRef>::Value()) {
      const resFileId* file = FileOf(material.GetValue<TBakedRef>(slot).get());
      if (file && !file->IsEmpty()) params.AddPair(name, *file);
    } else if (type == CPropTypeBuilder<TId>::Value()) {
      params.AddPair(name, material.GetValue<TId>(slot));
    } else if (type == CPropTypeBuilder<u32>::Value()) {
      params.AddPair(name, material.GetValue<u32>(slot));
    } else if (type == CPropTypeBuilder<float>::Value()) {
      params.AddPair(name, material.GetValue<float>(slot));
    } else if (type == CPropTypeBuilder<GColor<float>>::Value()) {
      const GColor<float>& c = material.GetValue<GColor<float>>(slot);
      const float v[4] = {c.r, c.g, c.b, c.a};
      AddFloats(params, name, v, 4);
    } else if (type == CPropTypeBuilder<GVec4<float>>::Value()) {
      const GVec4<float>& c = material.GetValue<GVec4<float>>(slot);
      const float v[4] = {c.x, c.y, c.z, c.w};
      AddFloats(params, name, v, 4);
    } else if (type == CPropTypeBuilder<GVec2<float>>::Value()) {
      const GVec2<float>& c = material.GetValue<GVec2<float>>(slot);
      const float v[2] = {c.x, c.y};
      AddFloats(params, name, v, 2);
    }
  }
  return true;
}

bool LoadVisualMaterials(const resLock& description, CVisual& visual, const resLock&, const qotTaskQueue&) {
  const resLock list = description.GetType() == res::TYPE_DICT ? description.DictFind(kMaterials.Get()) : resLock();
  if (list.GetType() != res::TYPE_DICT) return true;
  CManager* manager = CManager::Get();
  if (!manager) return list.GetSize() == 0;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock key = list.DictKey(i);
    const resLock entry = list.DictVal(i);
    if (key.GetType() != res::TYPE_ID || entry.GetType() != res::TYPE_DICT) return false;
    const resLock shaderCell = entry.DictFind(kShaderType.Get());
    if (shaderCell.GetType() != res::TYPE_FILEID) return false;
    const gal::CShader::TRef shader = manager->GetShader(shaderCell.GetFileId());
    if (!shader) return false;
    const CMaterial::TRef material = manager->CreateMaterial(shader, entry.DictFind(kShaderParams.Get()));
    if (!material) return false;
    visual.AddMaterial(key.GetId(), material);
  }
  return true;
}

bool SaveVisualHeader(const CVisual& visual, res::CEditResRef& dict) {
  dict.AddPair(kTypeKey.Get(), visual.GetType());
  const auto added = dict.AddPair(kMaterials.Get(), res::TYPE_DICT);
  if (!added.ok) return false;
  res::CEditResRef materials = added.value;
  bool ok = true;
  for (u32 i = 0; i < visual.GetMaterialCount(); ++i) {
    const CVisual::TMaterialEntry& entry = visual.GetMaterialEntry(i);
    const auto one = materials.AddPair(entry.first, res::TYPE_DICT);
    if (!one.ok || !entry.second) {
      ok = false;
      continue;
    }
    res::CEditResRef out = one.value;
    ok = SaveMaterial(*entry.second, out) && ok;
  }
  return ok;
}

}  // namespace qoz::gfx

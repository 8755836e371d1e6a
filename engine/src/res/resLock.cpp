#include "res/resLock.h"

#include <cmath>
#include <cstring>

#include "res/CRes.h"

#include "FloatToInt.h"

namespace qoz {
namespace {
using res::detail::FloatToInt;
using res::detail::FloatToUInt;

using res::CRes;
using res::CResData;

const qot::HashStringConst kTrue("true");
const qot::HashStringConst kFalse("false");

float BitsToFloat(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Word k of a numeric array's data.
u32 LoadWord(const u8* data, u32 k) {
  u32 w;
  std::memcpy(&w, data + u64(k) * 4, 4);
  return w;
}

// A 32-bit value of numeric type 0, 1 or 2 converted to float by value.
float ToFloatByValue(u32 type, u32 bits) {
  if (type == res::TYPE_UINT) return float(bits);
  if (type == res::TYPE_INT) return float(s32(bits));
  return BitsToFloat(bits);
}

bool IsNumeric(u32 type) { return type <= res::TYPE_FLOAT; }

enum class EFirstWord { kNone, kNumeric, kBinary };

// The word the As... readers convert: a numeric scalar, the first element of a numeric array, or the
// first four bytes of a binary array.
EFirstWord FirstWord(const res::CRes* resource, const res::CResData* cell, u32& bits) {
  if (IsNumeric(cell->GetType())) {
    bits = cell->mValue;
    if (cell->GetCount()) {
      const u8* data = resource->GetPtr(cell->mValue);
      if (!data) return EFirstWord::kNone;
      bits = LoadWord(data, 0);
    }
    return EFirstWord::kNumeric;
  }
  if (cell->IsBinArray() && u64(cell->GetWidth()) * cell->GetCount() >= 4) {
    const u8* data = resource->GetPtr(cell->mValue & res::CResData::kOffsetMask);
    if (!data) return EFirstWord::kNone;
    bits = LoadWord(data, 0);
    return EFirstWord::kBinary;
  }
  return EFirstWord::kNone;
}

}  // namespace

resLock resLock::Make(CRes* resource, const CResData* c) {
  resLock lock;
  lock.res = resource;
  lock.cell = c;
  if (resource) resource->AddLock();
  return lock;
}

resLock::resLock(CRes* resource, const CResData* cellPtr) {
  if (!resource) return;
  if (cellPtr && !resource->Contains(cellPtr)) return;
  res = resource;
  cell = cellPtr;
  res->AddLock();
}

resLock::resLock(CRes* resource) {
  if (!resource || !resource->GetContext() || !resource->GetCellCount()) return;
  res = resource;
  cell = resource->GetCells();
  res->AddLock();
}

resLock::resLock(const resLock& other) {
  if (!other.IsValid()) return;
  res = other.res;
  cell = other.cell;
  res->AddLock();
}

resLock::resLock(const resRef& ref) {
  if (!ref.res || ref.index >= ref.res->GetCellCount()) return;
  res = ref.res;
  cell = ref.res->GetCells() + ref.index;
  res->AddLock();
}

resLock::~resLock() {
  CRes* old = res;
  res = nullptr;
  cell = nullptr;
  if (old) old->ReleaseLock();
}

resLock& resLock::operator=(const resLock& other) {
  if (this == &other) return *this;
  CRes* newRes = nullptr;
  const CResData* newCell = nullptr;
  if (other.IsValid()) {
    newRes = other.res;
    newCell = other.cell;
    newRes->AddLock();
  }
  CRes* old = res;
  res = newRes;
  cell = newCell;
  if (old) old->ReleaseLock();
  return *this;
}

resRef resLock::GetRef() const {
  if (!IsValid()) return resRef();
  return resRef(res, res->GetCellIndex(cell));
}

bool resLock::IsRoot() const { return IsValid() && cell == res->GetCells(); }

resLock resLock::Inside(const CResData* found) const {
  if (!res->Contains(found)) return resLock();
  const CResData* target = found->Follow();
  if (!res->Contains(target)) return resLock();
  return Make(res, target);
}

resLock resLock::Item(u32 i) const {
  if (!IsValid()) return resLock();
  const u32 type = cell->GetType();
  if (!(type == res::TYPE_FUNCTION || cell->IsCellArray())) return resLock();
  if (i >= cell->GetCount()) return Make(res, nullptr);
  return Inside(cell->Item(i));
}

resLock resLock::GetItem(u32 i) const {
  if (!IsValid()) return resLock();
  const CResData* item = cell->Item(i);
  return item ? Inside(item) : resLock();
}

resLock resLock::DictFind(const qot::HashStringNS& key) const {
  if (!IsValid() || cell->GetType() != res::TYPE_DICT) return resLock();
  const CResData* found = cell->DictFind(*res, key);
  if (!found) return Make(res, nullptr);
  return Inside(found);
}

resLock resLock::DictFind(const char* name) const {
  if (!IsValid() || cell->GetType() != res::TYPE_DICT) return resLock();
  if (!name) name = "";
  const CResData* found = cell->DictFind(*res, res::StrData(name));
  if (found) {
    resLock lock = Inside(found);
    if (lock.IsValid()) return lock;
  }
  found = cell->DictFind(*res, qot::HashStringNS(name));
  return found ? Inside(found) : resLock();
}

resLock resLock::DictKey(u32 i) const {
  if (!IsValid()) return resLock();
  const CResData* key = cell->Key(i);
  return key ? Inside(key) : resLock();
}

resLock resLock::DictVal(u32 i) const {
  if (!IsValid()) return resLock();
  const CResData* value = cell->Value(i);
  return value ? Inside(value) : resLock();
}

float resLock::GetFloat() const { return BitsToFloat(cell->mValue); }
qot::HashStringNS resLock::GetId() const { return res->GetId(cell->mValue); }
resFileId resLock::GetFileId() const { return res->GetFileId(cell->mValue); }
const char* resLock::GetString() const { return res->GetStrPtr(cell->mValue); }
const u8* resLock::GetBinPtr() const { return res->GetPtr(cell->mValue & CResData::kOffsetMask); }
const u32* resLock::GetUIntPtr() const { return reinterpret_cast<const u32*>(res->GetPtr(cell->mValue)); }
const float* resLock::GetFloatPtr() const { return reinterpret_cast<const float*>(res->GetPtr(cell->mValue)); }

u32 resLock::AsUInt(u32 def) const {
  if (!IsValid()) return def;
  u32 bits = 0;
  switch (FirstWord(res, cell, bits)) {
    case EFirstWord::kNumeric: return cell->GetType() == res::TYPE_FLOAT ? FloatToUInt(BitsToFloat(bits)) : bits;
    case EFirstWord::kBinary: return bits;
    case EFirstWord::kNone: break;
  }
  return def;
}

s32 resLock::AsInt(s32 def) const {
  if (!IsValid()) return def;
  u32 bits = 0;
  switch (FirstWord(res, cell, bits)) {
    case EFirstWord::kNumeric: return cell->GetType() == res::TYPE_FLOAT ? FloatToInt(BitsToFloat(bits)) : s32(bits);
    case EFirstWord::kBinary: return s32(bits);
    case EFirstWord::kNone: break;
  }
  return def;
}

float resLock::AsFloat(float def) const {
  if (!IsValid()) return def;
  u32 bits = 0;
  switch (FirstWord(res, cell, bits)) {
    case EFirstWord::kNumeric: return ToFloatByValue(cell->GetType(), bits);
    case EFirstWord::kBinary: return BitsToFloat(bits);
    case EFirstWord::kNone: break;
  }
  return def;
}

bool resLock::AsBool(bool def) const {
  if (!IsValid()) return def;
  switch (cell->GetType()) {
    case res::TYPE_ID: {
      const qot::HashStringNS id = GetId();
      if (id == kTrue.Get()) return true;
      if (id == kFalse.Get()) return false;
      return def;
    }
    case res::TYPE_STRING: {
      const char* text = GetString();
      if (!text) return def;
      // At most five letters compared: anything that begins with "false" reads as false.
      static const char kFalseText[] = "false";
      for (u32 i = 0; i < 5; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != kFalseText[i]) return true;
      }
      return false;
    }
    default:
      return AsUInt(def ? 1u : 0u) != 0;
  }
}

const char* resLock::AsString(const char* def) const {
  if (!IsValid()) return def;
  switch (cell->GetType()) {
    case res::TYPE_STRING: {
      const char* text = GetString();
      return text ? text : def;
    }
    case res::TYPE_ID: {
      const res::CResContext* context = res->GetContext();
      if (!context || cell->mValue >= context->mIds.size()) return def;
      return context->mIds[cell->mValue].c_str();
    }
    case res::TYPE_FILEID: {
      const res::CResContext* context = res->GetContext();
      if (!context || cell->mValue >= context->mFileIds.size()) return def;
      return context->mFileIds[cell->mValue].GetFullPath();
    }
    case res::TYPE_ARRAY: {
      if (!cell->IsBinArray()) return def;
      const u8* data = GetBinPtr();
      return data ? reinterpret_cast<const char*>(data) : def;
    }
    default:
      return def;
  }
}

qot::HashStringNS resLock::AsId(const qot::HashStringNS& def) const {
  if (!IsValid()) return def;
  switch (cell->GetType()) {
    case res::TYPE_ID:
      return GetId();
    case res::TYPE_STRING: {
      const char* text = GetString();
      return text ? qot::HashStringNS(text, cell->GetCount()) : def;
    }
    case res::TYPE_FILEID:
      return qot::HashStringNS(GetFileId().GetFullPath());
    default:
      return def;
  }
}

resFileId resLock::AsFileId(const resFileId& def) const {
  if (!IsValid()) return resFileId(def);
  switch (cell->GetType()) {
    case res::TYPE_FILEID:
      return GetFileId();
    case res::TYPE_STRING: {
      const char* text = GetString();
      return text ? resFileId(text) : resFileId(def);
    }
    case res::TYPE_ID:
      return resFileId(GetId().c_str());
    default:
      return resFileId(def);
  }
}

// n floats from a numeric array (ints only when allowInts, converted by value), from a binary
// array of at least 4n bytes, or from an array of at least n cells (component k from item k with
// def[k] as its default). False, out untouched, for anything else.
bool resLock::ReadFloats(float* out, u32 n, const float* def, bool allowInts) const {
  if (!IsValid()) return false;
  const u32 type = cell->GetType();
  const u32 count = cell->GetCount();
  if (IsNumeric(type)) {
    if (type != res::TYPE_FLOAT && !allowInts) return false;
    if (count < n) return false;
    const u8* data = res->GetPtr(cell->mValue);
    if (!data) return false;
    for (u32 k = 0; k < n; ++k) out[k] = ToFloatByValue(type, LoadWord(data, k));
    return true;
  }
  if (cell->IsBinArray()) {
    if (u64(cell->GetWidth()) * count < u64(n) * 4) return false;
    const u8* data = GetBinPtr();
    if (!data) return false;
    std::memcpy(out, data, size_t(n) * 4);
    return true;
  }
  if (cell->IsCellArray()) {
    if (count < n) return false;
    for (u32 k = 0; k < n; ++k) out[k] = GetItem(k).AsFloat(def[k]);
    return true;
  }
  return false;
}

GVec2<float> resLock::AsVec2(const GVec2<float>& def) const {
  GVec2<float> v;
  return ReadFloats(&v.x, 2, &def.x, true) ? v : def;
}

GVec3<float> resLock::AsVec3(const GVec3<float>& def) const {
  GVec3<float> v;
  return ReadFloats(&v.x, 3, &def.x, true) ? v : def;
}

GVec4<float> resLock::AsVec4(const GVec4<float>& def) const {
  GVec4<float> v;
  return ReadFloats(&v.x, 4, &def.x, true) ? v : def;
}

GMat3x3<float> resLock::AsMat3x3(const GMat3x3<float>& def) const {
  GMat3x3<float> m;
  return ReadFloats(m.m, 9, def.m, false) ? m : def;
}

GMat4x4<float> resLock::AsMat4x4(const GMat4x4<float>& def) const {
  GMat4x4<float> m;
  return ReadFloats(m.m, 16, def.m, false) ? m : def;
}

GColor<float> resLock::AsColor(const GColor<float>& def) const {
  if (!IsValid()) return def;
  const u32 type = cell->GetType();
  const u32 count = cell->GetCount();
  GColor<float> c = def;
  if (IsNumeric(type)) {
    if (count != 3 && count != 4) return def;
    const u8* data = res->GetPtr(cell->mValue);
    if (!data) return def;
    // Integer components are 0-255; float components are taken as they are.
    for (u32 k = 0; k < count; ++k) {
      const float v = ToFloatByValue(type, LoadWord(data, k));
      c[k] = type == res::TYPE_FLOAT ? v : v / 255.0f;
    }
    return c;
  }
  if (cell->IsBinArray()) {
    const u64 bytes = u64(cell->GetWidth()) * count;
    if (bytes != 12 && bytes != 16) return def;
    const u8* data = GetBinPtr();
    if (!data) return def;
    std::memcpy(&c.r, data, size_t(bytes));
    return c;
  }
  if (cell->IsCellArray()) {
    if (count != 3 && count != 4) return def;
    bool anyFloat = false;
    for (u32 k = 0; k < count; ++k) anyFloat = anyFloat || GetItem(k).GetType() == res::TYPE_FLOAT;
    for (u32 k = 0; k < count; ++k) {
      const float v = GetItem(k).AsFloat(def[k]);
      c[k] = anyFloat ? v : v / 255.0f;
    }
    return c;
  }
  return def;
}

resLock::TByteRange resLock::AsTypedArray(const TByteRange& def) const {
  if (!IsValid()) return def;
  const u32 type = cell->GetType();
  const u32 count = cell->GetCount();
  TByteRange range;
  range.mTypeSize = 1;
  if (IsNumeric(type) && count > 0) {
    const u8* data = res->GetPtr(cell->mValue);
    if (!data) return def;
    range.mStride = 4;
    range.mBegin = data;
    range.mEnd = data + u64(count) * 4;
    return range;
  }
  if (cell->IsBinArray()) {
    const u8* data = GetBinPtr();
    if (!data) return def;
    range.mStride = s32(cell->GetWidth());
    range.mBegin = data;
    range.mEnd = data + u64(cell->GetWidth()) * count;
    return range;
  }
  if (cell->IsCellArray()) {
    range.mStride = 0;
    return range;
  }
  return def;
}

}  // namespace qoz

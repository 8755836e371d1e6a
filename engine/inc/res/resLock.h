#pragma once
// qoz::resLock: the read handle every data reader walks a loaded resource through. It designates
// one cell and keeps the resource alive (its lock count). Navigation and the checked getters
// (As...) are safe on an empty lock, a missing key, an index out of range, a cell outside the
// resource and a cell of the wrong type: they give an empty lock, false, 0, type 31 or the
// caller's default. The unchecked getters (Get..., To...) need a lock on a cell of their type.
#include "numeric/GColor.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"
#include "qot/dtl/TypeId.h"
#include "res/CResData.h"
#include "res/resFileId.h"
#include "res/resRef.h"

namespace qoz {

namespace res {
class CRes;
}

class resLock {
 public:
  // A stretch of element bytes: stride, the element type (bytes) and its size, and the range.
  struct TByteRange {
    s32 mStride = 1;
    // Always the type of const unsigned char: the elements are handed out as bytes.
    const dtl::TTypeIdInfo* mType = dtl::TypeId<const unsigned char>::Get();
    u32 mTypeSize = 1;
    const u8* mBegin = nullptr;
    const u8* mEnd = nullptr;
  };

  resLock() = default;
  // The cell must lie inside the resource; a null cell keeps a count on the resource.
  resLock(res::CRes* resource, const res::CResData* cellPtr);
  // The root; empty for a resource without context or cells.
  explicit resLock(res::CRes* resource);
  resLock(const resLock& other);
  explicit resLock(const resRef& ref);
  ~resLock();
  resLock& operator=(const resLock& other);

  bool IsValid() const { return res && cell; }
  bool IsEmpty() const { return !IsValid(); }
  resRef GetRef() const;
  bool IsRoot() const;
  u32 GetType() const { return IsValid() ? cell->GetType() : u32(res::TYPE_NONE); }
  u32 GetSize() const { return IsValid() ? cell->GetCount() : 0; }
  u32 GetElemSize() const { return IsValid() ? cell->GetElemSize() : 0; }

  resLock Item(s32 i) const { return Item(u32(i)); }
  resLock Item(u32 i) const;
  resLock GetItem(u32 i) const;
  resLock DictFind(const qot::HashStringNS& key) const;
  resLock DictFind(const char* name) const;
  resLock DictKey(u32 i) const;
  resLock DictVal(u32 i) const;

  u32 GetUInt() const { return cell->mValue; }
  u32 ToUInt() const { return cell->mValue; }
  s32 GetInt() const { return s32(cell->mValue); }
  float GetFloat() const;
  float ToFloat() const { return GetFloat(); }
  qot::HashStringNS GetId() const;
  qot::HashStringNS ToId() const { return GetId(); }
  resFileId GetFileId() const;
  resFileId ToFileId() const { return GetFileId(); }
  const char* GetString() const;
  const u8* GetBinPtr() const;
  const u32* GetUIntPtr() const;
  const float* GetFloatPtr() const;

  u32 AsUInt(u32 def) const;
  s32 AsInt(s32 def) const;
  float AsFloat(float def) const;
  bool AsBool(bool def) const;
  const char* AsString(const char* def) const;
  qot::HashStringNS AsId(const qot::HashStringNS& def) const;
  resFileId AsFileId(const resFileId& def) const;
  GVec2<float> AsVec2(const GVec2<float>& def) const;
  GVec3<float> AsVec3(const GVec3<float>& def) const;
  GVec4<float> AsVec4(const GVec4<float>& def) const;
  GColor<float> AsColor(const GColor<float>& def) const;
  GMat3x3<float> AsMat3x3(const GMat3x3<float>& def) const;
  GMat4x4<float> AsMat4x4(const GMat4x4<float>& def) const;
  TByteRange AsTypedArray(const TByteRange& def) const;

  res::CRes* res = nullptr;
  const res::CResData* cell = nullptr;

 private:
  // Takes the count of a lock built from already checked words.
  static resLock Make(res::CRes* resource, const res::CResData* c);
  // The found cell followed once, when both it and its target lie inside the resource.
  resLock Inside(const res::CResData* found) const;
  bool ReadFloats(float* out, u32 n, const float* def, bool allowInts) const;
};

}  // namespace qoz

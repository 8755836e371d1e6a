#include "res/CResData.h"

#include <cstring>

#include "res/CRes.h"
#include "res/IResVisitor.h"

namespace qoz::res {

u32 CResData::GetElemSize() const {
  const u32 type = GetType();
  switch (type) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      return GetCount() ? 4 : 0;
    case TYPE_ARRAY:
    case TYPE_FUNCTION:
      return GetWidth();
    case TYPE_STRING:
      return 1;
    default:
      return 0;
  }
}

void CResData::Set(u32 type, u32 value, u32 width, u32 count) {
  mHeader = (type << 27) | (count & kCountMask);
  mValue = value;
  if (type == TYPE_ARRAY || type == TYPE_FUNCTION) mValue |= width << 24;
}

template <> bool CResData::CheckType<u32>() const { return GetType() == TYPE_UINT; }
template <> bool CResData::CheckType<s32>() const { return GetType() == TYPE_INT; }
template <> bool CResData::CheckType<float>() const { return GetType() == TYPE_FLOAT; }
template <> bool CResData::CheckType<StrData>() const { return GetType() == TYPE_STRING; }
template <> bool CResData::CheckType<qot::HashStringNS>() const { return GetType() == TYPE_ID; }
template <> bool CResData::CheckType<resFileId>() const { return GetType() == TYPE_FILEID; }
template <> bool CResData::CheckType<FnHnd>() const { return GetType() == TYPE_FUNCTION; }
template <> bool CResData::CheckType<BinArray>() const { return IsBinArray(); }

template <> u32 CResData::Val<u32>(const CRes&) const { return mValue; }
template <> s32 CResData::Val<s32>(const CRes&) const { return s32(mValue); }
template <> float CResData::Val<float>(const CRes&) const {
  float f;
  std::memcpy(&f, &mValue, 4);
  return f;
}
template <> StrData CResData::Val<StrData>(const CRes& res) const { return StrData(res.GetStrPtr(mValue), GetCount()); }
template <> qot::HashStringNS CResData::Val<qot::HashStringNS>(const CRes& res) const { return res.GetId(mValue); }
template <> resFileId CResData::Val<resFileId>(const CRes& res) const { return res.GetFileId(mValue); }
template <> FnHnd CResData::Val<FnHnd>(const CRes& res) const { return res.GetFn(GetElemSize()); }
template <> BinArray CResData::Val<BinArray>(const CRes& res) const {
  return BinArray(res.GetPtr(mValue & kOffsetMask), GetElemSize(), GetCount());
}

template <> const u32* CResData::Ptr<u32>(const CRes& res) const {
  return reinterpret_cast<const u32*>(res.GetPtr(mValue));
}
template <> const s32* CResData::Ptr<s32>(const CRes& res) const {
  return reinterpret_cast<const s32*>(res.GetPtr(mValue));
}
template <> const float* CResData::Ptr<float>(const CRes& res) const {
  return reinterpret_cast<const float*>(res.GetPtr(mValue));
}

const u8* CResData::GetBinData(const CRes& res) const { return res.GetPtr(mValue & kOffsetMask); }

const CResData* CResData::Item(u32 i) const {
  const u32 type = GetType();
  if (!(type == TYPE_FUNCTION || (type == TYPE_ARRAY && GetWidth() == 0))) return nullptr;
  if (i >= GetCount()) return nullptr;
  return this + (mValue & kOffsetMask) + i;
}

const CResData* CResData::Key(u32 i) const {
  if (GetType() != TYPE_DICT || i >= GetCount()) return nullptr;
  return this + mValue + u64(i) * 2;
}

const CResData* CResData::Value(u32 i) const {
  if (GetType() != TYPE_DICT || i >= GetCount()) return nullptr;
  return this + mValue + u64(i) * 2 + 1;
}

const CResData* CResData::Follow() const {
  if (GetType() != TYPE_REF) return this;
  return this + s32(mValue);
}

template <>
const CResData* CResData::DictFind<qot::HashStringNS>(const CRes& res, const qot::HashStringNS& key) const {
  if (GetType() != TYPE_DICT) return nullptr;
  const u32 n = GetCount();
  const CResData* pair = this + mValue;
  const CResContext* context = res.GetContext();
  if (!context) return nullptr;
  const u32 ids = context->mIds.size();
  for (u32 i = 0; i < n; ++i, pair += 2) {
    if (pair->GetType() != TYPE_ID || pair->mValue >= ids) continue;
    if (context->mIds[pair->mValue] == key) return pair + 1;
  }
  return nullptr;
}

template <>
const CResData* CResData::DictFind<StrData>(const CRes& res, const StrData& key) const {
  if (GetType() != TYPE_DICT) return nullptr;
  const u32 n = GetCount();
  const CResData* pair = this + mValue;
  for (u32 i = 0; i < n; ++i, pair += 2) {
    if (pair->GetType() != TYPE_STRING || pair->GetCount() != key.mLength) continue;
    const char* text = res.GetStrPtr(pair->mValue);
    if (!text) continue;
    if (key.mLength == 0 || std::memcmp(text, key.mStr, key.mLength) == 0) return pair + 1;
  }
  return nullptr;
}

bool CResData::Walk(IResVisitor& visitor) const {
  switch (GetType()) {
    case TYPE_DICT: {
      if (!visitor.BeginDict(this)) return false;
      const u32 n = GetCount();
      const CResData* pair = this + mValue;
      for (u32 i = 0; i < n; ++i, pair += 2) {
        if (!visitor.Key(pair)) return false;
        if (!pair[1].Walk(visitor)) return false;
      }
      return visitor.EndDict(this);
    }
    case TYPE_ARRAY: {
      if (GetWidth() != 0) return visitor.Value(this);
      if (!visitor.BeginArray(this)) return false;
      const u32 n = GetCount();
      const CResData* item = this + (mValue & kOffsetMask);
      for (u32 i = 0; i < n; ++i)
        if (!item[i].Walk(visitor)) return false;
      return visitor.EndArray(this);
    }
    case TYPE_FUNCTION: {
      if (!visitor.BeginFunction(this)) return false;
      const u32 n = GetCount();
      const CResData* arg = this + (mValue & kOffsetMask);
      for (u32 i = 0; i < n; ++i)
        if (!arg[i].Walk(visitor)) return false;
      return visitor.EndFunction(this);
    }
    case TYPE_REF:
      if (visitor.BeginRef(this)) Follow()->Walk(visitor);
      return visitor.EndRef(this);
    default:
      return visitor.Value(this);
  }
}

}  // namespace qoz::res

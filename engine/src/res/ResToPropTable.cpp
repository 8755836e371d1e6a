// Resource dictionaries into property tables.
#include "res/ResToPropTable.h"

#include <cstring>

#include "res/CRes.h"
#include "res/ResPropTypes.h"

namespace qoz::res {
namespace {

using NS = qot::HashStringNS;
using Str = dtl::basic_string<char>;

[[maybe_unused]] const bool gTypesBuilt = (RegisterResPropTypes(), true);

struct TConvert {
  CRes* mRes;
  bool mAddMissing;
  bool mRecurse;
  bool mTyped;

  // The cell itself, or the one a reference designates; null when it lies outside the resource.
  const CResData* Resolve(const CResData* cell) const {
    if (!mRes->Contains(cell)) return nullptr;
    const CResData* target = cell->Follow();
    return mRes->Contains(target) ? target : nullptr;
  }

  // Generic: always appended. Typed: the first property of this name and type is overwritten (and
  // marked), else added when asked to.
  template <class T>
  bool Put(CPropTable& table, const NS& name, const T& value) const {
    if (mTyped) {
      const int pos = table.Find<T>(name);
      if (pos >= 0) {
        if (T* slot = table.GetValueW<T>(static_cast<u32>(pos))) *slot = value;
        return true;
      }
      if (!mAddMissing) return true;
    }
    return table.Add(name, value) != CPropTable::npos;
  }

  // n elements of a numeric cell: the scalar itself for count 0, else its array.
  template <class E>
  bool Read(const CResData* cell, E* out, u32 n) const {
    if (cell->GetCount() == 0) {
      if (n != 1) return false;
      out[0] = cell->Val<E>(*mRes);
      return true;
    }
    if (cell->GetCount() != n) return false;
    const E* data = cell->Ptr<E>(*mRes);
    if (!data) return false;
    // Array data is not promised any alignment.
    std::memcpy(out, data, static_cast<size_t>(n) * sizeof(E));
    return true;
  }

  template <class V, class E>
  bool ReadVec(const CResData* cell, V& v, u32 n) const {
    E e[4];
    if (!Read<E>(cell, e, n)) return false;
    for (u32 i = 0; i < n; ++i) v[i] = e[i];
    return true;
  }

  template <class M>
  bool ReadMat(const CResData* cell, M& m) const {
    return Read<float>(cell, m.m, M::kCount);
  }

  // A numeric cell: scalar, small vector or (floats) matrix by its count. Other counts are skipped
  // by the generic conversion and fail the typed one, as does a typed array of one element.
  template <class E>
  bool Numeric(CPropTable& table, const NS& name, const CResData* cell) const {
    const u32 count = cell->GetCount();
    switch (count) {
      case 0:
      case 1: {
        if (count == 1 && mTyped) return false;
        E v{};
        return Read<E>(cell, &v, 1) && Put(table, name, v);
      }
      case 2: {
        GVec2<E> v;
        return ReadVec<GVec2<E>, E>(cell, v, 2) && Put(table, name, v);
      }
      case 3: {
        GVec3<E> v;
        return ReadVec<GVec3<E>, E>(cell, v, 3) && Put(table, name, v);
      }
      case 4: {
        GVec4<E> v;
        return ReadVec<GVec4<E>, E>(cell, v, 4) && Put(table, name, v);
      }
      default:
        break;
    }
    if constexpr (std::is_same_v<E, float>) {
      if (count == 9) {
        GMat3x3<float> m;
        return ReadMat(cell, m) && Put(table, name, m);
      }
      if (count == 12) {
        GMat3x4<float> m;
        return ReadMat(cell, m) && Put(table, name, m);
      }
      if (count == 16) {
        GMat4x4<float> m;
        return ReadMat(cell, m) && Put(table, name, m);
      }
    }
    return !mTyped;
  }

  bool Lock(CPropTable& table, const NS& name, const CResData* cell) const {
    return Put(table, name, CResLock(mRes, cell));
  }

  // Every element through read, into one vector property.
  template <class X, class F>
  bool Vector(CPropTable& table, const NS& name, const CResData* const* items, u32 n, F read) const {
    dtl::vector<X> v;
    if (!v.reserve(n)) return false;
    for (u32 i = 0; i < n; ++i) {
      X x{};
      if (!read(items[i], x) || !v.push_back(x)) return false;
    }
    return Put(table, name, v);
  }

  template <class E>
  bool NumericVector(CPropTable& table, const NS& name, const CResData* array, const CResData* const* items, u32 n,
                     u32 count) const {
    switch (count) {
      case 0:
        return Vector<E>(table, name, items, n, [this](const CResData* c, E& x) { return Read<E>(c, &x, 1); });
      case 2:
        return Vector<GVec2<E>>(table, name, items, n,
                                [this](const CResData* c, GVec2<E>& x) { return ReadVec<GVec2<E>, E>(c, x, 2); });
      case 3:
        return Vector<GVec3<E>>(table, name, items, n,
                                [this](const CResData* c, GVec3<E>& x) { return ReadVec<GVec3<E>, E>(c, x, 3); });
      case 4:
        return Vector<GVec4<E>>(table, name, items, n,
                                [this](const CResData* c, GVec4<E>& x) { return ReadVec<GVec4<E>, E>(c, x, 4); });
      default:
        break;
    }
    if constexpr (std::is_same_v<E, float>) {
      if (count == 9)
        return Vector<GMat3x3<float>>(table, name, items, n,
                                      [this](const CResData* c, GMat3x3<float>& x) { return ReadMat(c, x); });
      if (count == 12)
        return Vector<GMat3x4<float>>(table, name, items, n,
                                      [this](const CResData* c, GMat3x4<float>& x) { return ReadMat(c, x); });
      if (count == 16)
        return Vector<GMat4x4<float>>(table, name, items, n,
                                      [this](const CResData* c, GMat4x4<float>& x) { return ReadMat(c, x); });
    }
    return Lock(table, name, array);
  }

  // Typed: a non-empty array of cells whose elements share cell type and count becomes a vector
  // property; anything else a lock on the array.
  bool TypedArray(CPropTable& table, const NS& name, const CResData* array) const {
    const u32 n = array->IsCellArray() ? array->GetCount() : 0;
    if (n == 0) return Lock(table, name, array);
    dtl::vector<const CResData*> items;
    if (!items.reserve(n)) return false;
    for (u32 i = 0; i < n; ++i) {
      const CResData* item = Resolve(array->Item(i));
      if (!item) return false;
      items.push_back(item);
    }
    // A string's count is its length: strings of any lengths make one vector.
    const u32 type = items[0]->GetType();
    const u32 count = items[0]->GetCount();
    for (u32 i = 1; i < n; ++i) {
      if (items[i]->GetType() != type) return Lock(table, name, array);
      if (type != TYPE_STRING && items[i]->GetCount() != count) return Lock(table, name, array);
    }

    const CResData* const* list = items.data();
    switch (type) {
      case TYPE_UINT:
        return NumericVector<u32>(table, name, array, list, n, count);
      case TYPE_INT:
        return NumericVector<s32>(table, name, array, list, n, count);
      case TYPE_FLOAT:
        return NumericVector<float>(table, name, array, list, n, count);
      case TYPE_STRING:
        return Vector<Str>(table, name, list, n, [this](const CResData* c, Str& x) {
          const StrData s = c->Val<StrData>(*mRes);
          if (!s.mStr) return false;
          x.assign(s.mStr, s.mLength);
          return true;
        });
      case TYPE_ID:
        return Vector<NS>(table, name, list, n, [this](const CResData* c, NS& x) {
          x = c->Val<NS>(*mRes);
          return true;
        });
      case TYPE_FILEID:
        return Vector<resFileId>(table, name, list, n, [this](const CResData* c, resFileId& x) {
          x = c->Val<resFileId>(*mRes);
          return true;
        });
      default:
        return Lock(table, name, array);
    }
  }

  bool Dict(CPropTable& table, const NS& name, const CResData* dict, u32 depth) const {
    if (!mRecurse) return Lock(table, name, dict);
    if (!mTyped) {
      CPropTable nested;
      return Convert(dict, nested, depth + 1) && Put(table, name, nested);
    }
    const int pos = table.Find<CPropTable>(name);
    if (pos >= 0) {
      // A handle to the nested body: filling it may move the outer table's values.
      const CPropTable* slot = table.GetValueW<CPropTable>(static_cast<u32>(pos));
      if (!slot) return true;
      CPropTable nested(*slot);
      return Convert(dict, nested, depth + 1);
    }
    if (!mAddMissing) return true;
    CPropTable nested;
    return Convert(dict, nested, depth + 1) && Put(table, name, nested);
  }

  bool Pair(CPropTable& table, const CResData* key, const CResData* value, u32 depth) const {
    // Only ids name properties; a key of another kind would be read as an unrelated id's index.
    if (key->GetType() != TYPE_ID) return true;
    const NS name = key->Val<NS>(*mRes);
    switch (value->GetType()) {
      case TYPE_UINT:
        return Numeric<u32>(table, name, value);
      case TYPE_INT:
        return Numeric<s32>(table, name, value);
      case TYPE_FLOAT:
        return Numeric<float>(table, name, value);
      case TYPE_DICT:
        return Dict(table, name, value, depth);
      case TYPE_ARRAY:
        return mTyped ? TypedArray(table, name, value) : Lock(table, name, value);
      case TYPE_STRING: {
        if (mTyped) return false;
        const char* text = value->Val<StrData>(*mRes).mStr;
        return text && Put(table, name, text);
      }
      case TYPE_ID:
        return Put(table, name, value->Val<NS>(*mRes));
      case TYPE_FILEID:
        return Put(table, name, value->Val<resFileId>(*mRes));
      case TYPE_NULL:
        return Put(table, name, static_cast<void*>(nullptr));
      default:
        return false;
    }
  }

  bool Convert(const CResData* dict, CPropTable& table, u32 depth) const {
    // References can make a dictionary contain itself; the depth bound stops that too.
    if (!dict || dict->GetType() != TYPE_DICT || depth > kMaxResToPropTableDepth) return false;
    const u32 n = dict->GetCount();
    for (u32 i = 0; i < n; ++i) {
      const CResData* key = Resolve(dict->Key(i));
      const CResData* value = Resolve(dict->Value(i));
      if (!key || !value) return false;
      if (!Pair(table, key, value, depth)) return false;
    }
    return true;
  }
};

}  // namespace

int ResToPropTable(const resLock& lock, CPropTable& table, int addMissing, int recurse) {
  if (!lock.IsValid()) return 0;
  const bool typed = table.Size() > 0;
  const TConvert convert{lock.res, typed && addMissing != 0, recurse != 0, typed};
  return convert.Convert(convert.Resolve(lock.cell), table, 0) ? 1 : 0;
}

}  // namespace qoz::res

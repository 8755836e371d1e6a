// Property tables written into editable resource dictionaries and read back from loaded ones.
#include <cstring>

#include "qot/bindings/qotBindedObj.h"
#include "qot/bindings/qotBindedProperty.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/crt.h"

namespace qoz {
namespace {

using NS = qot::HashStringNS;
using res::CEditResRef;
using TTables = dtl::vector<CPropTable>;

const qot::HashStringConst kTypeKey("_T_");
const qot::HashStringConst kValueKey("v");
const qot::HashStringConst kPropTable("proptable");
const qot::HashStringConst kVectorPropTables("vector_proptables");
const qot::HashStringConst kIndexModified("IndexModified");
const qot::HashStringConst kUnknownType("Error tipo desconocido");

// Up to this many pairs every key has a three-digit prefix; beyond it the prefixes of the later
// entries grow to four digits and more.
constexpr u32 kThreeDigitPairs = 1000;

// "%0*d%s" (3, position, name), as an id: every table a record carries names each entry so, and
// a formatter call costs more than the rest of the key.
NS EntryKey(u32 pos, const NS& name) {
  char small[128];
  const u32 length = name.GetLength();
  // Ten digits cover any position; longer names get a buffer of their own.
  const u32 size = length + 12;
  char* text = size <= sizeof(small) ? small : static_cast<char*>(qot::mem::Alloc(size, 0, nullptr));
  if (!text) return NS();
  char digits[10];
  u32 count = 0;
  for (u32 v = pos; count == 0 || v != 0; v /= 10) digits[count++] = char('0' + v % 10);
  while (count < 3) digits[count++] = '0';
  u32 at = 0;
  while (count) text[at++] = digits[--count];
  if (length) std::memcpy(text + at, name.c_str(), length);
  text[at + length] = 0;
  NS key(text);
  if (text != small) qot::mem::Free(text, nullptr);
  return key;
}

// {"_T_": kind, "v": value}, added under key to the dictionary.
bool AddTyped(CEditResRef& dictionary, const NS& key, const NS& kind, const CEditResRef& value) {
  CEditResRef wrapper = dictionary.GetRes()->NewCell(res::TYPE_DICT);
  if (wrapper.IsEmpty()) return false;
  if (!wrapper.AddPair(NS(kTypeKey), kind).ok) return false;
  if (!wrapper.AddPairCell(NS(kValueKey), value).ok) return false;
  return dictionary.AddPairCell(key, wrapper).ok;
}

struct TSaver {
  const qot::CUtilTypes* mTypes = qot::CUtilTypes::GetCurrent();

  int Save(CEditResRef& dictionary, CPropTable& table, CPropTable* previous, bool* written, int depth) const;

  // A nested table into a new dictionary, wrapped under key when its save wrote something.
  int SaveNested(CEditResRef& dictionary, const NS& key, CPropTable nested, CPropTable* previous, bool* written,
                 int depth) const {
    CEditResRef inner = dictionary.GetRes()->NewCell(res::TYPE_DICT);
    if (inner.IsEmpty()) return 0;
    bool wrote = false;
    const int result = Save(inner, nested, previous, &wrote, depth + 1);
    if (wrote && !AddTyped(dictionary, key, NS(kPropTable), inner)) return 0;
    if (wrote || result == 0) *written = true;
    return result;
  }

  // Each element into a dictionary of its own (no previous state); only the elements whose save
  // wrote something go into the array.
  int SaveTables(CEditResRef& dictionary, const NS& key, const TTables& tables, bool* written, int depth) const {
    CEditResRef array = dictionary.GetRes()->NewCell(res::TYPE_ARRAY);
    if (array.IsEmpty() || !AddTyped(dictionary, key, NS(kVectorPropTables), array)) return 0;
    bool every = true;
    for (u32 k = 0; k < tables.size(); ++k) {
      CEditResRef inner = dictionary.GetRes()->NewCell(res::TYPE_DICT);
      if (inner.IsEmpty()) return 0;
      CPropTable element = tables[k];
      bool wrote = false;
      if (!Save(inner, element, nullptr, &wrote, depth + 1)) return 0;
      if (!wrote) {
        every = false;
        continue;
      }
      CEditResRef wrapper = dictionary.GetRes()->NewCell(res::TYPE_DICT);
      if (wrapper.IsEmpty() || !wrapper.AddPair(NS(kTypeKey), NS(kPropTable)).ok ||
          !wrapper.AddPairCell(NS(kValueKey), inner).ok || !array.AddCell(wrapper))
        return 0;
    }
    if (every) *written = true;
    return 1;
  }

  // The entry written whole, by its type.
  int Write(CEditResRef& dictionary, CPropTable& table, u32 pos, const NS& key, CPropTable* nestedPrevious,
            bool* written, int depth) const {
    const CPropType* type = table.GetType(pos);
    const void* value = table.GetValuePtr(pos);
    if (!value) return 1;  // a by-reference entry that points nowhere has nothing to write
    if (CPropTypeBuilder<TTables>::Is(type))
      return SaveTables(dictionary, key, *static_cast<const TTables*>(value), written, depth);
    if (CPropTypeBuilder<CPropTable>::Is(type)) {
      return SaveNested(dictionary, key, *static_cast<const CPropTable*>(value), nestedPrevious, written, depth);
    }
    *written = true;
    if (mTypes && mTypes->WriteValue(type->GetTypeId(), value, &dictionary, key, false)) return 1;
    if (CPropTypeBuilder<qotBindedProperty>::Is(type) || CPropTypeBuilder<qotBindedObj>::Is(type) ||
        CPropTypeBuilder<dtl::vector<qotBindedProperty>>::Is(type))
      return 1;
    CPropTable::Dump(table, depth);
    dictionary.AddPair(key, NS(kUnknownType));
    return 1;
  }

  // The entry against the previous table's entry of the same name and type.
  int Delta(CEditResRef& dictionary, CPropTable& table, u32 pos, const NS& key, CPropTable& previous, bool* written,
            int depth) const {
    const NS& name = table.GetName(pos);
    const CPropType* type = table.GetType(pos);
    const int found = previous.Find(name, type);
    if (found >= 0 && previous.FindNext(name, type, found) >= 0) {
      Write(dictionary, table, pos, key, nullptr, written, depth);
      return 0;
    }
    const bool nested = CPropTypeBuilder<CPropTable>::Is(type);
    if (found < 0) {
      if (nested) {
        CPropTable fresh;
        if (!fresh.CreateBody()) return 0;
        const int result = Write(dictionary, table, pos, key, &fresh, written, depth);
        if (result) previous.Add(name, fresh);
        return result;
      }
      ptable* values = previous.CreateBody();
      if (!values || values->InsertDefault(values->Count(), table.GetDef(pos)) == CPropTable::npos) return 0;
      return Write(dictionary, table, pos, key, nullptr, written, depth);
    }
    if (nested) {
      // The previous nested table is brought up to date in place: its handle gets a body first.
      CPropTable* slot = const_cast<CPropTable*>(previous.GetValue<CPropTable>(u32(found)));
      if (!slot || !slot->CreateBody()) return 0;
      CPropTable state = *slot;
      return Write(dictionary, table, pos, key, &state, written, depth);
    }
    const void* value = table.GetValuePtr(pos);
    if (!value || !mTypes) return Write(dictionary, table, pos, key, nullptr, written, depth);
    bool changed = false;
    const dtl::TTypeIdInfo* id = type->GetTypeId();
    if (mTypes->MergeValue(id, value, previous.GetValuePtr(u32(found)), name, &previous, &changed))
      return changed ? Write(dictionary, table, pos, key, nullptr, written, depth) : 1;
    if (!table.IsModified(pos)) return 1;
    void* known = const_cast<void*>(previous.GetValuePtr(u32(found)));
    if (known && mTypes->AssignIfDifferent(id, known, value, &changed) && changed)
      previous.GetValuePtrW(u32(found));
    return Write(dictionary, table, pos, key, nullptr, written, depth);
  }
};

int TSaver::Save(CEditResRef& dictionary, CPropTable& table, CPropTable* previous, bool* written, int depth) const {
  bool ignored = false;
  if (!written) written = &ignored;
  if (depth > CPropTable::kMaxResDepth || dictionary.IsEmpty()) return 0;
  if (table.IsEmpty()) {
    *written = true;
    return 1;
  }
  // Entries the previous table gains while this one is saved are not saved again when both are one
  // body.
  const u32 count = table.Size();
  int result = 1;
  for (u32 i = 0; i < count && result; ++i) {
    const NS key = EntryKey(i, table.GetName(i));
    if (key.GetLength() == 0) return 0;
    result = previous ? Delta(dictionary, table, i, key, *previous, written, depth)
                      : Write(dictionary, table, i, key, nullptr, written, depth);
    table.GetValues()->Entries()[i].mFlags &= u16(~ptable::kFlagModified);
  }
  return result;
}

// ---- reading ----

// The property name of a key: the key without its position prefix.
NS PropertyName(const char* key, bool longTable) {
  if (longTable) {
    while (*key >= '0' && *key <= '9') ++key;
    return NS(key);
  }
  const NS whole(key);
  if (std::strlen(key) > 2 && whole != kIndexModified) return NS(key + 3);
  return whole;
}

struct TLoader {
  const qot::CUtilTypes* mTypes = qot::CUtilTypes::GetCurrent();
  // Cells the load may still visit; unbounded for resources the program made itself.
  mutable u64 mBudget = ~u64(0);
  // Characters copied into texts of their own, counted apart: a character costs a byte where a
  // cell costs dozens, and a text saved once and named by many cells is what the saver writes.
  mutable u64 mTextBudget = ~u64(0);

  static bool Take(u64& budget, u64 amount) {
    if (amount > budget) {
      budget = 0;
      return false;
    }
    budget -= amount;
    return true;
  }
  bool Spend(u64 cells) const { return Take(mBudget, cells); }
  bool SpendText(u64 characters) const { return Take(mTextBudget, characters); }

  // Walks a value the catalogue is about to read, paying for every cell it will visit, so that
  // values repeated through references are paid for each time they are read. copiesIds: the kind
  // reads ids into texts of its own (dtl::string), where other kinds keep the interned id.
  bool PayFor(const resLock& cell, int depth, bool copiesIds) const {
    if (!Spend(1)) return false;
    const u32 type = cell.GetType();
    // A text the catalogue copies costs its characters each time it is read: one text shared
    // through many references, or one id named by many cells, is copied as many times.
    if (type == res::TYPE_STRING) return SpendText(cell.GetSize());
    if (type == res::TYPE_ID && copiesIds) return SpendText(cell.AsId(NS()).GetLength());
    if (type != res::TYPE_ARRAY && type != res::TYPE_DICT) return true;
    if (depth > CPropTable::kMaxResDepth) return false;
    const u32 n = cell.GetSize();
    if (type == res::TYPE_DICT) {
      for (u32 i = 0; i < n; ++i)
        if (!PayFor(cell.DictVal(i), depth + 1, copiesIds) || !Spend(1)) return false;
      return true;
    }
    // A binary array holds its elements in its own bytes: counted, not walked.
    if (cell.AsTypedArray(resLock::TByteRange()).mBegin) return Spend(n);
    for (u32 k = 0; k < n; ++k)
      if (!PayFor(cell.GetItem(k), depth + 1, copiesIds)) return false;
    return true;
  }

  bool Load(CPropTable& table, const resLock& lock, int depth) const;

  // The text kinds, their arrays and nested arrays ("dtl_string", "v_dtl_string", ...).
  static bool CopiesIds(const NS& kind) {
    static constexpr char kText[] = "dtl_string";
    const u32 n = sizeof(kText) - 1;
    const char* text = kind.GetText();
    const u32 length = kind.GetLength();
    if (!text || length < n) return false;
    for (u32 i = 0; i < n; ++i) {
      const char c = text[length - n + i];
      if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != kText[i]) return false;
    }
    return true;
  }

  // The payload of a {"_T_": kind, ...} dictionary: a nested table, a vector of them or a value the
  // catalogue reads by its kind name.
  bool Typed(CPropTable& table, const NS& name, const resLock& value, int depth) const {
    if (value.GetSize() == 0) return false;
    if (value.DictKey(0).AsId(NS()) != kTypeKey) return false;
    const NS kind = value.DictVal(0).AsId(NS());
    const resLock payload = value.DictVal(1);
    if (kind == kVectorPropTables) {
      if (payload.GetType() != res::TYPE_ARRAY) return false;
      TTables tables;
      for (u32 k = 0; k < payload.GetSize(); ++k) {
        if (!Spend(1)) return false;
        const resLock inner = payload.GetItem(k).DictFind(NS(kValueKey));
        CPropTable element;
        if (!inner.IsValid() || !element.CreateBody() || !Load(element, inner, depth + 1)) return false;
        tables.push_back(element);
      }
      return table.Add(name, tables) != CPropTable::npos;
    }
    if (kind == kPropTable) {
      CPropTable nested;
      if (!payload.IsValid() || !nested.CreateBody() || !Load(nested, payload, depth + 1)) return false;
      return table.Add(name, nested) != CPropTable::npos;
    }
    if (!payload.IsValid()) return true;
    if (!PayFor(payload, depth + 1, CopiesIds(kind))) return false;
    const res::CResLock inner(payload);
    return mTypes && mTypes->LoadValue(kind, &inner, &table, name);
  }

  bool Array(CPropTable& table, const NS& name, const resLock& value) const {
    if (!Spend(value.GetSize())) return false;
    if (name == kIndexModified) {
      dtl::vector<unsigned int> indices;
      for (u32 k = 0; k < value.GetSize(); ++k) indices.push_back(value.GetItem(k).AsUInt(0));
      return table.Add(name, indices) != CPropTable::npos;
    }
    dtl::vector<unsigned char> bytes;
    const resLock::TByteRange range = value.AsTypedArray(resLock::TByteRange());
    const u64 available = range.mBegin && range.mEnd > range.mBegin ? u64(range.mEnd - range.mBegin) : 0;
    const u64 count = value.GetSize() < available ? value.GetSize() : available;
    if (count) bytes.insert(bytes.end(), range.mBegin, range.mBegin + count);
    return table.Add(name, bytes) != CPropTable::npos;
  }
};

bool TLoader::Load(CPropTable& table, const resLock& lock, int depth) const {
  if (depth > CPropTable::kMaxResDepth) return false;
  const u32 pairs = lock.GetSize();
  if (pairs == 0) return true;
  if (!Spend(pairs)) return false;
  const bool longTable = pairs > kThreeDigitPairs;
  for (u32 i = 0; i < pairs; ++i) {
    const resLock key = lock.DictKey(i);
    const resLock value = lock.DictVal(i);
    if (!key.IsValid() || !value.IsValid()) return false;
    const char* text = key.AsString(nullptr);
    if (!text) return false;
    const NS name = PropertyName(text, longTable);
    bool ok = false;
    switch (value.GetType()) {
      case res::TYPE_UINT:
        ok = table.Add(name, value.AsUInt(0)) != CPropTable::npos;
        break;
      case res::TYPE_INT:
        ok = table.Add(name, value.AsInt(0)) != CPropTable::npos;
        break;
      case res::TYPE_FLOAT:
        ok = table.Add(name, value.AsFloat(0.0f)) != CPropTable::npos;
        break;
      case res::TYPE_STRING:
      case res::TYPE_ID:
        ok = table.Add(name, value.AsId(NS())) != CPropTable::npos;
        break;
      case res::TYPE_ARRAY:
        ok = Array(table, name, value);
        break;
      case res::TYPE_DICT:
        ok = Typed(table, name, value, depth);
        break;
      default:
        break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int CPropTable::SaveToRes(res::CEditResRef& dictionary, CPropTable& table, CPropTable* previous, bool* written) {
  return TSaver().Save(dictionary, table, previous, written, 0);
}

int CPropTable::LoadFromRes(CPropTable& table, const resLock& lock) { return TLoader().Load(table, lock, 0) ? 1 : 0; }

int CPropTable::LoadFromResWithin(CPropTable& table, const resLock& lock, u32 sourceBytes) {
  TLoader loader;
  loader.mBudget = u64(sourceBytes) * kCellsPerSourceByte + 64;
  loader.mTextBudget = u64(sourceBytes) * kTextCharsPerSourceByte + 64;
  return loader.Load(table, lock, 0) ? 1 : 0;
}

int CPropTable::LoadFromResImage(CPropTable& table, const void* bytes, u32 length) {
  // Shorter than a resource header.
  if (!bytes || length < 20) return 0;
  res::CRes image;
  qot::CMemInputStream stream(bytes, length);
  if (!res::LoadResStream(&stream, image)) return 0;
  CPropTable loaded;
  int result = 0;
  {
    const resLock root(&image);
    // Measured on the resource as loaded: a compressed image is much smaller than what it holds. Its
    // ids' texts are interned outside the resource but were written in the image, once each: they
    // count too, so texts written out load while one text read through many cells does not.
    u64 measured = image.GetApproxSize();
    if (const res::CResContext* context = image.GetContext())
      for (u32 i = 0; i < context->mIds.size(); ++i) measured += context->mIds[i].GetLength();
    result = LoadFromResWithin(loaded, root, measured > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(measured));
  }
  if (result) Merge(table, loaded);
  return result;
}

}  // namespace qoz

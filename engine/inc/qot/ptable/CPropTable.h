#pragma once
// qoz::CPropTable: an ordered bag of named, typed values. The handle is one pointer to a shared,
// counted body; copying a handle shares the body and every change is seen by all handles to it
// (there is no copy on write). Clone makes an independent copy.
//
// The same name may occur several times; positions (0-based) identify entries. Writes through the
// table mark the entry modified, reads do not.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/set.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/ptable.h"

namespace qoz {

class resLock;
namespace res {
class CEditResRef;
}

class CPropTable {
 public:
  using TValues = ptable;
  static constexpr u32 npos = ptable::npos;

  struct TWeakLink;
  struct TBody : public dtl::CRefCount {
    TBody() = default;
    TBody(const TBody&) = delete;
    TBody& operator=(const TBody&) = delete;
    // Tells the weak handles that the body is gone.
    ~TBody() override;

    ptable mValues;
    TWeakLink* mWeakLink = nullptr;  // counted; made for the first weak handle
    // Raised by writers of values after each write pass (the animation module's players and mixers), so
    // readers can tell that values moved; the layout counter of mValues tells entries were inserted or erased.
    u32 mValueCounter = 0;
    // Interned texts that text-pointer values of this table point into (C strings read from
    // resources): held here, they live as long as the table, whatever else lets them go.
    dtl::set<qot::HashStringNS> mTexts;
  };
  // Shared by a body and its weak handles; the body clears mBody when it is destroyed.
  struct TWeakLink : public dtl::CRefCount {
    TBody* mBody = nullptr;
  };

  CPropTable() = default;
  explicit CPropTable(TBody* body) : mBody(body) {
    if (mBody) mBody->AddRef();
  }
  CPropTable(const CPropTable& other) : CPropTable(other.mBody) {}
  CPropTable(CPropTable&& other) noexcept : mBody(other.mBody) { other.mBody = nullptr; }
  ~CPropTable() { Release(); }
  CPropTable& operator=(const CPropTable& other);
  CPropTable& operator=(CPropTable&& other) noexcept;

  TBody* GetBody() const { return mBody; }
  bool HasBody() const { return mBody != nullptr; }
  // Null for a table without a body.
  ptable* GetValues() const { return mBody ? &mBody->mValues : nullptr; }
  // Gives the table a body when it has none and returns its storage; null only when out of memory.
  ptable* CreateBody();
  // Same body (or both empty handles).
  bool SharesBodyWith(const CPropTable& other) const { return mBody == other.mBody; }

  u32 Size() const { return mBody ? mBody->mValues.Count() : 0; }
  bool IsEmpty() const { return Size() == 0; }

  // Positions: -1 when absent or when the table has no body. Find matches the name and the value type
  // of the descriptor (either of its two descriptors).
  int Find(const qot::HashStringNS& name, const CPropType* type) const;
  int FindNext(const qot::HashStringNS& name, const CPropType* type, int pos) const;
  int FindByName(const qot::HashStringNS& name) const;
  int FindByPropIndex(u16 def) const;
  template <class T>
  int Find(const qot::HashStringNS& name) const {
    return Find(name, CPropTypeBuilder<T>::Value());
  }

  // Entry facts; pos must be below Size().
  const qot::HashStringNS& GetName(u32 pos) const { return mBody->mValues.GetName(pos); }
  const CPropType* GetType(u32 pos) const { return mBody->mValues.GetType(pos); }
  u16 GetDef(u32 pos) const { return mBody->mValues.GetDef(pos); }
  bool IsModified(u32 pos) const { return mBody->mValues.IsModified(pos); }
  template <class T>
  bool IsType(u32 pos) const {
    return pos < Size() && CPropTypeBuilder<T>::Is(GetType(pos));
  }

  // Read access (no mark): the value at pos, null when pos is out of range or holds a null
  // by-reference pointer.
  const void* GetValuePtr(u32 pos) const { return pos < Size() ? mBody->mValues.Read(pos) : nullptr; }
  // Write access: marks the entry modified.
  void* GetValuePtrW(u32 pos) { return pos < Size() ? mBody->mValues.Write(pos) : nullptr; }
  // Typed access: null as well when the entry does not hold a T.
  template <class T>
  const T* GetValue(u32 pos) const {
    return IsType<T>(pos) ? static_cast<const T*>(mBody->mValues.Read(pos)) : nullptr;
  }
  template <class T>
  T* GetValueW(u32 pos) {
    return IsType<T>(pos) ? static_cast<T*>(mBody->mValues.Write(pos)) : nullptr;
  }
  // The first value of this name and type, null when absent.
  template <class T>
  const T* FindValue(const qot::HashStringNS& name) const {
    const int pos = Find<T>(name);
    return pos < 0 ? nullptr : GetValue<T>(static_cast<u32>(pos));
  }
  template <class T>
  bool GetValue(const qot::HashStringNS& name, T& out) const {
    const T* value = FindValue<T>(name);
    if (!value) return false;
    out = *value;
    return true;
  }

  // Appends a copy of the value; never looks for an existing entry. Answers the position, npos when
  // no definition or memory could be had.
  template <class T>
  u32 Add(const qot::HashStringNS& name, const T& value) {
    return InsertTyped(npos, name, CPropTypeBuilder<T>::Value(), &value);
  }
  u32 Add(const qot::HashStringNS& name, const char* value) { return Add<const char*>(name, value); }
  // Inserts before the entry at pos (pos <= Size()).
  template <class T>
  u32 Insert(u32 pos, const qot::HashStringNS& name, const T& value) {
    return InsertTyped(pos, name, CPropTypeBuilder<T>::Value(), &value);
  }
  // Appends an entry that refers to a T living elsewhere (the table does not own it).
  template <class T>
  u32 AddByRef(const qot::HashStringNS& name, T* value) {
    return InsertTyped(npos, name, CPropTypeBuilder<T>::Ref(), &value);
  }
  // The first entry of this name and type; assigned (and marked) when overwrite is set. Appended when
  // absent.
  template <class T>
  u32 AddUnique(const qot::HashStringNS& name, const T& value, bool overwrite);
  u32 AddUnique(const qot::HashStringNS& name, const char* value, bool overwrite) {
    return AddUnique<const char*>(name, value, overwrite);
  }
  // Assigns the first entry of this name and type; false when there is none.
  template <class T>
  bool FindAndSetValue(const qot::HashStringNS& name, const T& value);
  // Untyped insertion through a descriptor; source is a value as that descriptor's slot holds it.
  u32 InsertTyped(u32 pos, const qot::HashStringNS& name, const CPropType* type, const void* source);

  // Destroys the values of [first, end) (clamped to the entries) and removes them.
  void Erase(u32 first, u32 end);
  void Clear() { Erase(0, Size()); }

  // Deep copy: no body of the copy, nested tables and vectors of tables included, is shared with
  // this one.
  CPropTable Clone() const;
  // Keeps the interned text alive as long as this table's body (see TBody::mTexts); nothing
  // without a body.
  void HoldText(const qot::HashStringNS& text);
  static CPropTable CloneBody(const TBody* body);
  // Copies the other's entries and values over this table's; nothing when the other has no body.
  void CopyValuesFrom(const CPropTable& other);
  void ClearModified();
  u32 GetValuesCrc() const { return mBody ? mBody->mValues.GetValuesCrc() : 0; }
  // Fills the table from the bytes of a property-table network data block (20-byte header, then the
  // resource); built with the resource module. False when the block is short or cannot be read.
  static bool LoadFromNetBlock(CPropTable& out, const u8* bytes, s32 n);

  // ---- tables in resources ----
  // Defined by the resource module, which knows editable and loaded resources; nothing in the
  // runtime calls them. Entry i is written under the id "%0*d%s" (3, i, name), so the dictionary
  // keeps table order; values the type catalogue cannot tell apart by their cell travel as
  // {"_T_": type name, "v": value} (nested tables "proptable", vectors of them "vector_proptables").
  //
  // Writes the table into the editable dictionary; 1 on success, 0 when a nested save failed or the
  // previous table holds the property twice (what was written stays). With a previous table (the
  // receiver's known state) only what differs is written and the previous table is brought up to
  // date. Clears the marks of the entries it examines; sets *written (when given) when anything
  // counts as written, and for an empty table.
  static int SaveToRes(res::CEditResRef& dictionary, CPropTable& table, CPropTable* previous, bool* written);
  // Appends one property per pair of the locked dictionary, in order; 1 on success, 0 at the first
  // pair it cannot read (the properties added before it stay). A lock of size 0 adds nothing and
  // succeeds. Key prefixes are dropped: three characters, or every leading digit when the dictionary
  // holds more than 1000 pairs; the key "IndexModified" is kept whole.
  static int LoadFromRes(CPropTable& table, const resLock& lock);
  // The same for a resource of outside data that takes sourceBytes bytes once loaded (unpacked).
  // References let a small image stand for a huge tree (each level naming the one below twice), so
  // the cells such a load visits, the catalogue's values included, are bounded by kCellsPerSourceByte
  // per byte of the resource (a legitimate one holds fewer cells than bytes); beyond that the load
  // fails.
  static int LoadFromResWithin(CPropTable& table, const resLock& lock, u32 sourceBytes);
  static constexpr u32 kCellsPerSourceByte = 4;
  // Characters the load copies into texts of their own (string cells, ids read by a text kind),
  // each time a cell or reference leads to them, per byte of the resource.
  static constexpr u32 kTextCharsPerSourceByte = 64;
  // Reads a binary resource image and merges the table it holds into table; 0 when the image cannot
  // be read (a block shorter than 20 bytes is not read), else the result of the table load.
  static int LoadFromResImage(CPropTable& table, const void* bytes, u32 length);

  // ---- merging and dumps ----
  // Merges source into destination: nested tables and bound properties' tables in place, every
  // other value through MergeValue. True when anything in the destination changed.
  static bool Merge(CPropTable& destination, const CPropTable& source);
  // Copies the source's value at sourcePos over the destination's at destinationPos (appending a
  // default entry of the same definition when it is -1) through the type catalogue; a change marks
  // the destination entry and is answered true. A type the catalogue lacks is left as it is.
  static bool MergeValue(const CPropTable& source, CPropTable& destination, u32 sourcePos, int destinationPos);
  // Formats every value of the table, nested tables indented one level per depth, and hands each line
  // to the dump sink; without a sink the text goes nowhere. Changes nothing.
  static void Dump(const CPropTable& table, int depth);
  using TDumpSink = void (*)(const char* line);
  // Null sends the dumps nowhere. Answers the sink installed before.
  static TDumpSink SetDumpSink(TDumpSink sink);

  // Nesting deeper than this (a table that holds itself, a hostile resource) fails a save or a load
  // and is left alone by merges and dumps.
  static constexpr int kMaxResDepth = 128;

 private:
  void Release();

  TBody* mBody = nullptr;
};

// A handle that does not keep the body alive: Lock gives a counted handle while some other handle
// keeps the body, an empty one once it is destroyed. Back references (a child's link to its parent's
// table) use it, since a counted one would make a cycle and a plain pointer could outlive the body.
class CPropTableWeak {
 public:
  CPropTableWeak() = default;
  // Empty when the table has no body or no link could be allocated.
  explicit CPropTableWeak(const CPropTable& table);
  CPropTableWeak(const CPropTableWeak& other) : mLink(other.mLink) {
    if (mLink) mLink->AddRef();
  }
  CPropTableWeak& operator=(const CPropTableWeak& other);
  ~CPropTableWeak();

  CPropTable Lock() const;
  bool IsAlive() const { return mLink && mLink->mBody; }
  // The body it was made for while that lives; null afterwards.
  const CPropTable::TBody* GetBody() const { return mLink ? mLink->mBody : nullptr; }

  bool operator==(const CPropTableWeak& o) const { return mLink == o.mLink; }
  bool operator!=(const CPropTableWeak& o) const { return mLink != o.mLink; }

 private:
  CPropTable::TWeakLink* mLink = nullptr;
};

// How add_unique overwrites a stored value with a copy of another. Vectors and strings keep their
// storage (clearing keeps the capacity), so a table refreshed with values of a similar size does not
// reallocate; the stored value passed back to itself is left alone.
template <class T>
struct TPropReplace {
  static void Assign(T& stored, const T& value) { stored = value; }
};

template <class T>
struct TPropReplace<dtl::vector<T>> {
  static void Assign(dtl::vector<T>& stored, const dtl::vector<T>& value) {
    if (&stored == &value) return;
    // One of the stored elements (an inner vector) would be destroyed by the clear before it is read.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&value);
    if (at >= reinterpret_cast<uintptr_t>(stored.begin()) && at < reinterpret_cast<uintptr_t>(stored.end())) {
      const dtl::vector<T> copy(value);
      Assign(stored, copy);
      return;
    }
    stored.clear();
    if (!value.empty()) stored.insert(stored.end(), value.begin(), value.end());
  }
};

template <>
struct TPropReplace<dtl::basic_string<char>> {
  static void Assign(dtl::basic_string<char>& stored, const dtl::basic_string<char>& value) {
    if (&stored == &value) return;
    stored.clear();
    stored.append(value.data(), value.size());
  }
};

// Looks for the first entry of this name and a descriptor of T; assigns when overwrite is set and
// answers its position either way; appends the value when absent. Without a property holder no
// definition can be had: the report is raised and the answer is npos.
template <class T>
u32 add_unique(ptable& values, const qot::HashStringNS& name, const T& value, bool overwrite) {
  const CPropType* type = CPropTypeBuilder<T>::Value();
  for (u32 i = 0; i < values.Count(); ++i) {
    if (values.GetName(i) != name || !type->SameValueType(values.GetType(i))) continue;
    if (overwrite) {
      if (T* slot = static_cast<T*>(values.Write(i))) TPropReplace<T>::Assign(*slot, value);
    }
    return i;
  }
  const CPropDef def(name, type);
  if (!def.IsValid()) return ptable::npos;
  return values.Insert(values.Count(), def.GetIndex(), &value);
}

template <class T>
u32 CPropTable::AddUnique(const qot::HashStringNS& name, const T& value, bool overwrite) {
  ptable* values = CreateBody();
  if (!values) return npos;
  return add_unique<T>(*values, name, value, overwrite);
}

template <class T>
bool CPropTable::FindAndSetValue(const qot::HashStringNS& name, const T& value) {
  const int pos = Find<T>(name);
  if (pos < 0) return false;
  T* slot = static_cast<T*>(mBody->mValues.Write(static_cast<u32>(pos)));
  if (!slot) return false;  // a by-reference entry that points nowhere
  *slot = value;
  return true;
}

}  // namespace qoz

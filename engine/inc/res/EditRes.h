#pragma once
// qoz::res::EditRes: a resource that is built or changed at run time. Cells are records (TEditCell)
// listed in one table, linked by lists of cell indices; cell 0 is the root. Cells and child lists
// come from the resource's own storage (TEditChildBlocks). Strings and
// numeric arrays go to two shared buffers that only grow, binary arrays to byte vectors of their
// own, and the ids, file ids and function handles to the resource's own context.
//
// Cells are never removed before the whole resource is cleared: cells that leave the tree stay in
// the table without a parent. A cell can be attached as a child only while it has no parent.
// Every read and write by cell index first follows references to their final target.
#include "qot/strings/HashString.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"
#include "res/BinArray.h"
#include "res/CEditResRef.h"
#include "res/CResContext.h"
#include "res/FnHnd.h"
#include "res/StrData.h"
#include "res/TEditCell.h"
#include "res/resFileId.h"

namespace qoz {
class resLock;
}

namespace qoz::res {

class CRes;
class CResLock;
class CEditKeyIndex;

class EditRes {
 public:
  using TId = qot::HashStringNS;
  using TBytes = dtl::vector<u8>;

  static constexpr u32 kChildChunkBytes = 65536;
  // References to references are followed at most this many times; a longer chain is a cycle.
  static constexpr u32 kMaxRefChain = 64;

  // An empty dictionary as the root.
  EditRes();
  // An editable copy of a loaded subtree whose root is a dictionary, an array of cells or a binary
  // array; without cells (not even a root) for any other root or when the copy fails.
  // A copy of an editable subtree (references rebuilt as CopyTree does), whose top cell is the
  // root; without cells for an empty reference or when the copy fails.
  explicit EditRes(const CEditResRef& ref);
  explicit EditRes(const resLock& lock);
  explicit EditRes(const CResLock& lock);
  explicit EditRes(CRes& res);
  ~EditRes();
  EditRes(const EditRes&) = delete;
  EditRes& operator=(const EditRes&) = delete;

  // Returns every cell and empties the context and the buffers; afterwards there is no cell, not
  // even a root. With freeStorage the tables' storage is freed too, otherwise kept for reuse.
  void Clear(int freeStorage);
  // Flattens the whole tree from its root into the resource (see CEditResRef::ToRes); false for a
  // tree without cells.
  static bool ToRes(EditRes& edit, CRes& target);

  // Cell 0, created as an empty dictionary when there are no cells.
  CEditResRef GetRoot();
  CEditResRef Root() { return GetRoot(); }
  // Cell 0, or the empty reference when there are no cells.
  CEditResRef FindRoot();
  // True for 0 and for a cell without a parent.
  bool IsFree(u32 index) const;

  u32 GetCellCount() const { return mCells.size(); }
  TEditCell* GetCell(u32 index) const { return index < mCells.size() ? mCells[index] : nullptr; }
  CResContext& GetContext() { return mContext; }
  const CResContext& GetContext() const { return mContext; }
  s32 GetReferenceCount() const { return mReferences; }

  // New parentless cells; an empty reference when the cell could not be made.
  CEditResRef NewCell(u32 type);
  template <class T>
  CEditResRef Create(const T& value);
  template <class T>
  CEditResRef CreateArray(const T* data, u32 n);
  // A reference cell designating what the path (a free array of cells holding the steps) leads
  // to from the base cell: an unsigned step selects an item, any other step the value of the pair
  // whose key equals it.
  CEditResRef CreateRef(u32 base, u32 pathArray);

  // Attach a free cell: appended to an array of cells or a function; a key and a value added as a
  // pair of a dictionary (an existing key cell gets the new value). False when a cell is already
  // attached or the container is not of the right kind.
  bool AddChild(u32 container, u32 child);
  bool AddPair(u32 dict, u32 key, u32 value);
  // Detaches every child of the cell (they stay in the table as free cells). False when a child
  // was already without a parent.
  bool DetachChildren(u32 index);

  // Reading, after following references. Unchecked forms read without a type test.
  template <class T>
  T Val(u32 index) const;
  template <class T>
  T Val(u32 index, const T& def) const;
  template <class T>
  T* Ptr(u32 index);

  // Writing, after following references: the type is set first (see SetType), then the value.
  template <class T>
  bool SetVal(u32 index, const T& value);
  template <class T>
  bool SetPtr(u32 index, const T* data, u32 n, u32 type);
  // Follows references; a cell of another type loses its children (detached) and its value.
  bool SetType(u32 index, u32 type);

  // The index a reference cell designates through its path (recursive: to a final target that is
  // no reference); any other index as it is. A path that leads nowhere gives 0; a chain of
  // references that loops gives the starting index.
  u32 ResolveIndex(u32 index, bool recursive) const;
  u32 ResolveRef(u32 refIndex, bool recursive) const;

  // ---- subtree copies (EditResCopy.cpp) ----
  // A copy of the source subtree as new parentless cells of this resource. A reference inside
  // the copy whose target is reached from sourceTop through dictionaries and arrays becomes a
  // reference with that path based on the copy's top container (destTop when given); any other
  // reference is replaced by a copy of its target. Editable sources skip what cannot be added
  // (a dictionary stops at the first such pair); loaded sources give the empty reference for the
  // whole container. Empty for a cell type without a copy, when the copy nests deeper than
  // CEditResRef::kMaxDepth, when references lead back into a tree being copied (a copy without
  // end), and when the copy would need more than 16,777,216 cells or 1 GiB of data (references
  // that fan out into each other); a measuring pass tells before any cell is made.
  CEditResRef CopyTree(const CEditResRef& source, const CEditResRef& sourceTop, const CEditResRef& destTop);
  CEditResRef CopyTree(const CResLock& source, const CResLock& sourceTop, const CEditResRef& destTop);
  CEditResRef CopyTree(const resLock& source, const resLock& sourceTop, const CEditResRef& destTop);
  // A new array of cells in this resource holding the steps from top to target (both in one
  // tree, this one or another): an unsigned cell per array element or pair of a dictionary with
  // an unsigned key, a copy of the key otherwise. Empty when the target is not reached.
  CEditResRef FindPath(const CEditResRef& top, const CEditResRef& target);
  CEditResRef FindPath(const CResLock& target, const CResLock& top);

  // Called by every edit that could remove a dictionary's key or change one: lookups by key then
  // stop trusting what they learned of the tree.
  void NoteKeyEdit();

  // Byte vector of a binary array cell (not resolved); null when there is none.
  TBytes* GetBinBytes(u32 index) const;
  const char* GetChars() const { return mChars.data(); }
  u32 GetCharCount() const { return mChars.size(); }
  const u32* GetNumbers() const { return mNumbers.data(); }
  u32 GetNumberCount() const { return mNumbers.size(); }

 private:
  friend class CEditResRef;
  friend class CEditKeyIndex;
  friend class CEditResBulk;

  // The key index of large dictionaries, made on first use; null when it cannot be made.
  CEditKeyIndex* KeyIndex();

  void InitPools();
  // Appends a parentless cell; -1 when it could not be made.
  s32 AddCell(u32 type, u32 count, u32 width, u32 value);
  CEditResRef RefTo(s32 index);
  // Appends characters and a NUL (zeros for null text); the offset, or -1.
  s32 AppendChars(const char* text, u32 length);
  // Appends n words (zeros for null data); the offset, or -1.
  s32 AppendNumbers(const void* data, u32 n);
  // A new byte vector of width x count bytes (zeros for null data); its index, or -1.
  s32 AppendBytes(const void* data, u32 bytes);
  bool SetNumericArray(u32 index, const void* data, u32 n, u32 type);
  bool StepMatches(u32 key, u32 step) const;
  u32 ResolveOnce(u32 refIndex) const;
  void ReleaseCells();
  // The destination cell takes the fields and children of a copy's top cell (see SetVal).
  bool TakeOver(u32 dest, u32 top, u32 firstNew);

  dtl::vector<TEditCell*> mCells;
  dtl::vector<TBytes*> mBinArrays;
  dtl::vector<char> mChars;
  dtl::vector<u32> mNumbers;
  CResContext mContext;
  s32 mReferences = 0;
  dtl::rawPool mChildPool;
  CEditKeyIndex* mKeyIndex = nullptr;
  TEditChildBlocks mChildBlocks{mChildPool};
};

template <> CEditResRef EditRes::Create<u32>(const u32&);
template <> CEditResRef EditRes::Create<s32>(const s32&);
template <> CEditResRef EditRes::Create<float>(const float&);
template <> CEditResRef EditRes::Create<TypedArray<u32>>(const TypedArray<u32>&);
template <> CEditResRef EditRes::Create<TypedArray<s32>>(const TypedArray<s32>&);
template <> CEditResRef EditRes::Create<TypedArray<float>>(const TypedArray<float>&);
template <> CEditResRef EditRes::Create<BinArray>(const BinArray&);
template <> CEditResRef EditRes::Create<StrData>(const StrData&);
template <> CEditResRef EditRes::Create<qot::HashStringNS>(const qot::HashStringNS&);
template <> CEditResRef EditRes::Create<resFileId>(const resFileId&);
template <> CEditResRef EditRes::Create<FnHnd>(const FnHnd&);
template <> CEditResRef EditRes::CreateArray<u32>(const u32*, u32);
template <> CEditResRef EditRes::CreateArray<s32>(const s32*, u32);
template <> CEditResRef EditRes::CreateArray<float>(const float*, u32);

template <> u32 EditRes::Val<u32>(u32) const;
template <> s32 EditRes::Val<s32>(u32) const;
template <> float EditRes::Val<float>(u32) const;
template <> StrData EditRes::Val<StrData>(u32) const;
template <> qot::HashStringNS EditRes::Val<qot::HashStringNS>(u32) const;
template <> resFileId EditRes::Val<resFileId>(u32) const;
template <> BinArray EditRes::Val<BinArray>(u32) const;
template <> FnHnd EditRes::Val<FnHnd>(u32) const;
template <> u32 EditRes::Val<u32>(u32, const u32&) const;
template <> s32 EditRes::Val<s32>(u32, const s32&) const;
template <> float EditRes::Val<float>(u32, const float&) const;
template <> StrData EditRes::Val<StrData>(u32, const StrData&) const;
template <> qot::HashStringNS EditRes::Val<qot::HashStringNS>(u32, const qot::HashStringNS&) const;
template <> resFileId EditRes::Val<resFileId>(u32, const resFileId&) const;
template <> BinArray EditRes::Val<BinArray>(u32, const BinArray&) const;
template <> u32* EditRes::Ptr<u32>(u32);
template <> s32* EditRes::Ptr<s32>(u32);
template <> float* EditRes::Ptr<float>(u32);

template <> bool EditRes::SetVal<u32>(u32, const u32&);
template <> bool EditRes::SetVal<s32>(u32, const s32&);
template <> bool EditRes::SetVal<float>(u32, const float&);
template <> bool EditRes::SetVal<qot::HashStringNS>(u32, const qot::HashStringNS&);
template <> bool EditRes::SetVal<resFileId>(u32, const resFileId&);
template <> bool EditRes::SetVal<FnHnd>(u32, const FnHnd&);
template <> bool EditRes::SetVal<StrData>(u32, const StrData&);
template <> bool EditRes::SetVal<BinArray>(u32, const BinArray&);
// The cell becomes a copy of the subtree (CopyTree); a null source leaves it null.
template <> bool EditRes::SetVal<CEditResRef>(u32, const CEditResRef&);
template <> bool EditRes::SetVal<CResLock>(u32, const CResLock&);
template <> bool EditRes::SetVal<resLock>(u32, const resLock&);
template <> bool EditRes::SetPtr<u32>(u32, const u32*, u32, u32);
template <> bool EditRes::SetPtr<s32>(u32, const s32*, u32, u32);
template <> bool EditRes::SetPtr<float>(u32, const float*, u32, u32);

}  // namespace qoz::res

// Subtree copies into an editable resource, from another editable tree or from a loaded
// resource, with their internal references rebuilt as paths from the copy's top cell.
#include <cstring>

#include "qot/dtl/vector.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::res {
namespace {

using TId = qot::HashStringNS;

constexpr u32 kNone = 0xFFFFFFFFu;

// References that lead out of what is copied take a copy of their target, so a copy may be far
// larger than its source, and references that fan out into each other make it grow
// exponentially. Before anything is made, a measuring pass counts what the copy will need; beyond
// these it is refused. The cell bound is the reach of a loaded container's offset: a larger tree
// could not be flattened anyway.
constexpr u64 kMaxCopyCells = u64(CResData::kOffsetMask) + 1;
constexpr u64 kMaxCopyBytes = 1ull << 30;

// What a copy will make. A whole source is never too large to copy: its own cells come on top
// of the bound.
struct TNeed {
  u64 cells = 0;
  u64 bytes = 0;
  u64 maxCells = kMaxCopyCells;
  bool Add(const TNeed& o) {
    cells += o.cells;
    bytes += o.bytes;
    return cells <= maxCells && bytes <= kMaxCopyBytes;
  }
};
constexpr u64 kUnmeasured = ~u64(0);

// The references a measure is expanding (a target copied in place of its reference), and what
// each target's copy was measured to need. Both are only made once a reference leads out, so a
// copy without such references costs no table of the source's size.
class CExpansions {
 public:
  explicit CExpansions(u32 cellCount) : mCellCount(cellCount) {}

  const TNeed* Known(u32 cell) const {
    return cell < mKnown.size() && mKnown[cell].cells != kUnmeasured ? &mKnown[cell] : nullptr;
  }
  void Remember(u32 cell, const TNeed& need) {
    if (mKnown.empty() && !mKnown.resize(mCellCount, TNeed{kUnmeasured, 0, 0})) return;
    if (cell < mKnown.size()) mKnown[cell] = need;
  }
  // False when the state is being expanded already: the copy would repeat itself without end.
  // The stack is as deep as the walk at most, which is bounded.
  bool Enter(u64 state) {
    for (const u64 open : mOpen)
      if (open == state) return false;
    return mOpen.push_back(state) != nullptr;
  }
  void Leave() { mOpen.pop_back(); }

 private:
  u32 mCellCount;
  dtl::vector<TNeed> mKnown;
  dtl::vector<u64> mOpen;
};

bool IsUIntScalar(const TEditCell* c) { return c->mType == TYPE_UINT && c->mWidth == 0; }

// A reference cell that designates what the path array leads to from the base cell.
CEditResRef MakeRef(EditRes& dst, u32 base, const CEditResRef& path) {
  CEditResRef ref = dst.NewCell(TYPE_REF);
  if (ref.IsEmpty()) return ref;
  ref.GetCell()->mValue = base;
  return ref.AddCell(path) ? ref : CEditResRef();
}

// One recorded path step: an item index, or a key cell to copy.
struct TStep {
  u32 index;
  u32 key;  // kNone for an index step
};

// Copies cells of an editable tree (possibly the destination itself) into the destination.
class CEditCopier {
 public:
  CEditCopier(EditRes& dst, EditRes& src) : mDst(dst), mSrc(src) {}

  CEditResRef Run(const CEditResRef& source, const CEditResRef& sourceTop, const CEditResRef& destTop) {
    mSrcTop = sourceTop;
    mDstTop = destTop;
    TNeed need;
    need.maxCells += mSrc.GetCellCount();
    CExpansions expansions(mSrc.GetCellCount());
    if (!Measure(source.index, !mDstTop.IsEmpty(), 0, expansions, need)) return CEditResRef();
    // The copy takes the decisions the measure took; this only guards against a surprise.
    mLimit = u64(mDst.GetCellCount()) + need.cells;
    CEditResRef copy = Copy(source.index, 0);
    return mFailed ? CEditResRef() : copy;
  }

  // Steps from top to target, both cells of the source tree; false when the target cannot be
  // reached through dictionaries and arrays of cells.
  bool Climb(u32 top, u32 target, dtl::vector<TStep>& steps) const {
    steps.clear();
    u32 current = target;
    for (u32 level = 0; level <= CEditResRef::kMaxDepth; ++level) {
      if (current == top) return true;
      if (current == 0) return false;
      const TEditCell* cell = mSrc.GetCell(current);
      if (!cell || cell->mParent < 0) return false;
      const u32 parentIndex = u32(cell->mParent);
      const TEditCell* parent = mSrc.GetCell(parentIndex);
      if (!parent) return false;
      TStep step{kNone, kNone};
      if (parent->mType == TYPE_DICT) {
        for (u32 i = 0; i < parent->mCount; ++i) {
          if (parent->Item(i) != s32(current)) continue;
          const TEditCell* key = mSrc.GetCell(parent->DictKey(i));
          // An unsigned step selects by position, so an unsigned key is reached by its pair's.
          if (key && IsUIntScalar(key)) step.index = i;
          else step.key = parent->DictKey(i);
          break;
        }
      } else if (parent->mType == TYPE_ARRAY && parent->mWidth == 0) {
        for (u32 i = 0; i < parent->mCount; ++i) {
          if (parent->Item(i) == s32(current)) {
            step.index = i;
            break;
          }
        }
      }
      if (step.index == kNone && step.key == kNone) return false;
      if (!steps.push_back(step)) return false;
      current = parentIndex;
    }
    return false;
  }

  // A new array of cells in the destination holding the steps, outermost first.
  CEditResRef MakePath(const dtl::vector<TStep>& steps) {
    CEditResRef path = mDst.NewCell(TYPE_ARRAY);
    if (path.IsEmpty()) return CEditResRef();
    for (u32 i = steps.size(); i-- > 0;) {
      const TStep& s = steps[i];
      CEditResRef step = s.key == kNone ? mDst.Create<u32>(s.index) : Leaf(s.key);
      if (step.IsEmpty() || !path.AddCell(step)) return CEditResRef();
    }
    return path;
  }

 private:
  // Data bytes a leaf copy appends.
  u64 LeafBytes(u32 index) const {
    const TEditCell* c = mSrc.GetCell(index);
    if (c->mType == TYPE_STRING) return u64(c->mCount) + 1;
    if (c->mType <= TYPE_FLOAT) return u64(c->mCount) * 4;
    if (c->mType == TYPE_ARRAY && c->mWidth != 0) return u64(c->mCount) * c->mWidth;
    return 0;
  }

  // What copying the cell will make, taking Copy's decisions; false for a loop (a reference
  // whose target is being copied in place already, in the same state, so the copy would never
  // end) and for a copy beyond the bounds. dstTop tells whether a container has been made above
  // the cell: references become paths only below one.
  bool Measure(u32 index, bool dstTop, u32 depth, CExpansions& expansions, TNeed& need) {
    if (depth > CEditResRef::kMaxDepth) return false;
    const TEditCell* c = mSrc.GetCell(index);
    if (!c || (c->mType == TYPE_REF && c->mChildCount == 0)) return need.Add(TNeed{1, 0, 0});
    if (c->IsContainer()) {
      bool ok = need.Add(TNeed{1, 0, 0});
      const u32 n = c->mType == TYPE_DICT ? c->mCount * 2 : c->mCount;
      for (u32 i = 0; ok && i < n && i < c->mChildCount; ++i)
        ok = Measure(c->mChildren[i], true, depth + 1, expansions, need);
      return ok;
    }
    if (c->mType != TYPE_REF) return need.Add(TNeed{1, LeafBytes(index), 0});
    const u32 target = mSrc.ResolveIndex(index, false);
    if (dstTop && !mSrcTop.IsEmpty() && mSrcTop.res == &mSrc && Climb(mSrcTop.index, target, mSteps))
      return need.Add(TNeed{2 + u64(mSteps.size()), 0, 0});
    // The target's copy depends on the target and on dstTop alone (the source top is fixed).
    if (const TNeed* known = dstTop ? expansions.Known(target) : nullptr) return need.Add(*known);
    if (!expansions.Enter(u64(target) << 1 | u64(dstTop))) return false;
    TNeed own;
    own.maxCells = need.maxCells;
    const bool ok = Measure(target, dstTop, depth + 1, expansions, own);
    expansions.Leave();
    if (ok && dstTop) expansions.Remember(target, own);
    return ok && need.Add(own);
  }

  // Scalars, numeric and binary arrays, strings, ids and file ids; empty for other cells.
  CEditResRef Leaf(u32 index) {
    const TEditCell* c = mSrc.GetCell(index);
    if (!c) return CEditResRef();
    switch (c->mType) {
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT:
        if (c->mWidth == 0) {
          if (c->mType == TYPE_UINT) return mDst.Create<u32>(c->mValue);
          if (c->mType == TYPE_INT) return mDst.Create<s32>(s32(c->mValue));
          float f;
          std::memcpy(&f, &c->mValue, 4);
          return mDst.Create<float>(f);
        }
        if (u64(c->mValue) + c->mCount > mSrc.GetNumberCount()) return CEditResRef();
        if (c->mType == TYPE_UINT) return mDst.CreateArray<u32>(mSrc.GetNumbers() + c->mValue, c->mCount);
        if (c->mType == TYPE_INT)
          return mDst.CreateArray<s32>(reinterpret_cast<const s32*>(mSrc.GetNumbers() + c->mValue), c->mCount);
        return mDst.CreateArray<float>(reinterpret_cast<const float*>(mSrc.GetNumbers() + c->mValue), c->mCount);
      case TYPE_STRING:
        if (u64(c->mValue) + c->mCount >= mSrc.GetCharCount()) return CEditResRef();
        return mDst.Create<StrData>(StrData(mSrc.GetChars() + c->mValue, c->mCount));
      case TYPE_ID:
        return mDst.Create<TId>(mSrc.GetContext().GetId(c->mValue));
      case TYPE_FILEID:
        return mDst.Create<resFileId>(mSrc.GetContext().GetFileId(c->mValue));
      case TYPE_ARRAY:
        if (c->mWidth != 0) {
          const EditRes::TBytes* bytes = mSrc.GetBinBytes(index);
          if (!bytes || bytes->size() < u64(c->mWidth) * c->mCount) return CEditResRef();
          return mDst.Create<BinArray>(BinArray(bytes->data(), c->mWidth, c->mCount));
        }
        return CEditResRef();
      default:
        return CEditResRef();
    }
  }

  CEditResRef Copy(u32 index, u32 depth) {
    if (mFailed) return CEditResRef();
    if (depth > CEditResRef::kMaxDepth || mDst.GetCellCount() > mLimit) {
      mFailed = true;
      return CEditResRef();
    }
    const TEditCell* c = mSrc.GetCell(index);
    if (!c) return mDst.NewCell(TYPE_NULL);
    switch (c->mType) {
      case TYPE_DICT: {
        CEditResRef dict = Container(TYPE_DICT);
        for (u32 i = 0; !dict.IsEmpty() && i < c->mCount; ++i) {
          const s32 value = c->Item(i);
          if (value < 0) break;
          const CEditResRef k = Copy(c->DictKey(i), depth + 1);
          const CEditResRef v = Copy(u32(value), depth + 1);
          if (k.IsEmpty() || v.IsEmpty() || !dict.AddPairCells(k, v)) break;
        }
        return dict;
      }
      case TYPE_ARRAY:
        if (c->mWidth != 0) return Leaf(index);
        return Elements(Container(TYPE_ARRAY), c, depth);
      case TYPE_FUNCTION: {
        CEditResRef fn = mDst.Create<FnHnd>(mSrc.GetContext().GetFn(c->mWidth));
        if (!fn.IsEmpty() && mDstTop.IsEmpty()) mDstTop = fn;
        return Elements(fn, c, depth);
      }
      case TYPE_NULL:
        return mDst.NewCell(TYPE_NULL);
      case TYPE_REF:
        return Reference(index, c, depth);
      default:
        return Leaf(index);
    }
  }

  CEditResRef Container(u32 type) {
    CEditResRef cell = mDst.NewCell(type);
    if (!cell.IsEmpty() && mDstTop.IsEmpty()) mDstTop = cell;
    return cell;
  }

  // Elements that cannot be copied or appended are left out.
  CEditResRef Elements(CEditResRef container, const TEditCell* c, u32 depth) {
    for (u32 i = 0; !container.IsEmpty() && i < c->mCount; ++i) {
      const s32 element = c->Item(i);
      if (element < 0) break;
      const CEditResRef e = Copy(u32(element), depth + 1);
      if (!e.IsEmpty()) container.AddCell(e);
    }
    return container;
  }

  CEditResRef Reference(u32 index, const TEditCell* c, u32 depth) {
    if (c->mChildCount == 0) return mDst.NewCell(TYPE_REF);  // no path: nothing to designate
    const u32 target = mSrc.ResolveIndex(index, false);
    dtl::vector<TStep> steps;
    if (!mDstTop.IsEmpty() && !mSrcTop.IsEmpty() && mSrcTop.res == &mSrc && Climb(mSrcTop.index, target, steps)) {
      CEditResRef path = MakePath(steps);
      if (path.IsEmpty()) return CEditResRef();
      return MakeRef(mDst, mDstTop.index, path);
    }
    // The target lies outside the copy: its subtree takes the reference's place.
    return Copy(target, depth + 1);
  }

  EditRes& mDst;
  EditRes& mSrc;
  CEditResRef mSrcTop;
  CEditResRef mDstTop;
  dtl::vector<TStep> mSteps;
  u64 mLimit = 0;
  bool mFailed = false;
};

// Copies cells of a loaded resource into the destination.
class CLoadedCopier {
 public:
  CLoadedCopier(EditRes& dst, CRes* src) : mDst(dst), mSrc(src) {}

  CEditResRef Run(const CResData* source, const CResData* sourceTop, const CEditResRef& destTop) {
    mSrcTop = sourceTop;
    mDstTop = destTop;
    TNeed need;
    need.maxCells += mSrc->GetCellCount();
    CExpansions expansions(mSrc->GetCellCount());
    // A copy that starts at its top is the first tree of its own: a reference that leads back to
    // that top from a tree copied in its place is a loop.
    if (source == sourceTop && !expansions.Enter(mSrc->GetCellIndex(sourceTop))) return CEditResRef();
    if (!Measure(source, sourceTop, !mDstTop.IsEmpty(), 0, expansions, need)) return CEditResRef();
    mLimit = u64(mDst.GetCellCount()) + need.cells;
    CEditResRef copy = Copy(source, 0);
    return mFailed ? CEditResRef() : copy;
  }

  // Steps from top to target inside the loaded resource; false when there is no path.
  bool Climb(const CResData* top, const CResData* target, dtl::vector<TStep>& steps) {
    steps.clear();
    if (!top || !target) return false;
    if (target == top) return true;
    if (!BuildParents()) return false;
    const CResData* cells = mSrc->GetCells();
    u32 current = mSrc->GetCellIndex(target);
    const u32 topIndex = mSrc->GetCellIndex(top);
    for (u32 level = 0; level <= CEditResRef::kMaxDepth; ++level) {
      if (current == topIndex) return true;
      if (current == 0) return false;
      const u32 parentIndex = mParents[current];
      if (parentIndex == kNone) return false;
      const CResData* parent = cells + parentIndex;
      TStep step{kNone, kNone};
      if (parent->GetType() == TYPE_DICT) {
        const u32 pair = (current - parentIndex - parent->mValue - 1) / 2;
        const CResData* key = parent->Key(pair);
        if (key && key->GetType() == TYPE_UINT && key->GetCount() == 0) step.index = pair;
        else step.key = u32(key - cells);
      } else {
        step.index = current - parentIndex - (parent->mValue & CResData::kOffsetMask);
      }
      if (!steps.push_back(step)) return false;
      current = parentIndex;
    }
    return false;
  }

  CEditResRef MakePath(const dtl::vector<TStep>& steps) {
    CEditResRef path = mDst.NewCell(TYPE_ARRAY);
    if (path.IsEmpty()) return CEditResRef();
    for (u32 i = steps.size(); i-- > 0;) {
      const TStep& s = steps[i];
      CEditResRef step = s.key == kNone ? mDst.Create<u32>(s.index) : Leaf(mSrc->GetCells() + s.key);
      if (step.IsEmpty() || !path.AddCell(step)) return CEditResRef();
    }
    return path;
  }

 private:
  // The first container (lowest index) that holds each cell as an element or a pair value.
  bool BuildParents() {
    if (mParentsBuilt) return true;
    const u32 n = mSrc->GetCellCount();
    if (!mParents.resize(n, kNone)) return false;
    const CResData* cells = mSrc->GetCells();
    for (u32 i = 0; i < n; ++i) {
      const CResData* c = cells + i;
      const u32 type = c->GetType();
      if (type == TYPE_DICT) {
        for (u32 p = 0; p < c->GetCount(); ++p) Note(c->Value(p), i);
      } else if (c->IsCellArray()) {
        for (u32 e = 0; e < c->GetCount(); ++e) Note(c->Item(e), i);
      }
    }
    mParentsBuilt = true;
    return true;
  }

  void Note(const CResData* child, u32 parent) {
    if (!mSrc->Contains(child)) return;
    const u32 index = mSrc->GetCellIndex(child);
    if (mParents[index] == kNone && index != parent) mParents[index] = parent;
  }

  // What copying the cell under the given top will make, taking Copy's decisions; false for a
  // loop and beyond the bounds. A target that leads out is copied as a tree of its own, whose
  // measure depends on nothing but that target: it is taken once and remembered. A loop shows as a
  // target met again while its own tree is being measured.
  bool Measure(const CResData* c, const CResData* top, bool dstTop, u32 depth, CExpansions& expansions, TNeed& need) {
    if (depth > CEditResRef::kMaxDepth || !mSrc->Contains(c)) return false;
    switch (c->GetType()) {
      case TYPE_DICT:
      case TYPE_FUNCTION: {
        bool ok = need.Add(TNeed{1, 0, 0});
        const bool dict = c->GetType() == TYPE_DICT;
        for (u32 i = 0; ok && i < c->GetCount(); ++i) {
          ok = dict ? Measure(c->Key(i), top, true, depth + 1, expansions, need) &&
                          Measure(c->Value(i), top, true, depth + 1, expansions, need)
                    : Measure(c->Item(i), top, true, depth + 1, expansions, need);
        }
        return ok;
      }
      case TYPE_ARRAY: {
        if (c->IsBinArray()) return need.Add(TNeed{1, u64(c->GetWidth()) * c->GetCount(), 0});
        bool ok = need.Add(TNeed{1, 0, 0});
        for (u32 i = 0; ok && i < c->GetCount(); ++i) ok = Measure(c->Item(i), top, true, depth + 1, expansions, need);
        return ok;
      }
      case TYPE_REF: {
        const CResData* target = c->Follow();
        if (!mSrc->Contains(target)) return false;
        if (dstTop && Climb(top, target, mSteps)) return need.Add(TNeed{2 + u64(mSteps.size()), 0, 0});
        const u32 t = mSrc->GetCellIndex(target);
        if (const TNeed* known = expansions.Known(t)) return need.Add(*known);
        if (!expansions.Enter(t)) return false;
        TNeed own;
        own.maxCells = need.maxCells;
        const bool ok = Measure(target, target, false, depth + 1, expansions, own);
        expansions.Leave();
        if (ok) expansions.Remember(t, own);
        return ok && need.Add(own);
      }
      case TYPE_STRING:
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT:
        return need.Add(TNeed{1, u64(c->GetCount()) * (c->GetType() == TYPE_STRING ? 1 : 4) + 1, 0});
      default:
        return need.Add(TNeed{1, 0, 0});
    }
  }

  CEditResRef Leaf(const CResData* c) {
    if (!mSrc->Contains(c)) return CEditResRef();
    const u32 type = c->GetType();
    const u32 count = c->GetCount();
    switch (type) {
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT: {
        if (count == 0) {
          if (type == TYPE_UINT) return mDst.Create<u32>(c->mValue);
          if (type == TYPE_INT) return mDst.Create<s32>(s32(c->mValue));
          return mDst.Create<float>(c->Val<float>(*mSrc));
        }
        const u32* data = c->Ptr<u32>(*mSrc);
        if (!data) return CEditResRef();
        if (type == TYPE_UINT) return mDst.CreateArray<u32>(data, count);
        if (type == TYPE_INT) return mDst.CreateArray<s32>(reinterpret_cast<const s32*>(data), count);
        return mDst.CreateArray<float>(reinterpret_cast<const float*>(data), count);
      }
      case TYPE_STRING: {
        const StrData s = c->Val<StrData>(*mSrc);
        if (!s.mStr) return CEditResRef();
        return mDst.Create<StrData>(s);
      }
      case TYPE_ID:
        return mDst.Create<TId>(c->Val<TId>(*mSrc));
      case TYPE_FILEID:
        return mDst.Create<resFileId>(c->Val<resFileId>(*mSrc));
      case TYPE_ARRAY: {
        if (!c->IsBinArray()) return CEditResRef();
        const BinArray b = c->Val<BinArray>(*mSrc);
        if (!b.mData && b.GetByteSize()) return CEditResRef();
        return mDst.Create<BinArray>(b);
      }
      default:
        return CEditResRef();
    }
  }

  CEditResRef Copy(const CResData* c, u32 depth) {
    if (mFailed || !mSrc->Contains(c)) return CEditResRef();
    if (depth > CEditResRef::kMaxDepth || mDst.GetCellCount() > mLimit) {
      mFailed = true;
      return CEditResRef();
    }
    switch (c->GetType()) {
      case TYPE_DICT: {
        CEditResRef dict = Container(mDst.NewCell(TYPE_DICT));
        if (dict.IsEmpty()) return dict;
        for (u32 i = 0; i < c->GetCount(); ++i) {
          const CEditResRef k = Copy(c->Key(i), depth + 1);
          const CEditResRef v = Copy(c->Value(i), depth + 1);
          if (k.IsEmpty() || v.IsEmpty() || !dict.AddPairCells(k, v)) return CEditResRef();
        }
        return dict;
      }
      case TYPE_ARRAY:
        if (c->IsBinArray()) return Leaf(c);
        return Elements(Container(mDst.NewCell(TYPE_ARRAY)), c, depth);
      case TYPE_FUNCTION:
        return Elements(Container(mDst.Create<FnHnd>(c->Val<FnHnd>(*mSrc))), c, depth);
      case TYPE_NULL:
        return mDst.NewCell(TYPE_NULL);
      case TYPE_REF:
        return Reference(c, depth);
      default:
        return Leaf(c);
    }
  }

  CEditResRef Container(const CEditResRef& cell) {
    if (!cell.IsEmpty() && mDstTop.IsEmpty()) mDstTop = cell;
    return cell;
  }

  // Unlike an editable source, one element that cannot be copied empties the whole container.
  CEditResRef Elements(CEditResRef container, const CResData* c, u32 depth) {
    if (container.IsEmpty()) return container;
    for (u32 i = 0; i < c->GetCount(); ++i) {
      const CEditResRef e = Copy(c->Item(i), depth + 1);
      if (e.IsEmpty() || !container.AddCell(e)) return CEditResRef();
    }
    return container;
  }

  CEditResRef Reference(const CResData* c, u32 depth) {
    const CResData* target = c->Follow();
    if (!mSrc->Contains(target)) return CEditResRef();
    dtl::vector<TStep> steps;
    if (!mDstTop.IsEmpty() && Climb(mSrcTop, target, steps)) {
      CEditResRef path = MakePath(steps);
      if (path.IsEmpty()) return CEditResRef();
      return MakeRef(mDst, mDstTop.index, path);
    }
    // The target lies outside the copy: a copy of its own subtree, with its own top, takes the
    // reference's place.
    const CResData* savedSrcTop = mSrcTop;
    const CEditResRef savedDstTop = mDstTop;
    mSrcTop = target;
    mDstTop = CEditResRef();
    CEditResRef copy = Copy(target, depth + 1);
    mSrcTop = savedSrcTop;
    mDstTop = savedDstTop;
    return copy;
  }

  EditRes& mDst;
  CRes* mSrc;
  const CResData* mSrcTop = nullptr;
  CEditResRef mDstTop;
  dtl::vector<u32> mParents;
  bool mParentsBuilt = false;
  dtl::vector<TStep> mSteps;
  u64 mLimit = 0;
  bool mFailed = false;
};

}  // namespace

CEditResRef EditRes::CopyTree(const CEditResRef& source, const CEditResRef& sourceTop, const CEditResRef& destTop) {
  if (destTop.res && destTop.res != this) return CEditResRef();
  if (source.IsEmpty()) return NewCell(TYPE_NULL);
  CEditCopier copier(*this, *source.res);
  return copier.Run(source, sourceTop, destTop);
}

CEditResRef EditRes::CopyTree(const CResLock& source, const CResLock& sourceTop, const CEditResRef& destTop) {
  if (!source.IsValid() || !source.res->Contains(source.cell)) return CEditResRef();
  if (destTop.res && destTop.res != this) return CEditResRef();
  const bool ownTop = sourceTop.res == source.res && source.res->Contains(sourceTop.cell);
  const CResData* top = ownTop ? sourceTop.cell : source.cell;
  CLoadedCopier copier(*this, source.res);
  return copier.Run(source.cell, top, destTop);
}

CEditResRef EditRes::CopyTree(const resLock& source, const resLock& sourceTop, const CEditResRef& destTop) {
  return CopyTree(CResLock(source), CResLock(sourceTop), destTop);
}

EditRes::EditRes(const CEditResRef& ref) {
  InitPools();
  if (ref.IsEmpty() || !ref.GetCell()) return;
  // The copy's first cell is its top: with no cells before it, the top is cell 0.
  const CEditResRef copy = CopyTree(ref, ref, CEditResRef());
  if (copy.IsEmpty() || copy.index != 0) Clear(0);
}

CEditResRef EditRes::FindPath(const CEditResRef& top, const CEditResRef& target) {
  if (top.IsEmpty() || target.res != top.res) return CEditResRef();
  CEditCopier copier(*this, *top.res);
  dtl::vector<TStep> steps;
  if (!copier.Climb(top.index, target.index, steps)) return CEditResRef();
  return copier.MakePath(steps);
}

CEditResRef EditRes::FindPath(const CResLock& target, const CResLock& top) {
  if (!target.IsValid() || !top.IsValid() || target.res != top.res) return CEditResRef();
  if (!target.res->Contains(target.cell) || !target.res->Contains(top.cell)) return CEditResRef();
  CLoadedCopier copier(*this, target.res);
  dtl::vector<TStep> steps;
  if (!copier.Climb(top.cell, target.cell, steps)) return CEditResRef();
  return copier.MakePath(steps);
}

// The destination takes over the copy's top cell, fields and children. References made by the
// copy start from that top cell; they now start from the destination, and the emptied top cell
// stays behind as a free null cell, so that no cell is listed by two containers.
bool EditRes::TakeOver(u32 dest, u32 top, u32 firstNew) {
  TEditCell* d = GetCell(dest);
  TEditCell* t = GetCell(top);
  if (!d || !t || dest == top) return false;
  NoteKeyEdit();
  if (!d->CopyFrom(mChildBlocks, *t)) return false;
  for (u32 i = 0; i < d->mChildCount; ++i) {
    if (TEditCell* child = GetCell(d->mChildren[i])) child->mParent = s32(dest);
  }
  for (u32 i = firstNew; i < mCells.size(); ++i) {
    TEditCell* cell = mCells[i];
    if (cell->mType == TYPE_REF && cell->mValue == top) cell->mValue = dest;
  }
  t->Reset(mChildBlocks);
  return true;
}

template <> bool EditRes::SetVal<CEditResRef>(u32 index, const CEditResRef& source) {
  const u32 dest = ResolveIndex(index, true);
  if (!GetCell(dest) || !SetType(dest, TYPE_NULL)) return false;
  if (source.IsEmpty() || source.GetType() == TYPE_NULL) return true;
  const u32 firstNew = mCells.size();
  const CEditResRef copy = CopyTree(source, source, CEditResRef());
  if (copy.IsEmpty() || !TakeOver(dest, copy.index, firstNew)) return false;
  return mCells[dest]->mType != TYPE_NULL;
}

template <> bool EditRes::SetVal<CResLock>(u32 index, const CResLock& source) {
  const u32 dest = ResolveIndex(index, true);
  if (!GetCell(dest) || !SetType(dest, TYPE_NULL)) return false;
  if (source.IsValid() && source.cell->GetType() == TYPE_NULL) return true;
  const u32 firstNew = mCells.size();
  const CEditResRef copy = CopyTree(source, source, CEditResRef());
  if (copy.IsEmpty() || !TakeOver(dest, copy.index, firstNew)) return false;
  return mCells[dest]->mType != TYPE_NULL;
}

template <> bool EditRes::SetVal<resLock>(u32 index, const resLock& source) {
  return SetVal<CResLock>(index, CResLock(source));
}

}  // namespace qoz::res

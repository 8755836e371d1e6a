#include "MyConvertEnumerate.h"

#include "res/CResLock.h"

namespace qoz::res {
namespace {
constexpr u32 kStackReserve = 256;
constexpr u32 kMapSlack = 64;
}  // namespace

MyConvertEnumerate::MyConvertEnumerate(EditRes& dest, CRes& source, u32 mapReserve) : mDest(dest), mSource(source) {
  mCellMap.reserve(mapReserve);
  mPlaceholders.reserve(kStackReserve);
  mPendingRefs.reserve(kStackReserve);
  mContainers.reserve(kStackReserve);
  mPendingKeys.reserve(kStackReserve);
}

void MyConvertEnumerate::MapCell(u32 sourceIndex, const CEditResRef& ref) {
  if (mCellMap.size() <= sourceIndex) {
    const u64 want = u64(sourceIndex) + kMapSlack;
    if (want > 0xFFFFFFFFull || !mCellMap.resize(u32(want), kUnmapped)) return;
  }
  // Every copy is a cell of the destination: its index says it.
  mCellMap[sourceIndex] = ref.IsEmpty() ? kUnmapped : ref.GetIndex();
}

bool MyConvertEnumerate::Begin(const CResData* root) {
  if (root->GetType() == TYPE_DICT || root->IsCellArray()) {
    // Under the locked cell's own index, which is the resource's first cell only for a whole
    // resource: a reference to the resource's root from a subtree lies outside the copy.
    MapCell(mSource.GetCellIndex(root), mDest.GetRoot());
    return true;
  }
  return root->IsBinArray();
}

bool MyConvertEnumerate::OpenContainer(const CResData* cell, u32 type) {
  if (mContainers.empty()) return mContainers.push_back(mDest.GetRoot()) != nullptr;
  CEditResRef made = type == TYPE_FUNCTION ? mDest.Create<FnHnd>(mSource.GetFn(cell->GetWidth())) : mDest.NewCell(type);
  AddVal(made, cell);
  return mContainers.push_back(made) != nullptr;
}

bool MyConvertEnumerate::CloseContainer() {
  if (!mContainers.empty()) mContainers.pop_back();
  return true;
}

bool MyConvertEnumerate::Key(const CResData* cell) {
  mPendingKeys.push_back(ConvertVal(cell));
  return true;
}

bool MyConvertEnumerate::Value(const CResData* cell) {
  // A binary-array root was copied when the root was made; there is nothing to attach it to.
  if (mContainers.empty()) return true;
  AddVal(ConvertVal(cell), cell);
  return true;
}

bool MyConvertEnumerate::BeginRef(const CResData* cell) {
  AddRef(cell);
  return false;
}

CEditResRef MyConvertEnumerate::ConvertVal(const CResData* cell) {
  const u32 count = cell->GetCount();
  switch (cell->GetType()) {
    case TYPE_UINT:
      return count ? mDest.CreateArray<u32>(cell->Ptr<u32>(mSource), count) : mDest.Create<u32>(cell->mValue);
    case TYPE_INT:
      return count ? mDest.CreateArray<s32>(cell->Ptr<s32>(mSource), count) : mDest.Create<s32>(s32(cell->mValue));
    case TYPE_FLOAT:
      return count ? mDest.CreateArray<float>(cell->Ptr<float>(mSource), count)
                   : mDest.Create<float>(cell->Val<float>(mSource));
    case TYPE_ARRAY:
      if (!cell->IsBinArray()) return CEditResRef();
      return mDest.Create<BinArray>(cell->Val<BinArray>(mSource));
    case TYPE_STRING:
      return mDest.Create<StrData>(cell->Val<StrData>(mSource));
    case TYPE_ID:
      return mDest.Create<qot::HashStringNS>(cell->Val<qot::HashStringNS>(mSource));
    case TYPE_FILEID:
      return mDest.Create<resFileId>(cell->Val<resFileId>(mSource));
    case TYPE_NULL:
      return mDest.NewCell(TYPE_NULL);
    default:
      return CEditResRef();
  }
}

void MyConvertEnumerate::Attach(const CEditResRef& ref) {
  if (mContainers.empty()) return;
  CEditResRef& top = mContainers.back();
  if (top.GetType() == TYPE_DICT) {
    // Of two pairs with equal keys only the first reaches the copy.
    if (mPendingKeys.empty()) return;
    top.AddPairCells(mPendingKeys.back(), ref);
    mPendingKeys.pop_back();
  } else {
    top.AddCell(ref);
  }
}

void MyConvertEnumerate::AddVal(const CEditResRef& ref, const CResData* cell) {
  MapCell(mSource.GetCellIndex(cell), ref);
  Attach(ref);
}

void MyConvertEnumerate::AddRef(const CResData* cell) {
  CEditResRef placeholder = mDest.NewCell(TYPE_NULL);
  mPendingRefs.push_back(cell);
  mPlaceholders.push_back(placeholder);
  Attach(placeholder);
}

u32 MyConvertEnumerate::FixRefs() {
  const u32 n = mPendingRefs.size() < mPlaceholders.size() ? mPendingRefs.size() : mPlaceholders.size();
  const CEditResRef root = mDest.FindRoot();
  for (u32 i = 0; i < n; ++i) {
    const CResData* ref = mPendingRefs[i];
    CEditResRef& placeholder = mPlaceholders[i];
    if (placeholder.IsEmpty()) continue;
    const CResData* target = ref->Follow();
    const u32 t = mSource.GetCellIndex(target);
    bool done = false;
    if (t < mCellMap.size() && mCellMap[t] != kUnmapped) {
      // Functions are not searched for paths: a target among a function's arguments has none
      // and is copied instead, like one outside the subtree.
      CEditResRef path = mDest.FindPath(root, CEditResRef(&mDest, mCellMap[t]));
      done = !path.IsEmpty() && placeholder.SetType(TYPE_REF) && placeholder.AddCell(path);
      if (!done) placeholder.SetType(TYPE_NULL);
    }
    if (!done) placeholder.SetVal<CResLock>(CResLock(&mSource, target));
    MapCell(mSource.GetCellIndex(ref), placeholder);
  }
  return n;
}

// ---- the editable resource's converting constructors ----

EditRes::EditRes(const resLock& lock) : EditRes(CResLock(lock)) {}

EditRes::EditRes(CRes& res) : EditRes(CResLock(&res)) {}

EditRes::EditRes(const CResLock& lock) {
  InitPools();
  if (!lock.IsValid()) return;
  CRes& source = *lock.res;
  const CResData* top = lock.cell;
  mBinArrays.reserve(1024);
  mChars.reserve(65536);
  mCells.reserve(source.GetCellCount());
  if (top->GetType() == TYPE_DICT || top->IsCellArray()) {
    AddCell(top->GetType(), 0, 0, 0);
  } else if (top->IsBinArray()) {
    Create<BinArray>(top->Val<BinArray>(source));
  }
  if (const CResContext* context = source.GetContext()) {
    mContext.mIds.reserve(context->mIds.size());
    mContext.mFileIds.reserve(context->mFileIds.size());
    mContext.mFns.reserve(context->mFns.size());
  }
  bool ok;
  {
    MyConvertEnumerate convert(*this, source, source.GetCellCount());
    ok = lock.Enumerate(&convert);
    if (ok) convert.FixRefs();
  }
  if (!ok) Clear(0);
}

}  // namespace qoz::res

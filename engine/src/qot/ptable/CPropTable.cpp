// Property table handles.
#include "qot/ptable/CPropTable.h"

#include "qot/mem/CreateObjects.h"

namespace qoz {

CPropTable::TBody::~TBody() {
  TWeakLink* link = mWeakLink;
  mWeakLink = nullptr;
  if (!link) return;
  link->mBody = nullptr;
  link->Release();
}

CPropTableWeak::CPropTableWeak(const CPropTable& table) {
  CPropTable::TBody* body = table.GetBody();
  if (!body) return;
  if (!body->mWeakLink) {
    body->mWeakLink = cfg::CreateObject<CPropTable::TWeakLink>(0);
    if (!body->mWeakLink) return;
    body->mWeakLink->mBody = body;
    body->mWeakLink->AddRef();
  }
  mLink = body->mWeakLink;
  mLink->AddRef();
}

CPropTableWeak& CPropTableWeak::operator=(const CPropTableWeak& other) {
  CPropTable::TWeakLink* link = other.mLink;
  if (link) link->AddRef();
  CPropTable::TWeakLink* old = mLink;
  mLink = link;
  if (old) old->Release();
  return *this;
}

CPropTableWeak::~CPropTableWeak() {
  CPropTable::TWeakLink* link = mLink;
  mLink = nullptr;
  if (link) link->Release();
}

CPropTable CPropTableWeak::Lock() const {
  // A body whose count reached 0 is being destroyed; its destructor clears the link first thing, but
  // a handle made now would bring it back to life.
  if (!mLink || !mLink->mBody || mLink->mBody->GetRefCount() <= 0) return CPropTable();
  return CPropTable(mLink->mBody);
}

CPropTable& CPropTable::operator=(const CPropTable& other) {
  if (mBody == other.mBody) return *this;
  // Count the new body first: the other handle may live inside the body released here.
  TBody* body = other.mBody;
  if (body) body->AddRef();
  Release();
  mBody = body;
  return *this;
}

CPropTable& CPropTable::operator=(CPropTable&& other) noexcept {
  if (this == &other) return *this;
  TBody* body = other.mBody;
  other.mBody = nullptr;
  Release();
  mBody = body;
  return *this;
}

void CPropTable::Release() {
  TBody* body = mBody;
  mBody = nullptr;
  if (body) body->Release();
}

ptable* CPropTable::CreateBody() {
  if (!mBody) {
    mBody = cfg::CreateObject<TBody>(0);
    if (!mBody) return nullptr;
    mBody->AddRef();
  }
  return &mBody->mValues;
}

int CPropTable::FindNext(const qot::HashStringNS& name, const CPropType* type, int pos) const {
  if (!mBody || !type) return -1;
  const ptable& values = mBody->mValues;
  for (u32 i = pos < 0 ? 0u : static_cast<u32>(pos) + 1; i < values.Count(); ++i)
    if (type->SameValueType(values.GetType(i)) && values.GetName(i) == name) return static_cast<int>(i);
  return -1;
}

int CPropTable::Find(const qot::HashStringNS& name, const CPropType* type) const { return FindNext(name, type, -1); }

int CPropTable::FindByName(const qot::HashStringNS& name) const {
  if (!mBody) return -1;
  const ptable& values = mBody->mValues;
  for (u32 i = 0; i < values.Count(); ++i)
    if (values.GetName(i) == name) return static_cast<int>(i);
  return -1;
}

int CPropTable::FindByPropIndex(u16 def) const {
  if (!mBody) return -1;
  const ptable& values = mBody->mValues;
  for (u32 i = 0; i < values.Count(); ++i)
    if (values.GetDef(i) == def) return static_cast<int>(i);
  return -1;
}

u32 CPropTable::InsertTyped(u32 pos, const qot::HashStringNS& name, const CPropType* type, const void* source) {
  const CPropDef def(name, type);
  if (!def.IsValid()) return npos;
  ptable* values = CreateBody();
  if (!values) return npos;
  return values->Insert(pos == npos ? values->Count() : pos, def.GetIndex(), source);
}

void CPropTable::Erase(u32 first, u32 end) {
  if (mBody) mBody->mValues.Erase(first, end);
}

namespace {

// The bodies being cloned on the way down, so that a table that holds itself (directly or further
// down) clones into a copy that holds the copy, instead of recursing without end.
struct TCloneFrame {
  const CPropTable::TBody* mSource;
  CPropTable::TBody* mCopy;
  const TCloneFrame* mUp;
};

CPropTable CloneNested(const CPropTable& table, const TCloneFrame* frames);

CPropTable CloneInto(const CPropTable::TBody* source, const TCloneFrame* frames) {
  CPropTable copy;
  if (!source) return copy;
  ptable* values = copy.CreateBody();
  if (!values) return copy;
  values->Assign(source->mValues);
  copy.GetBody()->mTexts = source->mTexts;
  const TCloneFrame frame{source, copy.GetBody(), frames};
  for (u32 i = 0; i < values->Count(); ++i) {
    const CPropType* type = values->GetType(i);
    // A by-reference entry does not own its table; its pointer is copied as it is.
    if (!type || type->IsByRef()) continue;
    if (CPropTypeBuilder<dtl::vector<CPropTable>>::Is(type)) {
      const auto& from = *static_cast<const dtl::vector<CPropTable>*>(values->Read(i));
      dtl::vector<CPropTable> clones;
      clones.reserve(from.size());
      for (const CPropTable& nested : from) clones.push_back(CloneNested(nested, &frame));
      *static_cast<dtl::vector<CPropTable>*>(values->Write(i)) = static_cast<dtl::vector<CPropTable>&&>(clones);
    } else if (CPropTypeBuilder<CPropTable>::Is(type)) {
      CPropTable nested = CloneNested(*static_cast<const CPropTable*>(values->Read(i)), &frame);
      *static_cast<CPropTable*>(values->Write(i)) = static_cast<CPropTable&&>(nested);
    }
  }
  return copy;
}

CPropTable CloneNested(const CPropTable& table, const TCloneFrame* frames) {
  for (const TCloneFrame* f = frames; f; f = f->mUp)
    if (f->mSource == table.GetBody()) return CPropTable(f->mCopy);
  return CloneInto(table.GetBody(), frames);
}

}  // namespace

CPropTable CPropTable::CloneBody(const TBody* body) { return CloneInto(body, nullptr); }

CPropTable CPropTable::Clone() const { return CloneInto(mBody, nullptr); }

void CPropTable::CopyValuesFrom(const CPropTable& other) {
  if (!other.mBody || other.mBody == mBody) return;
  if (ptable* values = CreateBody()) {
    values->Assign(other.mBody->mValues);
    for (const qot::HashStringNS& text : other.mBody->mTexts) mBody->mTexts.insert(text);
  }
}

void CPropTable::HoldText(const qot::HashStringNS& text) {
  if (mBody && !text.IsEmpty()) mBody->mTexts.insert(text);
}

void CPropTable::ClearModified() {
  if (mBody) mBody->mValues.ClearModified();
}

}  // namespace qoz

#include "gut/CGameDataQuery.h"

#include "res/CRes.h"

namespace qoz::gui {

void IGameDataProvider::BindQuery(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  const resLock key = description.Item(1u);
  const u32 kind = key.GetType();
  query->mKey = kind == res::TYPE_ID || kind == res::TYPE_STRING ? key.AsId(qot::HashStringNS()) : qot::HashStringNS();
  query->mKind = 0;
}

CGameDataQuery::~CGameDataQuery() { Unbind(); }

void CGameDataQuery::Unbind() {
  IGameDataProvider* provider = mProvider;
  if (provider) provider->UnbindQuery(this);
  if (mManager) mManager->Forget(this);
  mProvider = nullptr;
  mKey = qot::HashStringNS();
  mKind = 0;
  mData = 0;
  mDescription = resLock();
}

void CGameDataManager::Forget(CGameDataQuery* query) {
  const u32 slot = query->mSlot;
  if (slot < mQueries.size() && mQueries[slot] == query) {
    // The last one takes the freed place: leaving costs the same however many queries are bound.
    CGameDataQuery* last = mQueries.back();
    mQueries[slot] = last;
    last->mSlot = slot;
    mQueries.pop_back();
  }
  query->mManager = nullptr;
  query->mSlot = 0;
}

void CGameDataManager::BindParameter(CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->Unbind();
  const resLock name = description.GetType() == res::TYPE_ARRAY ? description.Item(0u) : resLock();
  const u32 kind = name.GetType();
  IGameDataProvider* provider =
      kind == res::TYPE_ID || kind == res::TYPE_STRING ? FindProvider(name.AsId(qot::HashStringNS())) : nullptr;
  query->mProvider = provider;
  if (provider) {
    if (!mQueries.push_back(query)) {
      // Untracked, it could outlive its provider: it stays unbound instead.
      query->mProvider = nullptr;
      return;
    }
    query->mManager = this;
    query->mSlot = mQueries.size() - 1;
    provider->BindQuery(query, description);
  }
  query->mDescription = description;
}

void CGameDataManager::UnbindQueries(const IGameDataProvider* provider) {
  if (!provider) return;
  // Unbinding removes from the list by moving its last entry: walk from the end.
  for (u32 i = mQueries.size(); i-- > 0;) {
    if (i >= mQueries.size()) continue;
    CGameDataQuery* query = mQueries[i];
    if (query->mProvider != provider) continue;
    const resLock description = query->mDescription;
    query->Unbind();
    // It keeps its description, so the holder still knows what it asked for.
    query->mDescription = description;
  }
}

IGameDataProvider* CGameDataManager::RemoveProvider(const qot::HashStringNS& name) {
  for (u32 i = 0; i < mProviders.size(); ++i) {
    IGameDataProvider* provider = mProviders[i];
    if (provider->GetName() != name) continue;
    UnbindQueries(provider);
    mProviders.erase(mProviders.begin() + i);
    return provider;
  }
  return nullptr;
}

TParameter::TParameter(CGameDataManager* manager, const resLock& description, EType type) : mType(type) {
  if (manager) manager->BindParameter(&mQuery, description);
}

// ---- the key-value provider's queries ----

bool CKeyValueProvider::GetBool(const CGameDataQuery& query) {
  const TValue* value = Find(query.mKey);
  if (!value) return false;
  // A float counts by its unsigned whole part: 0.5 and negative values are false.
  if (value->mKind == kFloat) return value->mFloat >= 1.0f;
  if (value->mKind == kInt) return value->mInt != 0;
  return false;
}

GColor<float> CKeyValueProvider::GetColor(const CGameDataQuery& query) { return GetColor(query.mKey); }

void CKeyValueProvider::SetColor(const CGameDataQuery& query, float r, float g, float b, float a) {
  SetColor(query.mKey, r, g, b, a);
}

float CKeyValueProvider::GetFloat(const CGameDataQuery& query) { return GetFloat(query.mKey); }

const char* CKeyValueProvider::GetString(const CGameDataQuery& query) { return GetString(query.mKey); }

void CKeyValueProvider::SetBool(const CGameDataQuery& query, bool value) {
  SetInt(query.mKey, value ? 1 : 0);
  Touch();  // every call, changed or not
}

void CKeyValueProvider::SetFloat(const CGameDataQuery& query, float value) { SetFloat(query.mKey, value); }

void CKeyValueProvider::SetString(const CGameDataQuery& query, const char* value) { SetString(query.mKey, value); }

}  // namespace qoz::gui

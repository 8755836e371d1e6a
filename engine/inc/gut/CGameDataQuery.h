#pragma once
// A bound query: what a control property, a format parameter or another holder asks a data provider.
// The manager binds it from a description, a resource array whose element 0 names the provider and
// whose other elements are the provider's to read ([name, key] for a key-value provider). A query
// whose provider is unknown stays unbound: its holder keeps its own value and never asks.
//
// The manager keeps a list of the queries it bound, so a provider that leaves the registry (or is
// replaced under its name) unbinds them first: no query keeps pointing at a provider that may be gone.
#include "gut/GuiServices.h"
#include "numeric/GColor.h"
#include "qot/dtl/string.h"

namespace qoz::gui {

class CGameDataQuery {
 public:
  CGameDataQuery() = default;
  // Unbinds (the provider's UnbindQuery) and leaves the manager's list.
  ~CGameDataQuery();
  CGameDataQuery(const CGameDataQuery&) = delete;
  CGameDataQuery& operator=(const CGameDataQuery&) = delete;

  // Back to the empty state; the provider's UnbindQuery runs first when it is bound.
  void Unbind();
  bool IsBound() const { return mProvider != nullptr; }

  // Neutral answers (false, 0, "", white, 0) while unbound.
  bool GetBool() const { return mProvider ? mProvider->GetBool(*this) : false; }
  float GetFloat() const { return mProvider ? mProvider->GetFloat(*this) : 0.0f; }
  const char* GetString() const { return mProvider ? mProvider->GetString(*this) : ""; }
  GColor<float> GetColor() const { return mProvider ? mProvider->GetColor(*this) : GColor<float>(1, 1, 1, 1); }
  void SetBool(bool value) const {
    if (mProvider) mProvider->SetBool(*this, value);
  }
  void SetFloat(float value) const {
    if (mProvider) mProvider->SetFloat(*this, value);
  }
  void SetString(const char* value) const {
    if (mProvider) mProvider->SetString(*this, value ? value : "");
  }
  void SetColor(const GColor<float>& c) const {
    if (mProvider) mProvider->SetColor(*this, c.r, c.g, c.b, c.a);
  }
  u32 GetChangeTime() const { return mProvider ? mProvider->GetChangeTime(this) : 0; }

  IGameDataProvider* mProvider = nullptr;
  qot::HashStringNS mKey;
  s32 mKind = 0;
  uintptr_t mData = 0;
  resLock mDescription;

 private:
  friend class CGameDataManager;
  CGameDataManager* mManager = nullptr;
  u32 mSlot = 0;  // its place in the manager's list
};

// The value type of a format parameter.
enum EType : s32 { kTypeFloat = 0, kTypeInteger = 1, kTypeString = 2 };

// One parameter of a format query: its bound query, the printf conversion the format gave it and its
// current text, made again when the query's change time moves.
struct TParameter {
  // Binds the query to the description through the manager (unbound without one).
  TParameter(CGameDataManager* manager, const resLock& description, EType type);
  TParameter(const TParameter&) = delete;
  TParameter& operator=(const TParameter&) = delete;

  EType mType = kTypeFloat;
  CGameDataQuery mQuery;
  s32 mChangeTime = 0;
  dtl::string mConversion;  // "%.2f", "%d", "%s", ...
  dtl::string mText;
  s32 mUnused = 0;
  s32 mConversionLength = 0;  // characters of the conversion minus one
};

}  // namespace qoz::gui

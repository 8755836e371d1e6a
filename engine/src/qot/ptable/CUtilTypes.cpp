#include "qot/ptable/CUtilTypes.h"


#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CUtilTypeConverters.h"

namespace qoz::qot {
namespace {

CUtilTypes* gCurrent = nullptr;
CUtilTypes* gCreated = nullptr;
CUtilTypes::TFill gFills[CUtilTypes::kMaxFills] = {};
u32 gFillCount = 0;

// Each object is destroyed before its record goes, last record first.
template <class TRecord>
void DestroyList(dtl::vector<TRecord>& list) {
  while (!list.empty()) {
    cfg::DestroyObject(0, list.back().mConverter);
    list.pop_back();
  }
  list.free_mem();
}

}  // namespace

CUtilTypes::CUtilTypes() { gCurrent = this; }

CUtilTypes::~CUtilTypes() {
  DestroyList(mTypes);
  DestroyList(mPropTableToJSON);
  DestroyList(mJSONToPropTable);
  DestroyList(mEditResToJSON);
  DestroyList(mJSONToEditRes);
  DestroyList(mXMLToEditRes);
  DestroyList(mEditResToXML);
  // Entries of an older catalogue must not look their elements up in a freed one.
  if (gCurrent == this) gCurrent = nullptr;
  if (gCreated == this) gCreated = nullptr;
}

CUtilTypes* CUtilTypes::GetCurrent() { return gCurrent; }

CUtilTypes* CUtilTypes::Create() {
  if (gCreated) return gCreated;
  CUtilTypes* types = cfg::CreateObject<CUtilTypes>(0);
  if (!types) return nullptr;
  gCreated = types;
  for (u32 i = 0; i < gFillCount; ++i) gFills[i](*types);
  return types;
}

void CUtilTypes::Destroy() {
  CUtilTypes* types = gCreated;
  gCreated = nullptr;
  cfg::DestroyObject(0, types);
}

bool CUtilTypes::InstallFill(TFill fill) {
  if (!fill) return false;
  for (u32 i = 0; i < gFillCount; ++i)
    if (gFills[i] == fill) return true;
  if (gFillCount == kMaxFills) return false;
  gFills[gFillCount++] = fill;
  // The runtime creates the catalogue before the modules that install fills load.
  if (gCreated) fill(*gCreated);
  return true;
}

int CUtilTypes::AddType(const dtl::TTypeIdInfo* type, const char* name, CConverterEditRes* entry) {
  if (!entry) return -1;
  TConverterRes record;
  record.mType = type;
  record.mName = HashStringNS(name ? name : "");
  record.mConverter = entry;
  if (!type || FindTypeRecord(type) || !mTypes.push_back(record)) {
    cfg::DestroyObject(0, entry);
    return -1;
  }
  return static_cast<int>(mTypes.size() - 1);
}

const CUtilTypes::TConverterRes* CUtilTypes::GetRecord(int pos) const {
  if (pos < 0 || static_cast<u32>(pos) >= mTypes.size()) return nullptr;
  return &mTypes[static_cast<u32>(pos)];
}

const CUtilTypes::TConverterRes* CUtilTypes::FindTypeRecord(const dtl::TTypeIdInfo* type) const {
  if (!type) return nullptr;
  for (const TConverterRes& record : mTypes)
    if (record.mType == type) return &record;
  return nullptr;
}

int CUtilTypes::FindType(const dtl::TTypeIdInfo* type) const {
  const TConverterRes* record = FindTypeRecord(type);
  return record ? static_cast<int>(record - mTypes.begin()) : -1;
}

int CUtilTypes::FindName(const HashStringNS& name) const {
  for (u32 i = 0; i < mTypes.size(); ++i)
    if (mTypes[i].mName == name) return static_cast<int>(i);
  return -1;
}

bool CUtilTypes::WriteValue(const dtl::TTypeIdInfo* type, const void* value, res::CEditResRef* parent,
                            const HashStringNS& key, bool plain) const {
  const TConverterRes* record = FindTypeRecord(type);
  if (!record) return false;
  record->mConverter->WriteRes(record->mType, record->mName, value, parent, key, plain);
  return true;
}

bool CUtilTypes::LoadValue(const HashStringNS& typeName, const res::CResLock* lock, CPropTable* table,
                           const HashStringNS& name) const {
  const TConverterRes* record = GetRecord(FindName(typeName));
  if (!record) return false;
  record->mConverter->ReadToTable(record->mType, record->mName, lock, table, name);
  return true;
}

bool CUtilTypes::MergeValue(const dtl::TTypeIdInfo* type, const void* value, const void* other,
                            const HashStringNS& name, CPropTable* table, bool* changed) const {
  const TConverterRes* record = FindTypeRecord(type);
  return record && record->mConverter->Merge(value, other, name, table, changed);
}

bool CUtilTypes::AssignIfDifferent(const dtl::TTypeIdInfo* type, void* destination, const void* source,
                                   bool* changed) const {
  if (changed) *changed = false;
  const TConverterRes* record = FindTypeRecord(type);
  if (!record) return false;
  if (record->mConverter->AssignIfDifferent(record->mType, destination, source) && changed) *changed = true;
  return true;
}

bool CUtilTypes::ToStr(const dtl::TTypeIdInfo* type, char* buffer, int size, const void* value) const {
  const TConverterRes* record = FindTypeRecord(type);
  if (!record) {
    if (buffer && size > 0) buffer[0] = '\0';
    return false;
  }
  record->mConverter->ToStr(buffer, size, value);
  return true;
}

template <class C>
dtl::vector<CUtilTypes::TConverterKeyed<C>>& CUtilTypes::ListOf() {
  if constexpr (std::is_same_v<C, CConverterPropTableToJSON>) return mPropTableToJSON;
  else if constexpr (std::is_same_v<C, CConverterJSONToPropTable>) return mJSONToPropTable;
  else if constexpr (std::is_same_v<C, CConverterEditResToJSON>) return mEditResToJSON;
  else if constexpr (std::is_same_v<C, CConverterJSONToEditRes>) return mJSONToEditRes;
  else if constexpr (std::is_same_v<C, CConverterXMLToEditRes>) return mXMLToEditRes;
  else return mEditResToXML;
}

template <class C>
bool CUtilTypes::AddConverter(u32 key, std::type_identity_t<C>* converter) {
  dtl::vector<TConverterKeyed<C>>& list = ListOf<C>();
  if (!converter) return false;
  TConverterKeyed<C> record;
  record.mKey = key;
  record.mConverter = converter;
  if (list.push_back(record)) return true;
  cfg::DestroyObject(0, converter);
  return false;
}

template <class C>
C* CUtilTypes::FindConverter(u32 key) const {
  for (const TConverterKeyed<C>& record : const_cast<CUtilTypes*>(this)->ListOf<C>())
    if (record.mKey == key) return record.mConverter;
  return nullptr;
}

#define QOZ_UTIL_TYPES_CONVERTER(C)                                     \
  template bool CUtilTypes::AddConverter<C>(u32 key, C * converter);   \
  template C* CUtilTypes::FindConverter<C>(u32 key) const

QOZ_UTIL_TYPES_CONVERTER(CConverterPropTableToJSON);
QOZ_UTIL_TYPES_CONVERTER(CConverterJSONToPropTable);
QOZ_UTIL_TYPES_CONVERTER(CConverterEditResToJSON);
QOZ_UTIL_TYPES_CONVERTER(CConverterJSONToEditRes);
QOZ_UTIL_TYPES_CONVERTER(CConverterXMLToEditRes);
QOZ_UTIL_TYPES_CONVERTER(CConverterEditResToXML);
#undef QOZ_UTIL_TYPES_CONVERTER

}  // namespace qoz::qot

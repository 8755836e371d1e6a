#pragma once
// qoz::qot::CUtilTypes: the type catalogue. For every value type that travels in resources it keeps a
// record {type id, catalogue name, entry}, in registration order; a record's index is its catalogue
// position. Property-table serialisation reaches every value that is not a table through it, by type
// id or by name, and the JSON and XML conversions keep their node converters in it.
//
// Entries that delegate to the entry of an element or component type keep that entry's position,
// never a pointer, and look it up at every call in the catalogue constructed last (GetCurrent).
//
// The catalogue owns its entries and converters (made with the engine allocator, category 0) and
// destroys them list by list, in field order, each list from its last record to its first.
//
// Some callers know the dispatches by the entries' other slot names: WriteValue is ToEditRes,
// LoadValue is ResToPropTable, MergeValue is MergeInPropTable, AssignIfDifferent is AssignIfChanged.
#include <type_traits>

#include "qot/dtl/TypeId.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CConverterEditRes.h"
#include "qot/ptable/CUtilTypeConverters.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz::qot {

// The JSON and XML node converters (qot/ptable/CUtilTypeConverters.h). The catalogue only owns
// them.
class CConverterPropTableToJSON;
class CConverterJSONToPropTable;
class CConverterEditResToJSON;
class CConverterJSONToEditRes;
class CConverterXMLToEditRes;
class CConverterEditResToXML;

class CUtilTypes {
 public:
  // A record holds a reference on its name; it never owns its entry or converter (the catalogue
  // does), so copies made while a list grows share them.
  struct TConverterRes {
    const dtl::TTypeIdInfo* mType = nullptr;
    HashStringNS mName;
    CConverterEditRes* mConverter = nullptr;
  };
  // A JSON or XML converter under the key the catalogue looks it up by.
  template <class TConverter>
  struct TConverterKeyed {
    u32 mKey = 0;
    TConverter* mConverter = nullptr;
  };
  // Keyed by the value type's id value; nothing adds these.
  using TConverterPropTableToJSON = TConverterKeyed<CConverterPropTableToJSON>;
  // Keyed as whoever adds them decides; the catalogue never searches them.
  using TConverterJSONToPropTable = TConverterKeyed<CConverterJSONToPropTable>;
  // Keyed by the editable cell's type.
  using TConverterEditResToJSON = TConverterKeyed<CConverterEditResToJSON>;
  // Keyed by the JSON item's kind.
  using TConverterJSONToEditRes = TConverterKeyed<CConverterJSONToEditRes>;
  // Keyed by the XML node's kind.
  using TConverterXMLToEditRes = TConverterKeyed<CConverterXMLToEditRes>;
  // Keyed by the editable cell's type.
  using TConverterEditResToXML = TConverterKeyed<CConverterEditResToXML>;

  // What Create runs to fill a new catalogue, in the order installed: the value types first, then
  // the JSON and XML converters. Installed by the modules that build them, since those load after
  // the runtime that creates the catalogue.
  using TFill = void (*)(CUtilTypes& types);
  static constexpr u32 kMaxFills = 8;

  // Records itself as the current catalogue.
  CUtilTypes();
  // Destroys every entry and converter; the catalogue is no longer current.
  ~CUtilTypes();
  CUtilTypes(const CUtilTypes&) = delete;
  CUtilTypes& operator=(const CUtilTypes&) = delete;

  // The catalogue constructed last and still alive; null when there is none.
  static CUtilTypes* GetCurrent();
  // The record at pos in the current catalogue: how an entry reaches the entry of its element at
  // call time. Null when there is no current catalogue or pos is -1 or not below its count.
  static const TConverterRes* CurrentRecord(int pos) {
    const CUtilTypes* types = GetCurrent();
    return types ? types->GetRecord(pos) : nullptr;
  }

  // The engine's one catalogue: made, published and filled once (a second call answers the same
  // one); null when it cannot be allocated. Destroy takes it down; nothing may call an entry after.
  static CUtilTypes* Create();
  static void Destroy();
  // False when the list of fills is full; a fill installed twice runs once. A fill installed while
  // the engine's catalogue exists fills it at once (the runtime creates it before the modules that
  // install fills load).
  static bool InstallFill(TFill fill);

  // Appends a record; the catalogue owns the entry from here on, also when it is refused (a null
  // type, a type already registered or no memory), and then destroys it at once. Answers the
  // position, -1 when refused.
  int AddType(const dtl::TTypeIdInfo* type, const char* name, CConverterEditRes* entry);

  u32 GetCount() const { return mTypes.size(); }
  // Null when pos is -1 or not below the count.
  const TConverterRes* GetRecord(int pos) const;
  // The first record of this type or name; -1 when none. Names ignore case.
  int FindType(const dtl::TTypeIdInfo* type) const;
  int FindName(const HashStringNS& name) const;

  // The dispatches. Each answers false when no record has the type or name.
  bool WriteValue(const dtl::TTypeIdInfo* type, const void* value, res::CEditResRef* parent, const HashStringNS& key,
                  bool plain) const;
  bool LoadValue(const HashStringNS& typeName, const res::CResLock* lock, CPropTable* table,
                 const HashStringNS& name) const;
  // The entry's Merge: true when it merged (arrays, which set *changed); false for a single value,
  // which the caller then assigns with AssignIfDifferent, and when no record has the type.
  bool MergeValue(const dtl::TTypeIdInfo* type, const void* value, const void* other, const HashStringNS& name,
                  CPropTable* table, bool* changed) const;
  // Clears *changed (when given) and sets it when the entry reports a change.
  bool AssignIfDifferent(const dtl::TTypeIdInfo* type, void* destination, const void* source, bool* changed) const;
  // Without a record the text is empty (when size is not 0).
  bool ToStr(const dtl::TTypeIdInfo* type, char* buffer, int size, const void* value) const;

  // The JSON and XML converters, C being one of the six converter classes above and named by the
  // caller (AddConverter<CConverterEditResToJSON>(key, converter)). Owned from here on like the
  // entries; a null converter is refused.
  template <class C>
  bool AddConverter(u32 key, std::type_identity_t<C>* converter);
  // The first converter of C under the key; null when none.
  template <class C>
  C* FindConverter(u32 key) const;

  // The lookups of the JSON and XML conversions: the first converter of the JSON item's kind, the
  // cell's type (references followed) or the XML node's kind converts the value; 1 when one was
  // found, else 0 (the value is left out). item 1 appends to an array, 0 adds under a name. They
  // work on editable cells and so live with the conversions in the resource module
  // (res/FormatConvert.h).
  int ConvertJSONItem(const cJSON* json, res::CEditResRef& parent, int item) const;
  int ConvertCellToJSON(cJSON* parent, const res::CEditResRef& cell, const char* name, int item) const;
  int ConvertCellToXML(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute,
                       const res::CEditResRef& cell, const char* name) const;
  int ConvertXMLNode(const TXMLNode* node, const TXMLAttribute* attribute, res::CEditResRef& parent,
                     const char* name, const HashStringNS& key) const;

  const dtl::vector<TConverterRes>& GetTypes() const { return mTypes; }
  const dtl::vector<TConverterPropTableToJSON>& GetPropTableToJSON() const { return mPropTableToJSON; }
  const dtl::vector<TConverterJSONToPropTable>& GetJSONToPropTable() const { return mJSONToPropTable; }
  const dtl::vector<TConverterEditResToJSON>& GetEditResToJSON() const { return mEditResToJSON; }
  const dtl::vector<TConverterJSONToEditRes>& GetJSONToEditRes() const { return mJSONToEditRes; }
  const dtl::vector<TConverterXMLToEditRes>& GetXMLToEditRes() const { return mXMLToEditRes; }
  const dtl::vector<TConverterEditResToXML>& GetEditResToXML() const { return mEditResToXML; }

 private:
  const TConverterRes* FindTypeRecord(const dtl::TTypeIdInfo* type) const;
  template <class C>
  dtl::vector<TConverterKeyed<C>>& ListOf();

  dtl::vector<TConverterRes> mTypes;
  dtl::vector<TConverterPropTableToJSON> mPropTableToJSON;
  dtl::vector<TConverterJSONToPropTable> mJSONToPropTable;
  dtl::vector<TConverterEditResToJSON> mEditResToJSON;
  dtl::vector<TConverterJSONToEditRes> mJSONToEditRes;
  dtl::vector<TConverterXMLToEditRes> mXMLToEditRes;
  dtl::vector<TConverterEditResToXML> mEditResToXML;
};

}  // namespace qoz::qot

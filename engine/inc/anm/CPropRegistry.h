#pragma once
// qoz::anm::CPropRegistry: the property groups an animation can carry (channel group name, the
// property its values are written to, its value type), and per value type the five frame and table
// operations and the two raw codec creators. Animations extend it with their "AnmProperties";
// other modules register further value types. Records and type names are only ever added.
#include "anm/FrameOps.h"
#include "anm/ICodec.h"
#include "qot/dtl/sorted_vector.h"
#include "qot/dtl/svector.h"
#include "qot/ptable/CPropType.h"
#include "qot/strings/HashString.h"

namespace qoz::anm {

class CPropRegistry {
 public:
  using TCreate = ICodec* (*)();

  struct TTypeData {
    const CPropType* type = nullptr;  // the by-value descriptor
    TFrameOps ops{};
    TCreate rawCreator = nullptr;     // animated groups, samples stored as the type itself
    TCreate staticCreator = nullptr;  // single-frame groups
  };

  struct TRecord {
    qot::HashStringNS group;
    qot::HashStringNS property;
    int type = 0;
  };

  // Interned names in the order of their items (identity, not alphabetical).
  struct TNameLess {
    bool operator()(const qot::HashStringNS& a, const qot::HashStringNS& b) const { return a < b; }
  };
  using TTypeNames = dtl::sorted_vector<qot::HashStringNS, const CPropType*, TNameLess>;

  CPropRegistry();
  CPropRegistry(const CPropRegistry&) = delete;
  CPropRegistry& operator=(const CPropRegistry&) = delete;

  // The record count when absent.
  u32 FindRecord(const qot::HashStringNS& group) const;
  u32 GetRecordCount() const { return mRecords.size(); }
  // Index must be below the record count.
  const TRecord& GetRecord(u32 index) const { return mRecords[index]; }
  const qot::HashStringNS& GetPropertyName(u32 index) const { return mRecords[index].property; }
  const CPropType* GetType(u32 index) const { return mTypes[u32(mRecords[index].type)].type; }
  const TFrameOps& GetOperations(u32 index) const { return mTypes[u32(mRecords[index].type)].ops; }
  TCreate GetRawCreator(u32 index) const { return mTypes[u32(mRecords[index].type)].rawCreator; }
  TCreate GetStaticCreator(u32 index) const { return mTypes[u32(mRecords[index].type)].staticCreator; }

  // The type count when absent.
  u32 FindType(const CPropType* type) const;
  u32 GetTypeCount() const { return mTypes.size(); }
  const TTypeData& GetTypeData(u32 index) const { return mTypes[index]; }
  // Appends the type's data unless its value type is listed; answers its index.
  u32 AddType(const TTypeData& data);
  void AddTypeName(const qot::HashStringNS& name, const CPropType* type);
  const TTypeNames& GetTypeNames() const { return mTypeNames; }

  // 1 when a record was added; 0 when the value type is not listed or the group is registered.
  int Register(const qot::HashStringNS& group, const qot::HashStringNS& property, const CPropType* type);
  // 1 when the type name is known (whether or not a record was added), 0 when it is unknown.
  int RegisterByTypeName(const qot::HashStringNS& group, const qot::HashStringNS& property,
                         const qot::HashStringNS& typeName);

  // The data of one value type: its operations and raw codecs.
  template <class T>
  static TTypeData MakeTypeData();

 private:
  dtl::svector<TRecord> mRecords;
  dtl::svector<TTypeData> mTypes;
  TTypeNames mTypeNames;
};

}  // namespace qoz::anm

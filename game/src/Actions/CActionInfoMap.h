#pragma once
// An ordered list of action descriptions. A map read from an action file owns the descriptions it
// made and destroys them with itself; the map an entity's action manager holds only refers to
// descriptions the library owns, so removing from it frees nothing.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CActionInfo;

class CActionInfoMap {
 public:
  using TInfoList = dtl::vector<const CActionInfo*>;

  CActionInfoMap();
  ~CActionInfoMap();
  CActionInfoMap(const CActionInfoMap&) = delete;
  CActionInfoMap& operator=(const CActionInfoMap&) = delete;

  // Reads a dictionary holding "actions": descriptions first, then, once all exist, their links.
  // Entries of an unknown type or that do not load are skipped. The map owns what it read even
  // when it fails.
  bool Load(const resLock& value, const resFileId& file);

  // The last description of that name (ignoring case); null when none.
  const CActionInfo* FindByName(const char* name) const;
  // Appends, in map order, the descriptions the event launches; true when out is then not empty.
  bool GetActivatedBy(s32 event, TInfoList* out) const;
  // The other map becomes a non-owner holding, after what it had, every description of this one.
  void CopyTo(CActionInfoMap* other) const;
  // Removes the descriptions read from that file, appending them to out when given.
  void RemoveByFile(const char* fileName, TInfoList* out);
  // Appends the descriptions read from that file; nothing without a name or a list.
  void CollectByFile(const char* fileName, TInfoList* out) const;
  // Appends the descriptions of the source that this map does not hold yet, listing them in added.
  void AppendMissing(const CActionInfoMap& source, TInfoList* added);
  // Removes one entry, the last, of each given description; the removed ones are appended to out.
  void RemoveInfos(const TInfoList& infos, TInfoList* out);
  // Removes every entry whose name is the name of one of the given descriptions.
  void RemoveByNames(const TInfoList& infos);
  // Appends a description the map does not own; false when the list cannot grow.
  bool Append(const CActionInfo* info);

  const TInfoList& GetInfos() const;
  u32 GetCount() const;
  bool IsOwner() const;
  // Null only when the map could not be set up.
  const resFileId* GetSourceFile() const;
  // The source file's full path; the empty text for a map that was never loaded.
  const char* GetSourceName() const;

 private:
  struct TData {
    resFileId mSource;
    dtl::string mSourceName;
    TInfoList mInfos;
    bool mOwner = false;
  };
  void DestroyOwned();

  TData* mData;
};

}  // namespace qoz::game

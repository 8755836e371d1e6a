#pragma once
// Every entity description of the game: read from the entity-description file and the files it
// includes, kept as read (templates point into these), resolved through their template chains into
// a list sorted by name, and found by name, index, tags, or through aliases that pick a description
// by name and tag set.
#include "Entities/CEntityDesc.h"
#include "Game/CTagList.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

struct TAlias {
  TAlias() = default;
  TAlias(const TAlias& other) = default;
  TAlias& operator=(const TAlias& other) = default;
  bool Load(const char* aliasName, const resLock& lock);

  CTagList mTags;
  s32 mPolicy = -1;  // 0 "match_source", 1 "match_target", 2 "match_all"
  // The name of the description the alias stands for; copies share the text.
  qot::HashStringCS mTemplate;
  bool mHasTemplate = false;
};

class CEntityDescLibrary : public CWeakRefTarget {
 public:
  using TName = CEntityDesc::TName;
  using TDescMap = dtl::map<TName, CEntityDesc*>;
  struct TEntityDescList {
    ~TEntityDescList();
    dtl::map<resFileId, TDescMap> mFiles;
    dtl::vector<CEntityDesc*> mResolved;
  };
  struct TAliasesMap : dtl::map<TName, dtl::vector<TAlias>> {};

  // "include" nesting stops at this depth, and one top-level read reads at most this many files.
  static constexpr u32 kMaxIncludeDepth = 16;
  static constexpr u32 kMaxFilesPerRead = 256;

  // The singleton, created on first use.
  static CEntityDescLibrary* Get();

  CEntityDescLibrary();
  ~CEntityDescLibrary();
  CEntityDescLibrary(const CEntityDescLibrary&) = delete;
  CEntityDescLibrary& operator=(const CEntityDescLibrary&) = delete;

  bool LoadFile(const resFileId& file, int nested);
  // Read and resolved descriptions go; the aliases stay.
  void Clear();

  CEntityDesc* GetDesc(s32 index) const;
  s32 GetDescIndex(const char* name, const CTagList* tags) const;
  CEntityDesc* FindDesc(const char* name, const CTagList* tags) const;
  CEntityDesc* FindRawDesc(const char* name, const CTagList* tags) const;
  const char* ResolveAlias(const char* name, const CTagList* tags) const;
  // A new description owned by the caller and not listed; null when refused.
  CEntityDesc* LoadStandaloneDesc(const char* name, const resLock& lock) const;
  CEntityDesc* CloneDesc(const char* name, const CEntityDesc& description) const;
  void CollectRawDescs(dtl::vector<CEntityDesc*>* out) const;
  void FindDescsByTags(const dtl::vector<TName>& tags, dtl::vector<CEntityDesc*>* out, u32 typeMask) const;
  void FindDescsByTags(const CTagList& tags, dtl::vector<CEntityDesc*>* out, u32 typeMask) const;

  u32 GetDescCount() const { return mList ? mList->mResolved.size() : 0; }

 private:
  struct TRead;
  bool ReadFile(const resFileId& file, TRead& read, u32 depth);
  bool LoadAliases(const resFileId& file, TRead& read, u32 depth);
  bool AddDesc(const resFileId& file, const TName& name, const resLock& lock);
  void Resolve();
  bool Contains(const TName& name) const;

  TEntityDescList* mList;
  TAliasesMap* mAliases;
};

}  // namespace qoz::game

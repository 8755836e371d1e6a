#pragma once
// The process-wide store of animation sets and animation tables. An animation set says, for each
// animation mode and animation name, which files are the animation's variants, which options apply
// ("blend", "seq", "keep", or "none" for no animation) and which effects fire at which times. The
// sets come from one data file read at start-up; tables are built from a table file and the set of
// the same name on first request, cached by name and file, and live until the library goes.
#include "Entities/CAnimationsTable.h"
#include "qot/dtl/map.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CAnimationsTableLibrary {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  struct TEffect {
    float time = 0.0f;  // seconds from the animation's start
    TName name;
  };
  struct TMode {
    dtl::svector<resFileId> files;  // an empty file id is a variant without animation
    dtl::svector<TEffect> effects;
    u32 flags = 0;  // CAnimationData's blend, seq and keep bits
  };
  // Mode name to mode entry.
  using TAnim = dtl::map<TName, TMode>;
  // Animation name to its modes; owned.
  using TSet = dtl::map<TName, TAnim*>;
  struct TData {
    dtl::svector<CAnimationsTable*> tables;  // owned, in order of creation
    dtl::map<TName, TSet*> sets;             // owned
    ~TData();
    // Adds the set dictionary's modes to the named set; false when it is not a dictionary.
    bool LoadAnimSet(const TName& setName, const resLock& set);
    TMode* MakeMode(const TName& setName, const TName& anim, const TName& mode);
    const TMode* FindMode(const TName& setName, const TName& anim, const TName& mode) const;
  };

  // The singleton, created on first use.
  static CAnimationsTableLibrary* Get();

  CAnimationsTableLibrary();
  ~CAnimationsTableLibrary();
  CAnimationsTableLibrary(const CAnimationsTableLibrary&) = delete;
  CAnimationsTableLibrary& operator=(const CAnimationsTableLibrary&) = delete;

  // Reads every set of the sets document; false when its root is not a dictionary.
  bool LoadAnimSets(const resLock& root);
  bool LoadAnimSets(const resFileId& file);
  // The cached table of that name (ignoring case) and file, else a new one; null when it does not
  // load (a later request tries again).
  CAnimationsTable* GetTable(const char* name, const resFileId& file);
  // Appends every mode under which the set has the animation; false when either is absent.
  bool GetModes(const TName& set, const TName& anim, dtl::svector<TName>* out) const;
  // Appends the mode entry's files and ORs its option bits into flags; false when absent.
  bool GetFileIds(const TName& set, const TName& anim, const TName& mode, dtl::svector<resFileId>* out,
                  u32* flags) const;
  // Appends the mode entry's effects; false when absent.
  bool GetEffects(const TName& set, const TName& anim, const TName& mode, CAnimationsTable::TEffects* out) const;
  u32 GetTableCount() const { return mData ? mData->tables.size() : 0; }
  // Destroys every table, then the sets.
  void Clear();

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game

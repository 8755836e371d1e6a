#pragma once
// Named stats tables that entity descriptions apply as templates before their own stats, read from
// the stats-template file ("templates": name to stats dictionary).
#include "Data/CStatsTable.h"
#include "qot/dtl/map.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::game {

class CStatsLibrary {
 public:
  using TStatsTemplateList = dtl::map<qot::HashString<qot::CHStrMgrNS>, CStatsTable*>;

  // The singleton, created on first use.
  static CStatsLibrary* Get();

  CStatsLibrary() = default;
  ~CStatsLibrary() { Clear(); }
  CStatsLibrary(const CStatsLibrary&) = delete;
  CStatsLibrary& operator=(const CStatsLibrary&) = delete;

  // Replaces every template by the file's; false when the root is not a dictionary (no list then)
  // or its "templates" are refused (those read before the refusal stay).
  bool Load(const resFileId& file);
  bool LoadTemplates(const resLock& root);
  // The table whose name is exactly the text; null for a null name or none.
  CStatsTable* GetTemplate(const char* name) const;
  void Clear();
  const TStatsTemplateList* GetList() const { return mList; }

 private:
  TStatsTemplateList* mList = nullptr;
};

}  // namespace qoz::game

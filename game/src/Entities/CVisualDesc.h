#pragma once
// The visual parts of an entity description. CVisualDesc: visual files labelled with tags, and the
// rule that picks the file that best fits a set of tags (a gender, a level's theme, equipment).
// CAddVisualsDesc: the visuals added for carried ("on_item") and equipped ("on_equip") items, one
// CVisualDesc per item name, chosen by the owner's visual tags. CShaderParamsDesc: shader parameter
// names mapped to files that the presentation sets on the entity's visuals.
#include "Game/CTagList.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CVisualDesc {
 public:
  struct TVisualItemDesc {
    CTagList mTags;
    resFileId mFile;
  };
  struct TData {
    TData();
    CTagList mDefaultTags;  // the single tag "default"
    dtl::vector<TVisualItemDesc> mItems;
  };

  CVisualDesc();
  CVisualDesc(const CVisualDesc& other);
  CVisualDesc& operator=(const CVisualDesc& other);
  ~CVisualDesc();

  // Appends the items of a dictionary, an array of { class, file } or a single file. Refused: an
  // empty lock, an array without exactly one element of the class [ default ], a file outside the
  // data folders.
  bool Load(const resLock& lock);
  // Replaces the items by the source's; false without a record.
  bool Assign(const CVisualDesc& source);
  // The file whose tags best fit the given ones; false without items.
  bool FindVisual(const CTagList& tags, resFileId* out) const;
  bool FindDefaultVisual(resFileId* out) const;
  // Appends one { class, file } dictionary per item to the array when that form reads them back;
  // otherwise (items of the dictionary form) turns the empty cell into that dictionary. False for
  // an empty reference and for items that neither form gives back.
  bool Save(res::CEditResRef& cell) const;

  u32 GetItemCount() const { return mData ? mData->mItems.size() : 0; }

 private:
  bool Find(const CTagList& tags, resFileId* out, bool repeated) const;
  bool LoadArray(const resLock& lock);
  bool AddItem(const CTagList& tags, const resLock& file);
  bool SaveArray(res::CEditResRef& array) const;
  bool SaveDictionary(res::CEditResRef& dictionary) const;

  TData* mData = nullptr;
};

class CAddVisualsDesc {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  // Owned: entries stay put while the sorted map makes room for new names.
  using TVisualMap = dtl::map<TName, CVisualDesc*>;
  struct TData {
    TVisualMap mItems;
    TVisualMap mEquipment;
    CTagList mTags;
    ~TData();
    // A section stops at its first refused entry, and refuses the whole.
    bool LoadSection(TVisualMap& section, const resLock& lock);
  };

  CAddVisualsDesc();
  CAddVisualsDesc(const CAddVisualsDesc& other);
  ~CAddVisualsDesc();
  CAddVisualsDesc& operator=(const CAddVisualsDesc&) = delete;

  // Reads "add_visuals": { on_item { name visuals } on_equip { name visuals } }.
  bool Load(const resLock& lock);
  void Assign(const CAddVisualsDesc& source);
  void AddTag(const CTagList::TTag& tag);
  const CTagList* GetTags() const { return mData ? &mData->mTags : nullptr; }
  // Kind 0 the carried items, any other kind the equipment.
  u32 GetCount(s32 kind) const;
  // Kind 0 items, 1 equipment; null for another kind or an index past the end.
  const char* GetName(s32 kind, u32 index) const;
  // The full path (shared full-path buffer) of the entry's file that fits the tags, else its
  // default file; null when neither is found or for another kind.
  const char* GetVisualFile(s32 kind, u32 index) const;

 private:
  const TVisualMap* Section(s32 kind) const;

  TData* mData = nullptr;
};

class CShaderParamsDesc {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  struct TData {
    dtl::map<TName, TName> mParams;  // name to the file's full path
  };

  CShaderParamsDesc();
  CShaderParamsDesc(const CShaderParamsDesc& other);
  ~CShaderParamsDesc();
  CShaderParamsDesc& operator=(const CShaderParamsDesc&) = delete;

  // Reads "shader_params": name to file; pairs of other values are skipped, a file outside the data
  // folders refuses.
  bool Load(const resLock& lock);
  // Writes the source's pairs over this one's.
  void Merge(const CShaderParamsDesc& source);
  bool Save(res::CEditResRef& dictionary) const;
  // Empty when absent.
  TName GetValue(const TName& name) const;
  u32 GetCount() const { return mData ? mData->mParams.size() : 0; }
  // Null past the end.
  const char* GetName(u32 index) const;

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game

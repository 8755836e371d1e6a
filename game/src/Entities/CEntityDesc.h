#pragma once
// One kind of entity as data describes it: type, stats and stat templates, tags, starting items,
// presentation files, effects, awards, and the sub-descriptions kept as components (visuals, added
// visuals, shader parameters, action files, animation, weapon, projectile). A description may name
// a template whose values it inherits; Resolve folds a whole template chain into a fresh description,
// which becomes an entity's own.
#include "Data/CStatsTable.h"
#include "Game/CComponentContainer.h"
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

class CAnimDesc;
class CShopDesc;

class CEntityDesc : public CComponentContainer {
 public:
  using TName = qot::HashString<qot::CHStrMgrNS>;
  // Template chains and the "include" nesting of description files stop at this depth.
  static constexpr u32 kMaxTemplateDepth = 32;

  struct TStats {
    TStats() : mBase("base template") {}
    dtl::map<TName, CStatsTable*> mTemplates;  // tables of the stats library, not owned
    CStatsTable mBase;
  };
  using TItemList = dtl::vector<TName>;
  struct TItemsMap : dtl::map<TName, TItemList> {};
  struct TTags : dtl::vector<TName> {};
  struct TEffects {
    dtl::map<TName, TTags> mOnDamaged;
    TTags mOnDead;
    TTags mOnCreated;
  };
  struct TAnimatedObjects {
    struct TObject {
      resFileId mObject;
      resFileId mAnimation;
    };
    dtl::vector<TObject> mObjects;
  };
  struct TData {
    dtl::vector<u32> mSerializableStats;
    CTagList mVisualTags;
  };

  CEntityDesc();
  // Not copied: effects, animated objects, visual tags, gender and owner type.
  CEntityDesc(const CEntityDesc& other);
  ~CEntityDesc();
  CEntityDesc& operator=(const CEntityDesc&) = delete;

  // Reads one description under its name; false refuses it (the caller destroys it).
  bool Load(const char* name, const resLock& lock);
  // Folds the source's template chain, deepest first, into the destination. nested is 0 for the
  // outermost call.
  static bool Resolve(const CEntityDesc* source, CEntityDesc* destination, s32 ownerType, s32 gender, int nested);
  // Adds a dictionary under the description's name to the given dictionary.
  bool Save(res::CEditResRef& dictionary) const;

  void SetName(const char* name);
  const char* GetName() const { return mName; }
  void AddItem(const TName& item, const TName& group);
  // at front 1 inserts the tag first.
  void AddTag(const TName& tag, int atFront);
  void SetGender(s32 gender);
  // The gender, and the body type's name ("male", "female") as a tag; -1 sets no tag.
  void SetBodyType(s32 bodyType);
  // Lists the template under the key of the worn equipment (once per key).
  void AddEquipment(const TName& templateName, const TName& key);
  // The worn equipment by key; null when nothing is worn.
  const TItemsMap* GetEquipment() const { return mEquipment; }
  void AddVisualTag(const TName& tag);
  const CStatsTable& GetStats() const { return mStats->mBase; }
  CStatsTable& GetStats() { return mStats->mBase; }
  void AddStatsToBase(const CStatsTable& stats) { mStats->mBase.AddStats(stats); }
  const dtl::map<TName, CStatsTable*>& GetStatTemplates() const { return mStats->mTemplates; }

  u32 GetNumTags() const { return mTags ? mTags->size() : 0; }
  TName GetTag(u32 index) const { return index < GetNumTags() ? (*mTags)[index] : TName(); }
  bool HasTag(const TName& tag) const { return mTags && mTags->contains(tag); }
  // Copies the item map into the given one; true when it is then not empty.
  bool GetItems(TItemsMap* out) const;
  // Appends the damage effects whose tags hold "any" or a tag of the damaging description.
  bool GetOnDamagedEffects(const CEntityDesc* damaging, dtl::vector<TName>* out) const;
  u32 GetOnCreatedEffects(const TName** first) const;
  u32 GetOnDeadEffects(const TName** first) const;
  const CTagList& GetVisualTags() const { return mData->mVisualTags; }
  // The full path (shared full-path buffer) of the visual file that best fits the tags, the visual
  // tags when none are given; "" when nothing fits, null without visuals.
  const char* GetVisualFile(const CTagList* tags) const;
  // Null when missing or empty.
  const char* GetAwardsFile() const { return (mAwards && *mAwards) ? mAwards : nullptr; }
  const char* GetShadowFile() const { return mShadow; }
  const char* GetIconFile() const { return mIcon; }
  u32 GetNumAnimatedObjects() const { return mAnimatedObjects ? mAnimatedObjects->mObjects.size() : 0; }
  const char* GetAnimatedObjectFile(u32 index) const;
  const char* GetAnimatedObjectAnimation(u32 index) const;
  // The weapon's table for that owner type when the weapon description answers one, else the own.
  const CAnimDesc* GetAnimDesc(s32 ownerType) const;
  u32 GetSerializableStats(const u32** first) const;

  char* mName = nullptr;
  const CEntityDesc* mTemplate = nullptr;
  s32 mGender = -1;
  s32 mType = -1;
  s32 mOwnerType = -1;
  char* mShadow = nullptr;
  char* mAwards = nullptr;
  char* mGroup = nullptr;
  char* mIcon = nullptr;
  TStats* mStats = nullptr;
  TItemsMap* mItems = nullptr;
  TTags* mTags = nullptr;
  TEffects* mEffects = nullptr;
  TAnimatedObjects* mAnimatedObjects = nullptr;
  CShopDesc* mShopItem = nullptr;
  TData* mData = nullptr;
  // The entity templates the player's profile dresses the description with, by key.
  TItemsMap* mEquipment = nullptr;

 private:
  static bool ResolveLevel(const CEntityDesc* source, CEntityDesc* destination, s32 ownerType, s32 gender, int nested,
                           u32 depth);
  bool LoadEffects(const resLock& lock);
  void AddTagTo(TTags*& tags, const TName& tag, bool atFront);
};

}  // namespace qoz::game

#pragma once
// The level component that creates, owns, finds and destroys the level's entities. Creation
// requests (TMsgCreateEntity on "Level") get an id from one of sixteen id spaces (the id's top four
// bits; the low 28 count), a description (the level's own first, then the library's), and are
// built, filed by entity type and announced. It also keeps the level's placed objects, read from the
// level entities file with their placements, answers searches and visibility checks, and writes the
// placed objects back.
#include "Entities/CPositionDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Data/StatsMessages.h"
#include "Game/WeakPtr.h"
#include "Level/EntityMgrMessages.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resFileId.h"

namespace qoz::game {

class CChannel;
class CEntity;
class CEntityDesc;
class CLevel;
class CTagList;

class CEntityMgr : public CWeakRefTarget {
 public:
  using TName = qot::HashStringNS;
  static constexpr u32 kIdSpaces = 16;
  static constexpr u32 kIdSpaceShift = 28;
  static constexpr u32 kIdNumberMask = 0x0FFFFFFFu;
  // The level keeps at most this many descriptions of its own: far more than a level places, and a
  // bound on the work of an entities file that lists more.
  static constexpr u32 kMaxLevelEntityDescs = 2048;
  // The data-file entry of the level entities file.
  static constexpr u32 kEntitiesFileEntry = 8;

  struct TEntityDesc {
    CEntityDesc* mDescription = nullptr;  // owned
    CPositionDesc mPlacement;
  };

  explicit CEntityMgr(CLevel* level);
  // Every entity (first first), then the level's descriptions.
  ~CEntityMgr();
  CEntityMgr(const CEntityMgr&) = delete;
  CEntityMgr& operator=(const CEntityMgr&) = delete;

  // Reads data-file entry 8 and creates its placed objects. No file named: true, nothing made. False
  // for a file that does not load as a dictionary, and when the last placed object could not be
  // made; the others still are.
  bool CreateLevelEntities();
  // Reads the placed objects of an "entities" file root; what CreateLevelEntities does once the file
  // is open.
  bool CreateLevelEntities(const resLock& root);

  // Appends in list order; nothing for a type outside 0 to 11.
  void GetEntitiesOfType(s32 type, dtl::vector<const CEntity*>* out) const;
  CEntity* FindEntity(s32 id) const;
  CEntity* FindEntityByName(const char* name) const;
  CEntityDesc* FindEntityDesc(const char* name, const CTagList* tags) const;
  // Takes ownership on success; null, nothing added (the caller keeps the description), when the
  // name is already present or the level holds kMaxLevelEntityDescs.
  TEntityDesc* AddEntityDesc(const char* name, CEntityDesc* description);
  const TEntityDesc* FindLevelEntityDesc(const char* name) const;
  u32 GetLevelEntityDescCount() const { return mDescs.size(); }
  // From the space of the word's top four bits; numbers wrap within the low 28 bits.
  s32 NewEntityId(u32 idSpaceWord);
  // Types 0 to 11, each list in order; null at the end.
  CEntity* GetFirstEntity();
  CEntity* GetNextEntity();
  u32 GetEntityCount() const;
  bool SaveLevelEntities(const resFileId& file) const;

  void OnCreateEntity(const TMsgCreateEntity* msg, CChannel* channel);
  void OnDestroyEntity(const TMsgDestroyEntity* msg);
  void OnCreateEntityDesc(const TMsgCreateEntityDesc* msg);
  void OnDestroyEntityDesc(const TMsgDestroyEntityDesc* msg);
  void OnSetLevelEntityDescPosition(const TMsgSetLevelEntityDescPosition* msg);
  void OnCheckVisibility(const TMsgCheckVisibility* msg);
  void OnFindEntities(const TMsgFindEntities* msg, CChannel* channel);
  void OnFindEntity(const TMsgFindEntity* msg);
  void OnFindEntityDesc(const TMsgFindEntityDesc* msg, CChannel* channel);
  void OnSyncEntitiesId(const TMsgSyncEntitiesId* msg);
  void OnEntityCreated(const TMsgEntityCreated* msg);
  void OnQueryEntityHasTags(const TMsgQueryEntityHasTags* msg);
  void OnStatChanged(const TMsgStatChanged* msg, CChannel* channel);

 private:
  using TList = dtl::vector<CEntity*>;

  bool CreatePlacedEntity(const TName& name, const resLock& node);
  TEntityDesc* FindDescEntry(const char* name);
  // Unlinks the entity from its list; false when it is in none.
  bool Unlink(CEntity* entity);
  void DestroyEntity(CEntity* entity);
  bool Sees(const CEntity* viewer, const CEntity* entity);

  CLevel* mLevel;
  dtl::map<TName, TEntityDesc> mDescs;
  TList mLists[ENTITY_TYPE_COUNT];
  s32 mCursorType = 0;
  u32 mCursorIndex = 0;
  s32 mNextIds[kIdSpaces];
  qotNetInt64 mCurrentOwner;
  // The id of what the last finished creation request built and left alive, -1 for nothing.
  s32 mLastBuiltId = -1;
};

}  // namespace qoz::game

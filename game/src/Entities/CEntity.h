#pragma once
// Everything that lives in a level: a set of components chosen by the entity's type and its
// description, and the entity's own channel, through which they talk to each other and, linked into
// the level's "Entities" channel, hear what is sent to every entity.
#include "Entities/CPositionDesc.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CComponentContainer.h"
#include "Game/WeakPtr.h"

namespace qoz::game {

class CEntityDesc;
class IEntityLevel;

class CEntity : public CComponentContainer, public CWeakRefTarget {
 public:
  static constexpr u32 kNameSize = 32;

  CEntity();
  // Components last-attached first, then the description.
  ~CEntity();
  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  // Takes ownership of the description. False (the entity manager then destroys the entity) for a
  // null description, an id of -1, stats that cannot be copied, a component that cannot be made, a
  // presentation or a character's animator that does not initialise.
  bool Init(const char* name, CEntityDesc* description, s32 id, const CPositionDesc& placement, IEntityLevel* level,
            s32 libraryIndex);

  // -1 without a description.
  s32 GetType() const;
  // Null without a description.
  const char* GetGroup() const;
  float GetStat(u32 statId, float def) const;

  void OnQueryEntityChannel(const TMsgQueryEntityChannel* msg);

  s32 mId = -1;
  char mName[kNameSize] = {};
  CEntityDesc* mDescription = nullptr;
  s32 mLibraryIndex = -1;
  CChannel mChannel;
  CChannel* mLevelChannel = nullptr;

 private:
  template <class T>
  bool Attach(T* component);
};

}  // namespace qoz::game

// The entities tool's requests as the remote editor sends them: create (archetype, layer and entity
// names typed by the user, a screen point), duplicate (of a name, with its trailing number) and the
// inspector's properties (positions and rotations of any bits). Names are checked before anything
// reaches the level, nothing typed adds keys to the description text, and every edit ends in a
// level that still holds what it held.
//
// Input: a first byte choosing the request, then three names separated by NUL bytes, then the rest
// read as floats.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Entities/CEntity.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/EntityMessages.h"
#include "FuzzArchetypes.h"
#include "FuzzGameDocument.h"
#include "FuzzLevel.h"
#include "FuzzOneFileSystem.h"
#include "Game/CChannel.h"
#include "Level/CEntityMgr.h"
#include "Level/CLevel.h"
#include "Level/EntityMgrMessages.h"
#include "Level/LevelMessages.h"
#include "Tools/CEditableEntity.h"
#include "Tools/CEntitiesTool.h"
#include "gut/EntityManager.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/ResModule.h"
#include "res/CRes.h"
#include "res/ResFile.h"

using namespace qoz;
using namespace qoz::game;

namespace {

using NS = qot::HashStringNS;

// Places an entity of a description given as text, as a level's entities file would.
CEntity* Place(CLevel& level, const char* name, const char* text, s32 id) {
  res::CRes description;
  qot::CMemInputStream in(text, u32(std::strlen(text)));
  if (!res::ParseTextToRes(&in, description)) return nullptr;
  TMsgCreateEntityDesc desc;
  std::snprintf(desc.mName, sizeof desc.mName, "%s", name);
  desc.mDescription = resLock(&description);
  level.GetLevelChannel()->SendMessage(desc);
  TMsgCreateEntity create;
  create.mRequest = NextCreateRequest();
  std::snprintf(create.mEntityName, sizeof create.mEntityName, "%s", name);
  std::snprintf(create.mDescName, sizeof create.mDescName, "%s", name);
  create.mEntityId = id;
  level.GetLevelChannel()->SendMessage(create);
  return level.GetEntityMgr()->FindEntity(id);
}


struct TReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  std::string Name() {
    std::string out;
    while (at < size && data[at] != 0) out.push_back(char(data[at++]));
    if (at < size) ++at;
    return out;
  }
  float Float() {
    float f = 0.0f;
    if (at + 4 <= size) std::memcpy(&f, data + at, 4);
    at += 4;
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size == 0) return 0;
  // A harness without its archetype would refuse every creation before the checks worth fuzzing.
  if (!qoz::fuzz::LoadCrateArchetype()) std::abort();
  CLevelDesc* levelDesc = fuzzres::EmptyLevelDesc();
  if (!levelDesc) return 0;
  TReader in{data, size, 1};
  const uint8_t request = data[0] % 4;
  const std::string archetype = in.Name(), layer = in.Name(), name = in.Name();
  {
    CChannel application("Application");
    CLevel level;
    if (!level.Init(qotNetInt64(1LL), levelDesc, nullptr)) return 0;
    CEntitiesTool* tool = CEntitiesTool::GetInstance();
    if (!tool) return 0;
    application.SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), &level});
    CEntity* crate = Place(level, "crate_7", "{ .type dummy .group props }", 1);
    CEntity* area = Place(level, "area", "{ .type tagged_area .stats { .width [ 4 ] .height [ 2 ] } }", 2);
    level.GetLevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReady, qotNetInt64(), nullptr});
    const u32 placed = level.GetEntityMgr()->GetLevelEntityDescCount();

    switch (request) {
      case 0: {
        CPropTable params;
        params.CreateBody();
        const float x = in.Float(), y = in.Float();
        if (std::isfinite(x) && std::isfinite(y) && x >= 0.0f && y >= 0.0f && x < 4e9f && y < 4e9f)
          params.Add<GVec2<u32>>(NS("ScreenCoords"), GVec2<u32>(u32(x), u32(y)));
        // A layer of that name already there, as a level's group of any spelling makes one.
        if ((data[0] & 4) && tool->GetEntityAPI()) tool->GetEntityAPI()->CreateManager(NS(layer.c_str()));
        const int made = tool->CreateEntity(NS(archetype.c_str()), NS(layer.c_str()), NS(name.c_str()), params);
        // Only identifiers of at most 31 characters are ever sent on.
        if (made && (!CEntitiesTool::IsValidName(name.c_str()) || !CEntitiesTool::IsValidName(archetype.c_str()) ||
                     !CEntitiesTool::IsValidName(layer.c_str())))
          std::abort();
        // A created description names its archetype and layer, and nothing else.
        if (made && level.GetEntityMgr()->GetLevelEntityDescCount() > placed + 1) std::abort();
        break;
      }
      case 1: {
        char out[256];
        tool->MakeDuplicateName(out, sizeof out, name.c_str());
        if (std::strlen(out) >= sizeof out) std::abort();
        NS copy;
        if (crate) tool->DuplicateEntity(crate, copy);
        break;
      }
      default: {
        EntityAPI* layers = tool->GetEntityAPI();
        const dtl::CRefPtr<EntityManager> manager =
            layers ? layers->FindManager(NS(request == 2 ? "props" : "Default")) : nullptr;
        const dtl::CRefPtr<Entity> entity = manager && manager->GetEntityCount() ? manager->GetEntity(0) : nullptr;
        if (!entity) break;
        CPropTable properties;
        properties.CreateBody();
        const float p[3] = {in.Float(), in.Float(), in.Float()};
        const float q[4] = {in.Float(), in.Float(), in.Float(), in.Float()};
        properties.Add<GVec3<float>>(NS("Position"), GVec3<float>(p[0], p[1], p[2]));
        properties.Add<numeric::TQuaternion<float>>(NS("Rotation"),
                                                    numeric::TQuaternion<float>(q[0], q[1], q[2], q[3]));
        entity->SetReadOnly(!name.empty() && name[0] == 'L');
        entity->SetProperties(properties);
        // What the inspector set is a place: never a number that is none.
        const CEntityMgr::TEntityDesc* stored =
            level.GetEntityMgr()->FindLevelEntityDesc(request == 2 ? "crate_7" : "area");
        if (stored && !(std::isfinite(stored->mPlacement.mPosition.x) &&
                        std::isfinite(stored->mPlacement.mPosition.y) && std::isfinite(stored->mPlacement.mPosition.z)))
          std::abort();
        break;
      }
    }
    (void)area;
    CEntitiesTool::DestroyInstance();
  }
  EntityAPI::Destroy();
  return 0;
}

// The entities tool on the game's own arena: its layers follow the level, editor mode, and the
// operations that change the level down to the saved entities file read again by a fresh level.
#include <gtest/gtest.h>

#include <strings.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/EntityMessages.h"
#include "Level/CLevelCarpet.h"
#include "Nav/CRcNavMesh.h"
#include "ToolsFixture.h"
#include "gfx/api/CAPI.h"
#include "qot/bindings/DragEvents.h"
#include "qot/bindings/qotSelection.h"
#include "res/resFileId.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

GVec3<float> PlacementOf(const CEntity* entity) {
  if (const CMotor* motor = entity->GetComponent<CMotor>()) return motor->GetPosition().mPosition;
  if (const CPositionDesc* placement = entity->GetComponent<CPositionDesc>()) return placement->mPosition;
  return GVec3<float>(NAN, NAN, NAN);
}

// Where the ray through the screen's centre from the level's camera meets the navigation mesh.
bool CentreOnMesh(CLevel* level, GVec3<float>& out) {
  const gfxScnCam camera = level->GetComponent<CLevelCarpet>()->GetLevelCamera();
  if (camera.IsEmpty()) return false;
  GVec3<float> origin, direction;
  if (!camera.GetPickRay(640, 360, origin, direction)) return false;
  u32 polygon = 0;
  return level->GetComponent<CRcNavMesh>()->Raycast(origin, direction * 1000.0f, &polygon, &out);
}

TEST_F(EntitiesToolArena, ACrateMadeDuplicatedMovedAndSavedIsThereWhenTheLevelLoadsAgain) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->GetEntityMgr()->GetLevelEntityDescCount(), 12u);
  const u32 entities = level->GetEntityMgr()->GetEntityCount();
  // Every placed object of the arena moves or stands somewhere: all twelve are editable, the areas
  // in their group's layer, the others (without a group) in "Default".
  EXPECT_EQ(LayerSize("Default"), 7u);
  EXPECT_EQ(LayerSize("areas"), 5u);

  Tool()->SetEditorMode(true);
  ASSERT_TRUE(Tool()->IsEditorMode());

  // The developer turns the camera to the west side of the floor; a crate of the archetype goes
  // under the centre of the screen.
  const gfxScnCam camera = level->GetComponent<CLevelCarpet>()->GetLevelCamera();
  ASSERT_FALSE(camera.IsEmpty());
  camera.SetLookAt(GVec3<float>(-6.0f, -10.0f, 12.0f), GVec3<float>(-6.0f, 6.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 1.0f));
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate"), NoParams()), 1);
  EXPECT_EQ(level->GetEntityMgr()->FindEntityByName("crate"), nullptr);  // the entity follows a frame later
  Flush(1);
  CEntity* crate = level->GetEntityMgr()->FindEntityByName("crate");
  ASSERT_NE(crate, nullptr);
  GVec3<float> centre;
  ASSERT_TRUE(CentreOnMesh(level, centre));
  const GVec3<float> placed = PlacementOf(crate);
  EXPECT_NEAR(placed.x, centre.x, 1e-4f);
  EXPECT_NEAR(placed.y, centre.y, 1e-4f);
  EXPECT_NEAR(placed.z, centre.z, 1e-4f);
  EXPECT_NEAR(placed.x, -6.0f, 0.2f);
  EXPECT_NEAR(placed.y, 6.0f, 0.2f);
  CEditableEntity* editable = Editable("props", "crate");
  ASSERT_NE(editable, nullptr);
  EXPECT_EQ(editable->GetEntity(), crate);

  // Duplicated at once into crate_2, which is moved.
  editable->Duplicate();
  CEntity* copy = level->GetEntityMgr()->FindEntityByName("crate_2");
  ASSERT_NE(copy, nullptr);
  CEditableEntity* copyEditable = Editable("props", "crate_2");
  ASSERT_NE(copyEditable, nullptr);
  copyEditable->SetPosition(GVec3<float>(3.0f, -6.0f, 0.0f));
  EXPECT_EQ(PlacementOf(copy).x, 3.0f);
  EXPECT_EQ(copyEditable->GetBox()->mPosition.y, -6.0f);

  // Saved over the level's entities file, then the level loads again from it.
  ASSERT_EQ(Tool()->SaveLevelEntities(resFileId("data/levels/entities/arena.bin")), 1);
  Tool()->SetEditorMode(false);
  UnloadLevel();
  EXPECT_EQ(LayerSize("props"), 0u);
  CLevel* again = LoadArena();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetEntityMgr()->GetLevelEntityDescCount(), 14u);
  EXPECT_EQ(again->GetEntityMgr()->GetEntityCount(), entities + 2);
  const CEntity* crateAgain = again->GetEntityMgr()->FindEntityByName("crate");
  const CEntity* copyAgain = again->GetEntityMgr()->FindEntityByName("crate_2");
  ASSERT_NE(crateAgain, nullptr);
  ASSERT_NE(copyAgain, nullptr);
  EXPECT_NEAR(PlacementOf(crateAgain).x, placed.x, 1e-3f);
  EXPECT_NEAR(PlacementOf(crateAgain).y, placed.y, 1e-3f);
  EXPECT_NEAR(PlacementOf(copyAgain).x, 3.0f, 1e-3f);
  EXPECT_NEAR(PlacementOf(copyAgain).y, -6.0f, 1e-3f);
  EXPECT_STREQ(copyAgain->GetGroup(), "props");
  EXPECT_NE(Editable("props", "crate_2"), nullptr);
  EXPECT_NE(again->GetEntityMgr()->FindEntityByName("barrel_west"), nullptr);
}

TEST_F(EntitiesToolArena, DuplicateNamesCountOnFromTheTrailingNumber) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  for (const char* name : {"crate_2", "crate_8", "box_1", "lid_2"}) {
    ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS(name), NoParams()), 1) << name;
    Flush(1);
  }
  // lid_2 is destroyed in play: the level keeps its description, and a copy under its name would be
  // made of that one.
  const CEntity* lid = level->GetEntityMgr()->FindEntityByName("lid_2");
  ASSERT_NE(lid, nullptr);
  LevelChannel()->SendMessage(TMsgDestroyEntity{lid->mId, lid->GetType()});
  Flush(2);
  ASSERT_EQ(level->GetEntityMgr()->FindEntityByName("lid_2"), nullptr);
  struct TCase {
    const char* base;
    const char* expected;
  };
  const TCase cases[] = {
      {"crate", "crate_3"},    // crate_2 is taken
      {"CRATE", "CRATE_3"},    // names compare without case
      {"crate_7", "crate_9"},  // crate_8 is taken
      {"crate7", "crate7_2"},  // no separator before the digits
      {"box_1", "box_2"},
      {"lid", "lid_3"},
      {"barrel_west", "barrel_west_2"},
      {"crate_", "crate__2"},
      // Digits an int cannot hold stay in the stem rather than overflow.
      {"crate_99999999999", "crate_99999999999_2"},
      {"crate_999999999", "crate_1000000000"},
  };
  for (const TCase& c : cases) {
    char out[256];
    Tool()->MakeDuplicateName(out, sizeof out, c.base);
    EXPECT_STREQ(out, c.expected) << c.base;
  }
}

TEST_F(EntitiesToolArena, CreationChecksItsNamesBeforeSendingAnything) {
  // Without a level nothing is made.
  EXPECT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate"), NoParams()), 0);
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  struct TCase {
    const char* archetype;
    const char* layer;
    const char* name;
    const char* box;  // null: created
  };
  const std::string longest(31, 'c'), tooLong(32, 'c');
  // A layer a level's group made, with a name no one could type: never formatted into the text.
  const char* openLayer = "x .stats { .life [ 1 ] }";
  Tool()->GetEntityAPI()->CreateManager(NS(openLayer));
  const TCase cases[] = {
      {"crate", "props", "barrel_west", "Error creating entity. Duplicated entity name"},
      {"crate", "props", "BARREL_WEST", "Error creating entity. Duplicated entity name"},
      {"crate", "props", "", "Invalid entity name"},
      {"crate", "props", "two words", "Invalid entity name"},
      {"crate", "props", "x }\n.group y { .z", "Invalid entity name"},
      {"crate", "props", tooLong.c_str(), "Invalid entity name"},
      {"crate\n.stats { .life [ 1 ] }", "props", "crate_a", "Invalid archetype name"},
      {"no_such_kind", "props", "crate_f", "Invalid archetype name"},
      {"crate", "", "crate_b", "Invalid entity manager name"},
      {"crate", "a }", "crate_c", "Invalid entity manager name"},
      {"crate", openLayer, "crate_e", "Invalid entity manager name"},
      {"crate", "props", longest.c_str(), nullptr},
      {"crate", "new_layer", "crate_d", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    mExposer.Clear();
    const u32 before = level->GetEntityMgr()->GetLevelEntityDescCount();
    const int made = Tool()->CreateEntity(NS(c.archetype), NS(c.layer), NS(c.name), NoParams());
    Flush(1);
    if (c.box) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{c.box});
      EXPECT_EQ(level->GetEntityMgr()->GetLevelEntityDescCount(), before);
    } else {
      EXPECT_EQ(made, 1);
      EXPECT_TRUE(mExposer.Boxes().empty());
      const CEntity* entity = level->GetEntityMgr()->FindEntityByName(c.name);
      ASSERT_NE(entity, nullptr);
      // The editable copy has the entity's whole name: nothing was cut to fit the messages.
      EXPECT_NE(Editable(c.layer, c.name), nullptr);
    }
  }
  EXPECT_EQ(LayerSize("new_layer"), 1u);
}

TEST_F(EntitiesToolArena, ThePlacementFollowsTheScreenPointOrStaysAtTheOrigin) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  // A camera turned to the sky: the ray through the centre meets no mesh, the crate stands at the
  // world origin.
  const gfxScnCam camera = level->GetComponent<CLevelCarpet>()->GetLevelCamera();
  ASSERT_FALSE(camera.IsEmpty());
  camera.SetLookAt(GVec3<float>(0.0f, 0.0f, 5.0f), GVec3<float>(0.0f, 10.0f, 20.0f), GVec3<float>(0.0f, 0.0f, 1.0f));
  GVec3<float> centre;
  ASSERT_FALSE(CentreOnMesh(level, centre));
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate_sky"), NoParams()), 1);
  // Far off the screen's edge, too.
  CPropTable far = NoParams();
  far.Add<GVec2<u32>>(NS("ScreenCoords"), GVec2<u32>(0xFFFFFFF0u, 0xFFFFFFF0u));
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate_far"), far), 1);
  Flush(1);
  const CEntity* skyCrate = level->GetEntityMgr()->FindEntityByName("crate_sky");
  ASSERT_NE(skyCrate, nullptr);
  EXPECT_EQ(PlacementOf(skyCrate), GVec3<float>(0.0f, 0.0f, 0.0f));
  const CEntity* farCrate = level->GetEntityMgr()->FindEntityByName("crate_far");
  ASSERT_NE(farCrate, nullptr);
  EXPECT_EQ(PlacementOf(farCrate), GVec3<float>(0.0f, 0.0f, 0.0f));

  // A dropped point: under that pixel rather than the centre.
  camera.SetLookAt(GVec3<float>(-6.0f, -10.0f, 12.0f), GVec3<float>(-6.0f, 6.0f, 0.0f), GVec3<float>(0.0f, 0.0f, 1.0f));
  GVec3<float> origin, direction, hit;
  ASSERT_TRUE(camera.GetPickRay(760, 420, origin, direction));
  u32 polygon = 0;
  ASSERT_TRUE(level->GetComponent<CRcNavMesh>()->Raycast(origin, direction * 1000.0f, &polygon, &hit));
  CPropTable dropped = NoParams();
  dropped.Add<GVec2<u32>>(NS("ScreenCoords"), GVec2<u32>(760, 420));
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate_dropped"), dropped), 1);
  Flush(1);
  const CEntity* droppedCrate = level->GetEntityMgr()->FindEntityByName("crate_dropped");
  ASSERT_NE(droppedCrate, nullptr);
  EXPECT_NEAR(PlacementOf(droppedCrate).x, hit.x, 1e-4f);
  EXPECT_NEAR(PlacementOf(droppedCrate).y, hit.y, 1e-4f);
  EXPECT_GT(PlacementOf(droppedCrate).x, -6.0f);
}

TEST_F(EntitiesToolArena, TheDialogsProposeAFreeNameAndCreateWhatWasAnswered) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  // Cancelled: nothing.
  EXPECT_EQ(Tool()->ShowCreateEntityDialog(NS("crate"), NoParams()), 0);
  mExposer.mAnswer = true;
  ASSERT_EQ(Tool()->ShowCreateEntityDialog(NS("crate"), NoParams()), 1);
  NS proposed;
  ASSERT_TRUE(mExposer.mProposed.GetValue<NS>(NS("Entity name"), proposed));
  EXPECT_STREQ(proposed.c_str(), "crate");
  Flush(1);
  EXPECT_TRUE(Tool()->HasEditableEntity("crate"));
  // The prompt with the user's own name.
  mExposer.mValues = {{"Value", "crate_top"}};
  ASSERT_EQ(Tool()->CreateEntityWithPrompt(NS("crate"), NS("props"), NoParams()), 1);
  Flush(1);
  EXPECT_NE(level->GetEntityMgr()->FindEntityByName("crate_top"), nullptr);
  // A drop from another sender is no archetype drag; a marked drop opens the dialog for names only.
  CPropTable drop;
  drop.CreateBody();
  qot::ui::SetDragCase(drop, 1);
  dtl::vector<qotBindedProperty> data;
  CPropTable named;
  named.CreateBody();
  named.Add<NS>(NS("Value"), NS("crate"));
  CPropTable unnamed;
  unnamed.CreateBody();
  unnamed.Add<int>(NS("Value"), 3);
  data.push_back(qotBindedProperty(unnamed));
  data.push_back(qotBindedProperty(named));
  drop.Add<dtl::vector<qotBindedProperty>>(NS("Data"), data);
  mExposer.Clear();
  Tool()->GetDragListener()->OnDrop(drop, 640, 360);
  EXPECT_EQ(mExposer.mCalls, std::vector<std::string>{"Query Instantiate params"});
  // Only a drag of the editor's own list is taken.
  CPropTable over;
  over.CreateBody();
  Tool()->GetDragListener()->OnDragOver(over);
  EXPECT_EQ(qot::ui::GetDragCase(over), 0);
}

TEST_F(EntitiesToolArena, LayersFollowTheLevel) {
  // An empty level gets the one layer "default".
  CLevel* empty = NewLevel();
  mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), empty});
  ASSERT_TRUE(empty->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  FlushLoading(10);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(2);
  EntityAPI* layers = Tool()->GetEntityAPI();
  ASSERT_EQ(layers->GetManagerCount(), 1u);
  EXPECT_EQ(strcasecmp(layers->GetManager(0)->GetName().c_str(), "default"), 0);
  // An entity created into a layer that does not exist does not appear; one without a motor or a
  // placement never does.
  CreateEntity("ink_refill", 900);
  EXPECT_EQ(layers->FindManager(NS("pickups")), nullptr);
  EXPECT_EQ(layers->GetManagerCount(), 1u);
  layers->CreateManager(NS("weapons"));
  CreateEntity("reed_rifle", 902);
  EXPECT_EQ(LayerSize("weapons"), 0u);
  // One without a group joins "Default", which is the empty level's layer (names ignore case).
  CEntity* marker = CreateEntity("marker", 904);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(LayerSize("Default"), 1u);
  // Destroying it takes its copy out of every layer that holds one.
  const dtl::CRefPtr<EntityManager> other = layers->CreateManager(NS("other"));
  dtl::CRefPtr<CEditableEntity> second(cfg::CreateObject<CEditableEntity>(0, cfg::TMemoryMonitorInfo(), NS("again")));
  second->Bind(marker);
  other->AddEntity(dtl::CRefPtr<Entity>(second.get()));
  second.reset();
  LevelChannel()->SendMessage(TMsgDestroyEntity{904, marker->GetType()});
  EXPECT_EQ(LayerSize("Default"), 0u);
  EXPECT_EQ(LayerSize("other"), 0u);
  // Entities sharing a name share one copy; the level loading again over them loses none of them.
  CEntity* twinA = CreateEntity("marker", 905);
  CEntity* twinB = CreateEntity("marker", 906);
  ASSERT_TRUE(twinA && twinB);
  ASSERT_STREQ(twinA->mName, twinB->mName);
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelReady, qotNetInt64(), nullptr});
  Flush(2);
  EXPECT_NE(mLevel->GetEntityMgr()->FindEntity(905), nullptr);
  EXPECT_NE(mLevel->GetEntityMgr()->FindEntity(906), nullptr);
  // The level going away empties the layers and forgets it.
  UnloadLevel();
  EXPECT_EQ(layers->GetManagerCount(), 0u);
  EXPECT_EQ(Tool()->GetLevel(), nullptr);
}

TEST_F(EntitiesToolArena, EditorModeNeedsALevelAndChangesOnce) {
  Tool()->SetEditorMode(true);
  EXPECT_FALSE(Tool()->IsEditorMode());
  EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{"A level must be loaded in order to enter editor mode"});
  ASSERT_NE(LoadArena(), nullptr);
  mExposer.Clear();
  Tool()->SetEditorMode(true);
  Tool()->SetEditorMode(true);
  EXPECT_TRUE(Tool()->IsEditorMode());
  EXPECT_TRUE(mExposer.Boxes().empty());
  // The level going and coming back keeps the editor on, over the new level's copies.
  UnloadLevel();
  EXPECT_TRUE(Tool()->IsEditorMode());
  ASSERT_NE(LoadArena(), nullptr);
  EXPECT_TRUE(Tool()->IsEditorMode());
  EXPECT_EQ(LayerSize("areas"), 5u);
  Tool()->SetEditorMode(false);
  EXPECT_FALSE(Tool()->IsEditorMode());
}

}  // namespace
}  // namespace qoz::test

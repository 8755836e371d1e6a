// The editable entities of the arena's placed objects: their boxes, inspector edits turned into move
// orders, deletion and duplication through the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "ToolsFixture.h"
#include "qot/bindings/qotSelection.h"
#include "support/MessageRecorder.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;
using TQuat = numeric::TQuaternion<float>;

void ExpectBox(const CBox* box, GVec3<float> minimum, GVec3<float> maximum) {
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->mMinimum, minimum);
  EXPECT_EQ(box->mMaximum, maximum);
}

CPropTable Edit(const char* key, const GVec3<float>& value) {
  CPropTable table;
  table.CreateBody();
  table.Add<GVec3<float>>(NS(key), value);
  return table;
}

TEST_F(EntitiesToolArena, BoxesFollowTheEntityKindAndItsSize) {
  ASSERT_NE(LoadArena(), nullptr);
  // A tagged area without a scene object: its "width" and "height", and it follows their changes.
  CEditableEntity* area = Editable("areas", "area_west_base");
  ASSERT_NE(area, nullptr);
  ExpectBox(area->GetBox(), {-2.0f, -6.0f, -0.5f}, {2.0f, 6.0f, 1.0f});
  area->GetEntity()->mChannel.SendMessage(TMsgSetStat{GetStatId("width"), 6.0f, false});
  ExpectBox(area->GetBox(), {-3.0f, -6.0f, -0.5f}, {3.0f, 6.0f, 1.0f});
  area->GetEntity()->mChannel.SendMessage(TMsgSetStat{GetStatId("life"), 9.0f, false});
  ExpectBox(area->GetBox(), {-3.0f, -6.0f, -0.5f}, {3.0f, 6.0f, 1.0f});
  // A plain one: the default box, at the entity's place.
  CEditableEntity* spawn = Editable("Default", "west_spawn_point_a1");
  ASSERT_NE(spawn, nullptr);
  ExpectBox(spawn->GetBox(), {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 2.0f});
  EXPECT_EQ(spawn->GetBox()->mPosition, spawn->GetEntity()->GetComponent<CMotor>()->GetPosition().mPosition);
}

TEST_F(EntitiesToolArena, InspectorEditsBecomeMoveOrdersUnlessLocked) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  CEditableEntity* spawn = Editable("Default", "west_spawn_point_a1");
  ASSERT_NE(spawn, nullptr);
  CEntity* entity = spawn->GetEntity();
  const GVec3<float> start = entity->GetComponent<CMotor>()->GetPosition().mPosition;
  Recorder seen;
  seen.Listen<TMsgMoveOrder>(&entity->mChannel, "move");
  seen.Listen<TMsgUpdateMotor>(&entity->mChannel, "update");

  // Its properties: "Position" and "Rotation" of the motor.
  const CPropTable shown = spawn->GetProperties();
  GVec3<float> position;
  ASSERT_TRUE(shown.GetValue<GVec3<float>>(NS("Position"), position));
  EXPECT_EQ(position, start);
  EXPECT_GE(shown.Find<TQuat>(NS("Rotation")), 0);

  struct TCase {
    const char* what;
    bool locked;
    GVec3<float> to;
    std::vector<std::string> trace;
  };
  const TCase cases[] = {
      {"the same place", false, start, {"update"}},
      {"locked", true, {-8.0f, -4.0f, 0.0f}, {"update"}},
      {"not a number", false, {NAN, 0.0f, 0.0f}, {"update"}},
      {"infinite", false, {-8.0f, INFINITY, 0.0f}, {"update"}},
      {"moved", false, {-8.0f, -4.0f, 0.0f}, {"move", "update"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    seen.Clear();
    spawn->SetReadOnly(c.locked);
    spawn->SetProperties(Edit("Position", c.to));
    EXPECT_EQ(seen.trace, c.trace);
    if (!seen.Got<TMsgMoveOrder>().empty()) {
      EXPECT_EQ(seen.Got<TMsgMoveOrder>()[0].mType, TMsgMoveOrder::kTeleport);
      EXPECT_EQ(seen.Got<TMsgMoveOrder>()[0].mA, -8.0f);
      EXPECT_EQ(seen.Got<TMsgMoveOrder>()[0].mD, 0.0f);
    }
  }
  // A locked entity still moves by the editor's own placement.
  spawn->SetReadOnly(true);
  seen.Clear();
  spawn->SetPosition(GVec3<float>(-7.0f, -3.0f, 0.0f));
  EXPECT_EQ(seen.trace, (std::vector<std::string>{"move", "update"}));
  // The rotation as an orientation order.
  spawn->SetReadOnly(false);
  seen.Clear();
  CPropTable turn;
  turn.CreateBody();
  turn.Add<TQuat>(NS("Rotation"), TQuat(0.0f, 0.0f, 1.0f, 0.0f));
  spawn->SetProperties(turn);
  ASSERT_EQ(seen.Got<TMsgMoveOrder>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgMoveOrder>()[0].mType, TMsgMoveOrder::kOrientation);
  // The level's description of it follows the motor.
  const CEntityMgr::TEntityDesc* stored = level->GetEntityMgr()->FindLevelEntityDesc("west_spawn_point_a1");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->mPlacement.mPosition, entity->GetComponent<CMotor>()->GetPosition().mPosition);
}

TEST_F(EntitiesToolArena, AMotionlessEntityTakesItsNewPlaceDirectly) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  CEditableEntity* marker = Editable("Default", "centre_marker");
  ASSERT_NE(marker, nullptr);
  marker->SetProperties(Edit("Position", {1.0f, 2.0f, 1.2f}));
  EXPECT_EQ(marker->GetEntity()->GetComponent<CPositionDesc>()->mPosition, GVec3<float>(1.0f, 2.0f, 1.2f));
  EXPECT_EQ(marker->GetBox()->mPosition, GVec3<float>(1.0f, 2.0f, 1.2f));
  EXPECT_EQ(level->GetEntityMgr()->FindLevelEntityDesc("centre_marker")->mPlacement.mPosition,
            GVec3<float>(1.0f, 2.0f, 1.2f));
  marker->SetProperties(Edit("Position", {NAN, 2.0f, 1.2f}));
  EXPECT_EQ(marker->GetEntity()->GetComponent<CPositionDesc>()->mPosition, GVec3<float>(1.0f, 2.0f, 1.2f));
}

TEST_F(EntitiesToolArena, DeletingTheCopyDestroysTheEntityAndUnbindsIt) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  const u32 entities = level->GetEntityMgr()->GetEntityCount();
  CEditableEntity* barrel = Editable("Default", "barrel_east");
  ASSERT_NE(barrel, nullptr);
  barrel->Delete();
  EXPECT_EQ(barrel->GetEntity(), nullptr);
  EXPECT_EQ(barrel->GetBox(), nullptr);
  EXPECT_EQ(barrel->GetProperties().Size(), 0u);
  Flush(1);
  EXPECT_EQ(level->GetEntityMgr()->FindEntityByName("barrel_east"), nullptr);
  EXPECT_EQ(level->GetEntityMgr()->FindLevelEntityDesc("barrel_east"), nullptr);

  // A copy released while the tool exists takes its entity with it; the tool's own end does not.
  EntityAPI* layers = Tool()->GetEntityAPI();
  ASSERT_TRUE(layers->RemoveEntity(NS("barrel_west")));
  Flush(1);
  EXPECT_EQ(level->GetEntityMgr()->FindEntityByName("barrel_west"), nullptr);
  game::CEntitiesTool::DestroyInstance();
  Flush(1);
  EXPECT_EQ(level->GetEntityMgr()->GetEntityCount(), entities - 2);
}

TEST_F(EntitiesToolArena, AnEntityDestroyedInPlayKeepsItsPlaceInTheLevel) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  CEntity* barrel = level->GetEntityMgr()->FindEntityByName("barrel_west");
  ASSERT_NE(barrel, nullptr);
  const u32 entities = level->GetEntityMgr()->GetEntityCount();
  // Blown up in play: the entity goes, its copy with it, and the level still places it.
  LevelChannel()->SendMessage(TMsgDestroyEntity{barrel->mId, barrel->GetType()});
  Flush(2);
  EXPECT_EQ(level->GetEntityMgr()->FindEntityByName("barrel_west"), nullptr);
  EXPECT_EQ(Editable("Default", "barrel_west"), nullptr);
  EXPECT_NE(level->GetEntityMgr()->FindLevelEntityDesc("barrel_west"), nullptr);
  // Its name is still the level's: a new entity under it would be made of the stored barrel.
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("barrel_west"), NoParams()), 0);
  EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{"Error creating entity. Duplicated entity name"});
  // So is a created entity's a frame before the entity comes.
  mExposer.Clear();
  ASSERT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate"), NoParams()), 1);
  EXPECT_EQ(Tool()->CreateEntity(NS("crate"), NS("props"), NS("crate"), NoParams()), 0);
  EXPECT_EQ(mExposer.Boxes(), std::vector<std::string>{"Error creating entity. Duplicated entity name"});
  Flush(1);
  EXPECT_EQ(level->GetEntityMgr()->GetEntityCount(), entities);
}

TEST_F(EntitiesToolArena, ADuplicateTakesItsOriginalsPlaceInTheSelection) {
  CLevel* level = LoadArena();
  ASSERT_NE(level, nullptr);
  const qotSelection selection = qot::GetSelection(NS(), false);
  std::vector<CEditableEntity*> picked;
  for (const char* name : {"west_spawn_point_a1", "west_spawn_point_a2", "east_spawn_point_b1"}) {
    picked.push_back(Editable("Default", name));
    ASSERT_NE(picked.back(), nullptr);
    selection.Insert(qotBindedObj(Entity::GetClassType(), picked.back(), static_cast<Entity*>(picked.back()),
                                  static_cast<Entity*>(picked.back())),
                     u32(picked.size() - 1));
  }
  picked[1]->Duplicate();
  CEditableEntity* copy = Editable("Default", "west_spawn_point_a2_2");
  ASSERT_NE(copy, nullptr);
  // At the original's motor placement.
  EXPECT_EQ(copy->GetEntity()->GetComponent<CMotor>()->GetPosition().mPosition,
            picked[1]->GetEntity()->GetComponent<CMotor>()->GetPosition().mPosition);
  EXPECT_EQ(selection.Find(static_cast<Entity*>(picked[0]), Entity::GetClassType()), 0);
  EXPECT_EQ(selection.Find(static_cast<Entity*>(copy), Entity::GetClassType()), 1);
  EXPECT_EQ(selection.Find(static_cast<Entity*>(picked[2]), Entity::GetClassType()), 2);
  EXPECT_EQ(selection.Find(static_cast<Entity*>(picked[1]), Entity::GetClassType()), -1);
  selection.Clear();
}

}  // namespace
}  // namespace qoz::test

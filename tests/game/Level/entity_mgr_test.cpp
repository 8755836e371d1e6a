// The entity manager: ids and their spaces, creation and destruction, the level's own descriptions,
// searches and visibility, tag queries, the level entities file and its writer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Game/CTagList.h"
#include "LevelFixture.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using namespace game;

const char* const kLibrary =
    "{ .entities {"
    "  .hero { .type player .tags [ human ] .actions { } }"
    "  .crate { .type dummy .tags [ wood ] }"
    "  .spawn { .type spawn_point }"
    "  .door { .type trigger }"
    "  .barrel { .type explosive_obstacle .serializable_stats [ life ] .stats { .life [ 30 ] } }"
    "} }";

// Answers the zone and placement questions an entity's presentation and motor would.
class ZoneAnswer : public CWeakRefTarget {
 public:
  ZoneAnswer(CEntity* entity, const GVec3<float>& at) : mAt(at) {
    entity->mChannel.RegisterCallback<TMsgGetEntityZonePos>(this, &ZoneAnswer::OnZone);
  }
  void OnZone(const TMsgGetEntityZonePos* msg) {
    auto* m = const_cast<TMsgGetEntityZonePos*>(msg);
    m->mPosition = mAt;
    m->mFound = true;
  }
  GVec3<float> mAt;
};

// Answers rays on "Level": a hit on the configured entity (-1: level geometry) or nothing.
class RayAnswer : public CWeakRefTarget {
 public:
  explicit RayAnswer(CChannel* level) { level->RegisterCallback<TMsgTracePhysicsRay>(this, &RayAnswer::OnRay); }
  void OnRay(const TMsgTracePhysicsRay* msg) {
    ++rays;
    auto* m = const_cast<TMsgTracePhysicsRay*>(msg);
    m->mHit = hit;
    m->mHitEntityId = hitId;
  }
  bool hit = false;
  s32 hitId = -1;
  int rays = 0;
};

class EntityMgrTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadEntities("library.txt", kLibrary));
  }
  // A loaded level whose placed objects come from the text (none for an empty text).
  CEntityMgr* Start(const std::string& entities, const std::string& level = "") {
    if (!entities.empty()) {
      std::filesystem::create_directories(mTmp / "data/levels/entities");
      WriteFile("data/levels/entities/arena.bin", entities);
    }
    const std::string desc =
        level.empty() ? std::string("{ .scene \"scene.txt\" .modules [ match_controller ] .entities \"arena\" }") : level;
    if (!NewLevel()->Init(qotNetInt64(1LL), Desc(desc), nullptr)) return nullptr;
    return mLevel->GetEntityMgr();
  }
  CEntity* Create(const char* desc, u32 idSpace = 0xFFFFFFFFu, const GVec3<float>& at = {0, 0, 0}) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mIdSpace = idSpace;
    msg.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(msg);
    return mLevel->GetEntityMgr()->FindEntity(msg.mEntityId);
  }
  std::vector<std::string> Found(const TMsgFindEntities& request) {
    Recorder answers;
    CChannel reply("reply");
    answers.Listen<TMsgEntityFound>(&reply, "found");
    answers.Listen<TMsgNoMoreEntitiesFound>(&reply, "end");
    TMsgFindEntities msg = request;
    msg.mQueryId = NextEntitySearch();
    msg.mReply = &reply;
    LevelChannel()->SendMessage(msg);
    std::vector<std::string> out;
    size_t found = 0;
    for (const std::string& what : answers.trace) {
      if (what == "found") {
        const TMsgEntityFound& f = answers.Got<TMsgEntityFound>()[found++];
        EXPECT_EQ(f.mQueryId, msg.mQueryId);
        out.push_back(f.mEntity->mName);
      } else {
        EXPECT_EQ(answers.Got<TMsgNoMoreEntitiesFound>().back().mQueryId, msg.mQueryId);
        out.push_back("end");
      }
    }
    return out;
  }
};

TEST_F(EntityMgrTest, PlacedObjectsLoadOnSceneLoadedWithSpaceZeroIds) {
  CEntityMgr* mgr = Start(
      "{ .entities {"
      "  .crate_a { .template crate .position [ 1 2 0 ] .look_at [ 0 0 0 ] }"
      "  .spawn_red { .template spawn .position [ 5 0 0 ] .look_at [ 0 2 0 ] .rotation [ 0 0 1 0 ] }"
      "  .spawn_far { .template spawn .position [ 9 ] }"
      "} }");
  ASSERT_NE(mgr, nullptr);
  FlushLoading(10);
  ASSERT_EQ(mgr->GetEntityCount(), 3u);
  std::set<s32> ids;
  for (CEntity* e = mgr->GetFirstEntity(); e; e = mgr->GetNextEntity()) ids.insert(e->mId);
  EXPECT_EQ(ids, (std::set<s32>{1, 2, 3}));

  // A look direction of no length keeps the default (1, 0, 0) instead of dividing by zero.
  const CEntityMgr::TEntityDesc* crate = mgr->FindLevelEntityDesc("crate_a");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->mPlacement.mDirection.x, 1.0f);
  EXPECT_EQ(crate->mPlacement.mDirection.y, 0.0f);
  TMathQuat turn;
  QuatFromAngleZ(turn, AngleOfVector(GVec3<float>(1, 0, 0)));
  EXPECT_FLOAT_EQ(crate->mPlacement.mOrientation.z, turn.z);
  EXPECT_FLOAT_EQ(crate->mPlacement.mOrientation.w, turn.w);
  EXPECT_EQ(crate->mPlacement.mPosition.y, 2.0f);

  const CEntityMgr::TEntityDesc* red = mgr->FindLevelEntityDesc("spawn_red");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->mPlacement.mDirection.y, 1.0f);  // stored as a unit direction
  EXPECT_EQ(red->mPlacement.mOrientation.z, 1.0f);
  // A position that is not three numbers is not taken.
  EXPECT_EQ(mgr->FindLevelEntityDesc("spawn_far")->mPlacement.mPosition.x, 0.0f);
  ASSERT_NE(mgr->FindEntityByName("SPAWN_RED"), nullptr);
  EXPECT_EQ(mgr->FindEntityByName("spawn_red")->GetType(), ENTITY_TYPE_SPAWN_POINT);

  // A default creation record draws from space 15.
  CEntity* door = Create("door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(u32(door->mId), 0xF0000001u);
}

TEST_F(EntityMgrTest, IdCountersAndTheirSynchronisation) {
  CEntityMgr* mgr = Start("");
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(u32(mgr->NewEntityId(0x20000000u)), 0x20000001u);
  LevelChannel()->SendMessage(TMsgSyncEntitiesId{0x20000000u, 50});
  EXPECT_EQ(u32(mgr->NewEntityId(0x20000000u)), 0x20000032u);

  // Numbers that would spill into the space bits, or be no number, are refused.
  for (s32 bad : {0, -1, 0x0FFFFFFF, 0x10000000}) {
    LevelChannel()->SendMessage(TMsgSyncEntitiesId{0x30000000u, bad});
    EXPECT_EQ(u32(mgr->NewEntityId(0x30000000u)) & 0xF0000000u, 0x30000000u) << bad;
  }
  // The last number of space 15 is not handed out as -1: the counter wraps before it.
  LevelChannel()->SendMessage(TMsgSyncEntitiesId{0xF0000000u, 0x0FFFFFFE});
  EXPECT_EQ(u32(mgr->NewEntityId(0xFFFFFFFFu)), 0xFFFFFFFEu);
  EXPECT_EQ(u32(mgr->NewEntityId(0xFFFFFFFFu)), 0xF0000001u);
}

TEST_F(EntityMgrTest, LevelDescriptionsComeBeforeTheLibrary) {
  CEntityMgr* mgr = Start("");
  ASSERT_NE(mgr, nullptr);
  datatest::TextRes node("{ .type trigger }");
  TMsgCreateEntityDesc make;
  std::strcpy(make.mName, "crate");
  make.mDescription = node.root();
  LevelChannel()->SendMessage(make);
  CEntity* crate = Create("crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetType(), ENTITY_TYPE_TRIGGER);

  // A copy of a description under a new name, answered by name; removal by exact name.
  TMsgCreateEntityDesc copy;
  std::strcpy(copy.mName, "gate");
  std::strcpy(copy.mBaseName, "door");
  LevelChannel()->SendMessage(copy);
  ASSERT_NE(mgr->FindLevelEntityDesc("gate"), nullptr);
  Recorder answers;
  answers.Listen<TMsgFindEntityDescResponse>(LevelChannel(), "answer");
  TMsgFindEntityDesc ask;
  ask.mRequest = 4;
  std::strcpy(ask.mName, "gate");
  LevelChannel()->SendMessage(ask);
  ASSERT_EQ(answers.Got<TMsgFindEntityDescResponse>().size(), 1u);
  EXPECT_EQ(answers.Got<TMsgFindEntityDescResponse>()[0].mDescription, mgr->FindLevelEntityDesc("gate")->mDescription);
  TMsgDestroyEntityDesc drop;
  std::strcpy(drop.mName, "GATE");
  LevelChannel()->SendMessage(drop);
  EXPECT_NE(mgr->FindLevelEntityDesc("gate"), nullptr);
  std::strcpy(drop.mName, "gate");
  LevelChannel()->SendMessage(drop);
  EXPECT_EQ(mgr->FindLevelEntityDesc("gate"), nullptr);

  // Nothing is made of a name no one knows; the drawn id stays used.
  EXPECT_EQ(Create("nowhere"), nullptr);
  EXPECT_EQ(mgr->GetEntityCount(), 1u);
}

TEST_F(EntityMgrTest, OwnerProfileIsAppliedWhileBuilding) {
  ASSERT_NE(Start(""), nullptr);
  Recorder seen;
  seen.Listen<TMsgApplyProfile>(LevelChannel(), "profile");
  seen.Listen<TMsgEntityCreated>(LevelChannel(), "created");
  TMsgCreateEntity msg;
  std::strcpy(msg.mDescName, "crate");
  msg.mOwnerNetId = qotNetInt64(42LL);
  LevelChannel()->SendMessage(msg);
  ASSERT_EQ(seen.trace, (std::vector<std::string>{"profile", "created"}));
  EXPECT_EQ(seen.Got<TMsgApplyProfile>()[0].mOwner, qotNetInt64(42LL));
  EXPECT_TRUE(seen.Got<TMsgApplyProfile>()[0].mFlag);
  // The owner ends with its creation.
  Create("crate");
  EXPECT_EQ(seen.Got<TMsgApplyProfile>().size(), 1u);
}

TEST_F(EntityMgrTest, Searches) {
  CEntityMgr* mgr = Start("");
  ASSERT_NE(mgr, nullptr);
  CEntity* near = Create("spawn", 0, {0, -5, 0});
  CEntity* side = Create("spawn", 0, {5, 0, 0});
  CEntity* far = Create("spawn", 0, {0, -20, 0});
  CEntity* door = Create("door", 0, {0.5f, -3, 0});
  CEntity* crate = Create("crate", 0, {0, -1, 0});
  ASSERT_TRUE(near && side && far && door && crate);
  std::strcpy(door->mName, "Door");  // names compare ignoring case

  const u32 spawns = 1u << ENTITY_TYPE_SPAWN_POINT, triggers = 1u << ENTITY_TYPE_TRIGGER,
            dummies = 1u << ENTITY_TYPE_DUMMY;
  auto Request = [](s32 kind, u32 mask) {
    TMsgFindEntities m;
    m.mKind = kind;
    m.mTypeMask = mask;
    return m;
  };
  TMsgFindEntities byId = Request(TMsgFindEntities::kById, 0);
  byId.mEntityId = door->mId;
  TMsgFindEntities noId = Request(TMsgFindEntities::kById, 0);
  TMsgFindEntities byName = Request(TMsgFindEntities::kByName, 0);
  std::strcpy(byName.mName, "DOOR");
  TMsgFindEntities sector = Request(TMsgFindEntities::kInSector, spawns | triggers | dummies);
  sector.mRange = 10.0f;
  sector.mWidth = 1.0f;  // heading 0 faces -Y
  const std::string n = near->mName;
  struct Case {
    const char* what;
    TMsgFindEntities request;
    std::vector<std::string> answers;
  } cases[] = {
      {"all of two types", Request(TMsgFindEntities::kAll, triggers | spawns), {n, n, n, "Door", "end"}},
      {"no type", Request(TMsgFindEntities::kAll, 0), {"end"}},
      {"by id", byId, {"Door", "end"}},
      {"id -1", noId, {"end"}},
      {"by name", byName, {"Door", "end"}},
      // Entities without a motor (the crate) are never in a sector.
      {"sector", sector, {n, "Door", "end"}},
      {"unknown kind", Request(9, spawns), {"end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Found(c.request), c.answers) << c.what;

  TMsgFindEntity first{TMsgFindEntity::kFirstOfType, -1, ENTITY_TYPE_SPAWN_POINT, nullptr};
  LevelChannel()->SendMessage(first);
  EXPECT_EQ(first.mResult, near);
  // Types outside the table leave the answer as it was (no list past the twelve is read).
  for (s32 type : {-1, 12, 1000}) {
    TMsgFindEntity outside{TMsgFindEntity::kFirstOfType, -1, type, door};
    LevelChannel()->SendMessage(outside);
    EXPECT_EQ(outside.mResult, door) << type;
  }
  TMsgFindEntity none{TMsgFindEntity::kById, -1, -1, door};
  LevelChannel()->SendMessage(none);
  EXPECT_EQ(none.mResult, door);
  TMsgFindEntity byIdOne{TMsgFindEntity::kById, side->mId, -1, nullptr};
  LevelChannel()->SendMessage(byIdOne);
  EXPECT_EQ(byIdOne.mResult, side);

  dtl::vector<const CEntity*> list;
  mgr->GetEntitiesOfType(ENTITY_TYPE_SPAWN_POINT, &list);
  mgr->GetEntitiesOfType(42, &list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], far);

  const s32 doorId = door->mId;
  LevelChannel()->SendMessage(TMsgDestroyEntity{doorId, ENTITY_TYPE_TRIGGER});
  EXPECT_EQ(mgr->FindEntity(doorId), nullptr);
  LevelChannel()->SendMessage(TMsgDestroyEntity{-1, -1});
  EXPECT_EQ(mgr->GetEntityCount(), 4u);
}

TEST_F(EntityMgrTest, Visibility) {
  ASSERT_NE(Start(""), nullptr);
  CEntity* viewer = Create("spawn", 0);
  CEntity* target = Create("door", 0);
  ASSERT_TRUE(viewer && target);
  RayAnswer rays(LevelChannel());
  ZoneAnswer eye(viewer, {0, 0, 1});
  ZoneAnswer head(target, {0, 0, 1});
  auto Check = [&] {
    TMsgCheckVisibility check{viewer->mId, ZONE_CAMERA_EYE, target->mId, ZONE_HEAD, {}, false};
    LevelChannel()->SendMessage(check);
    return check.mVisible;
  };
  // The same point: seen without a ray.
  EXPECT_TRUE(Check());
  EXPECT_EQ(rays.rays, 0);
  head.mAt = {0, -4, 1};
  EXPECT_FALSE(Check());  // nothing hit
  rays.hit = true;
  EXPECT_FALSE(Check());  // the level's geometry in between
  rays.hitId = target->mId;
  EXPECT_TRUE(Check());
  EXPECT_EQ(rays.rays, 3);

  // Searches for what a viewer sees ask the same question.
  TMsgFindEntities seen;
  seen.mKind = TMsgFindEntities::kVisibleTo;
  seen.mTypeMask = 1u << ENTITY_TYPE_TRIGGER;
  seen.mEntityId = viewer->mId;
  EXPECT_EQ(Found(seen), (std::vector<std::string>{target->mName, "end"}));
  // An invisible target is answered with the end of the search only.
  target->GetComponent<CStatsTable>()->DefineStat(GetStatId("invisibility"), 1.0f, 1.0f, 0);
  EXPECT_EQ(Found(seen), (std::vector<std::string>{"end"}));
  // Unknown ids see nothing.
  TMsgCheckVisibility unknown{viewer->mId, ZONE_CAMERA_EYE, 999, ZONE_HEAD, {}, true};
  LevelChannel()->SendMessage(unknown);
  EXPECT_FALSE(unknown.mVisible);
}

TEST_F(EntityMgrTest, TagQueries) {
  ASSERT_NE(Start(""), nullptr);
  CEntity* crate = Create("crate", 0);
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->GetComponent<CInventory>(), nullptr);
  CTagList wood, stone, none;
  wood.Add(CTagList::TTag("wood"));
  stone.Add(CTagList::TTag("stone"));
  struct Case {
    s32 mode;
    const CTagList* tags;
    bool answer;
  } cases[] = {
      {TMsgQueryEntityHasTags::kAnyDescTag, &wood, true},
      {TMsgQueryEntityHasTags::kAnyDescTag, &stone, false},
      {TMsgQueryEntityHasTags::kAllInInventory, &none, true},  // nothing asked, all carried
      {TMsgQueryEntityHasTags::kAllInInventory, &wood, false},  // carries no item
  };
  for (const Case& c : cases) {
    TMsgQueryEntityHasTags q{crate->mId, c.tags, c.mode, false};
    LevelChannel()->SendMessage(q);
    EXPECT_EQ(q.mResult, c.answer) << c.mode;
  }
}

TEST_F(EntityMgrTest, KeptStatsReachLaterEntitiesOfTheDescription) {
  CEntityMgr* mgr = Start("{ .entities { .barrel_a { .template barrel } } }");
  ASSERT_NE(mgr, nullptr);
  ASSERT_TRUE(mgr->CreateLevelEntities());
  CEntity* barrel = mgr->FindEntityByName("barrel_a");
  ASSERT_NE(barrel, nullptr);
  const u32 life = GetStatId("life");
  EXPECT_EQ(barrel->GetStat(life, 0.0f), 30.0f);
  barrel->GetComponent<CStatsTable>()->SetStat(life, 12.0f);
  const float now = barrel->GetStat(life, 0.0f);
  EXPECT_NE(now, 30.0f);
  EXPECT_EQ(mgr->FindLevelEntityDesc("barrel_a")->mDescription->GetStats().GetStat(life, 0.0f), now);
  CEntity* second = Create("barrel_a", 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetStat(life, 0.0f), now);
}

TEST_F(EntityMgrTest, EntitiesFileOutcomes) {
  struct Case {
    const char* text;
    bool result;
    u32 created;
  } cases[] = {
      {"7", false, 0},
      {"{ .entities 5 }", false, 0},
      {"{ .other { } }", true, 0},
      {"{ .entities { } }", true, 0},
      // A description that does not build is skipped; the next still comes.
      {"{ .entities { .a { .template nowhere } .b { .template crate } } }", true, 1},
      {"{ .entities { .b { .template crate } .a { .template nowhere } } }", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CEntityMgr* mgr = Start("");
    ASSERT_NE(mgr, nullptr);
    datatest::TextRes file(c.text);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(mgr->CreateLevelEntities(file.root()), c.result);
    EXPECT_EQ(mgr->GetEntityCount(), c.created);
  }
  // A placed object whose name the level already describes is not made again.
  CEntityMgr* mgr = Start("");
  datatest::TextRes first("{ .entities { .box { .template crate } } }");
  EXPECT_TRUE(mgr->CreateLevelEntities(first.root()));
  EXPECT_FALSE(mgr->CreateLevelEntities(first.root()));
  EXPECT_EQ(mgr->GetEntityCount(), 1u);
  // No entities file named: nothing to make, and no failure. The file of the level before is not
  // read in its place.
  ASSERT_NE(Start("{ .entities { .box { .template crate } } }"), nullptr);
  EXPECT_TRUE(mLevel->GetEntityMgr()->CreateLevelEntities());
  EXPECT_EQ(mLevel->GetEntityMgr()->GetEntityCount(), 1u);
  CEntityMgr* bare = Start("", "{ .scene \"scene.txt\" .modules [ ] }");
  EXPECT_TRUE(bare->CreateLevelEntities());
  EXPECT_EQ(bare->GetEntityCount(), 0u);
}

TEST_F(EntityMgrTest, AsManyPlacedObjectsAsALevelHoldsAndNoMore) {
  auto File = [](u32 count) {
    std::string text = "{ .entities {";
    for (u32 i = 0; i < count; ++i) text += " .p" + std::to_string(i) + " { .template crate }";
    return text + " } }";
  };
  // Every creation is announced to the level's listeners: they must not grow with the entities
  // already made, or a load costs the square of its size.
  auto CreationListeners = [this] {
    const CChannel::CCallbackRegistry* registry = LevelChannel()->GetCallbackRegistry();
    const auto* list =
        registry ? registry->GetList(CChannel::GetMessageSlot(dtl::TypeId<TMsgEntityCreated>::Get())) : nullptr;
    return list ? list->size() : 0u;
  };
  CEntityMgr* mgr = Start("");
  ASSERT_NE(mgr, nullptr);
  const size_t listenersBefore = CreationListeners();
  datatest::TextRes full(File(CEntityMgr::kMaxLevelEntityDescs));
  ASSERT_TRUE(full.ok);
  EXPECT_TRUE(mgr->CreateLevelEntities(full.root()));
  EXPECT_EQ(mgr->GetEntityCount(), CEntityMgr::kMaxLevelEntityDescs);
  EXPECT_EQ(CreationListeners(), listenersBefore);

  CEntityMgr* over = Start("");
  datatest::TextRes more(File(CEntityMgr::kMaxLevelEntityDescs + 1));
  EXPECT_FALSE(over->CreateLevelEntities(more.root()));
  EXPECT_EQ(over->GetEntityCount(), CEntityMgr::kMaxLevelEntityDescs);
}

TEST_F(EntityMgrTest, SavedEntitiesReadBackTheSame) {
  CEntityMgr* mgr = Start(
      "{ .entities {"
      "  .crate_a { .template crate .position [ 1 2 3 ] .look_at [ 0 -3 0 ] }"
      "  .spawn_red { .template spawn .position [ -4 0 0.5 ] .rotation [ 0 0 0.5 0.5 ] }"
      "  .statue { .template crate .visuals { .male @\"data/m.bin\" .female @\"data/f.bin\" } }"
      "} }");
  ASSERT_NE(mgr, nullptr);
  ASSERT_TRUE(mgr->CreateLevelEntities());
  EXPECT_FALSE(mgr->SaveLevelEntities(resFileId()));
  ASSERT_TRUE(mgr->SaveLevelEntities(resFileId("saved.bin")));
  res::CRes saved;
  ASSERT_TRUE(res::LoadResFile(resFileId("saved.bin"), saved));
  auto Placed = [](const CEntityMgr* from, const char* name) {
    const CEntityMgr::TEntityDesc* e = from->FindLevelEntityDesc(name);
    if (!e) return std::vector<float>();
    const CPositionDesc& p = e->mPlacement;
    return std::vector<float>({float(e->mDescription->mType), p.mPosition.x, p.mPosition.y, p.mPosition.z,
                               p.mDirection.x, p.mDirection.y, p.mDirection.z, p.mOrientation.x, p.mOrientation.y,
                               p.mOrientation.z, p.mOrientation.w});
  };
  const std::vector<float> crate = Placed(mgr, "crate_a"), spawn = Placed(mgr, "spawn_red");
  ASSERT_FALSE(crate.empty());
  EXPECT_EQ(crate[5], -1.0f);  // the look direction is kept as a unit vector

  CEntityMgr* again = Start("");
  ASSERT_TRUE(again->CreateLevelEntities(resLock(&saved)));
  EXPECT_EQ(again->GetEntityCount(), 3u);
  EXPECT_EQ(Placed(again, "crate_a"), crate);
  EXPECT_EQ(Placed(again, "spawn_red"), spawn);
  // Visuals written as a dictionary of looks keep choosing the same look.
  const CEntityMgr::TEntityDesc* statue = again->FindLevelEntityDesc("statue");
  ASSERT_NE(statue, nullptr);
  const std::pair<const char*, const char*> looks[] = {{"male", "data/m.bin"}, {"female", "data/f.bin"}};
  for (const auto& [look, file] : looks) {
    CTagList tags;
    tags.Add(CTagList::TTag(look));
    EXPECT_STREQ(statue->mDescription->GetVisualFile(&tags), file);
  }
}

TEST_F(EntityMgrTest, CameraFollowsThePlayerOnceReady) {
  UseMatchParams();
  CEntityMgr* mgr = Start("{ .entities { .me { .template hero .position [ 0 0 0 ] } } }");
  ASSERT_NE(mgr, nullptr);
  Recorder seen;
  seen.Listen<TMsgLinkCameraToEntity>(LevelChannel(), "camera");
  FlushLoading(10);
  CEntity* player = mLevel->GetPlayerEntity();
  ASSERT_NE(player, nullptr);
  EXPECT_STREQ(player->mChannel.GetName(), "PlayerChannel");
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  ASSERT_EQ(seen.Got<TMsgLinkCameraToEntity>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgLinkCameraToEntity>()[0].mEntityId, player->mId);
}

}  // namespace
}  // namespace qoz::test

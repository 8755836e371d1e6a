// The match between peers beyond shots and kills: respawns decided by the host, resupply routing,
// the replicated reloads, crouches, swaps, healing, exposure and action events; the level's
// destroyed entities and the players' statuses across a change of host (with the records' bytes);
// and projectiles across peers (throttled statuses, attachments, copies from creation statuses, a
// fused copy).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Actions/ActionMessages.h"
#include "Actions/CActionManager.h"
#include "Entities/CActionsDesc.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Level/CBotManager.h"
#include "Level/LevelMessages.h"
#include "MatchFixture.h"

namespace qoz::test {
namespace {

using TVec = GVec3<float>;

const char* const kLibrary =
    "{ .entities {"
    "  .player { .type player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .remote_player { .type network_player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .spawn { .type spawn_point }"
    "  .barrel { .type explosive_obstacle .stats { .life [ 30 ] } }"
    "  .tube { .type weapon .weapon_desc { .shoot_type projectile .projectile { .default blob .network_player { .enemy red_blob } } } }"
    "  .blob { .type projectile .projectile_desc { .launcher tube } .stats { .rotation_speed [ 0 ] } }"
    "  .red_blob { .type projectile .projectile_desc { .launcher tube } .stats { .rotation_speed [ 0 ] } }"
    "  .lonely_blob { .type projectile .stats { .rotation_speed [ 0 ] } }"
    "} .entities_aliases { .player [ { .tags remote .policy match_target .template remote_player } ] } }";

class ReplicationTest : public MatchCombatTest {
 protected:
  const char* Library() const override { return kLibrary; }
  CEntity* Create(const char* desc, s32 id, const TVec& at = TVec()) {
    TMsgCreateEntity create;
    create.mRequest = NextCreateRequest();
    std::strncpy(create.mDescName, desc, sizeof create.mDescName - 1);
    create.mEntityId = id;
    create.mPlacement.mPosition = at;
    LevelChannel()->SendMessage(create);
    return Entity(create.mEntityId);
  }
  std::vector<FakeGameSession::TSent> Sent(const char* kind) { return mFake->SentOf(kind); }
  static s32 DescIndex(const char* name) { return CEntityDescLibrary::Get()->GetDescIndex(name, nullptr); }
  static void Kill(CEntity* e) { e->GetComponent<CStatsTable>()->DefineStat(STAT_LIFE, 0.0f, 1.0f, 0); }
};

// ---- respawn ----

// A client's request reaches the host, which alone decides: a player still alive is not respawned;
// a dead one gets a new entity under the same id at a spawn point, announced to all. The request
// names its sender: another peer cannot ask for it.
TEST_F(ReplicationTest, TheHostRespawnsADeadPlayerUnderItsOwnId) {
  const TMsgRespawnPlayer request{Peer(2)};
  mFake->Deliver("RespawnPlayer", Wire(request), Peer(2));
  EXPECT_EQ(Entity(0x20000000), mOther);  // alive: not respawned
  Kill(mOther);
  mFake->Deliver("RespawnPlayer", Wire(request), Peer(3));
  EXPECT_EQ(Entity(0x20000000), mOther);  // not peer 3's to ask
  EXPECT_TRUE(Sent("CreatePlayer").empty());
  mFake->Deliver("RespawnPlayer", Wire(request), Peer(2));
  CEntity* reborn = Entity(0x20000000);
  ASSERT_NE(reborn, nullptr);
  EXPECT_NE(reborn, mOther);
  EXPECT_EQ(mMatch->FindPlayer(Peer(2))->mEntity.Get(), reborn);
  EXPECT_EQ(reborn->GetStat(STAT_LIFE, 0.0f), 100.0f);
  EXPECT_NEAR(reborn->GetComponent<CMotor>()->GetPosition().mPosition.x, 5.0f, 0.1f);
  // Announced to both other peers with the same id.
  const auto creations = Sent("CreatePlayer");
  ASSERT_EQ(creations.size(), 2u);
  TMsgCreatePlayer announced;
  ASSERT_TRUE(NetUnpack(announced, creations[0].bytes.data(), u32(creations[0].bytes.size())));
  EXPECT_EQ(announced.mEntityId, 0x20000000u);
  EXPECT_EQ(announced.mPlayerId, Peer(2));

  // Unknown players and players who left are ignored on both sides.
  mFake->sent.clear();
  LevelChannel()->SendMessage(TMsgRespawnPlayer{Peer(9)});
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 1});
  LevelChannel()->SendMessage(TMsgRespawnPlayer{Peer(2)});
  EXPECT_TRUE(mFake->sent.empty());
}

// The host respawns a player after its respawn time whatever became of its body: lying dead, or
// already gone from the level (it outlived its time on the ground); a living one stays refused.
TEST_F(ReplicationTest, TheHostRespawnsAPlayerWhoseBodyIsGone) {
  enum EBody { kAlive, kDead, kGone };
  for (const EBody body : {kAlive, kDead, kGone, kAlive}) {
    SCOPED_TRACE(int(body));
    CEntity* before = Entity(0x20000000);
    ASSERT_NE(before, nullptr);
    if (body != kAlive) Kill(before);
    if (body == kGone) {
      LevelChannel()->SendMessage(TMsgDestroyEntity{before->mId, before->GetType()});
      Flush();
      ASSERT_EQ(Entity(0x20000000), nullptr);
    }
    mFake->Deliver("RespawnPlayer", Wire(TMsgRespawnPlayer{Peer(2)}), Peer(2));
    CEntity* after = Entity(0x20000000);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after == before, body == kAlive);
    EXPECT_EQ(mMatch->FindPlayer(Peer(2))->mEntity.Get(), after);
    EXPECT_EQ(after->GetStat(STAT_LIFE, 0.0f), 100.0f);
  }
}

// This peer's own request: a pending profile goes out first and the flag is cleared; on the host
// the request comes straight back and is decided here.
TEST_F(ReplicationTest, TheLocalPlayersRequestSendsItsProfileFirst) {
  LevelChannel()->SendMessage(TMsgSendNetworkProfile{});
  ASSERT_EQ(mMatch->GetLocalPlayer()->mProfileResend, 1);
  Recorder profiles;
  profiles.Listen<TMsgRegisterNetworkProfile>(Input(), "profile");
  profiles.Listen<TMsgRespawnPlayer>(Input(), "respawn");
  Kill(mOwn);
  LevelChannel()->SendMessage(TMsgRespawnPlayer{Peer(1)});
  EXPECT_EQ(profiles.trace, (std::vector<std::string>{"profile", "respawn"}));
  EXPECT_EQ(mMatch->GetLocalPlayer()->mProfileResend, 0);
  CEntity* reborn = Entity(0x10000000);
  ASSERT_NE(reborn, nullptr);
  EXPECT_NE(reborn, mOwn);
}

// ---- resupply and the granted pick-up ----

TEST_F(ReplicationTest, ResupplyIsRoutedToTheSuppliersPeer) {
  Recorder entities;
  entities.Listen<TMsgResupplyRequest>(EntitiesChannel(), "request");
  entities.Listen<TMsgResupplyResponse>(EntitiesChannel(), "response");
  entities.Listen<TMsgExecuteResupply>(EntitiesChannel(), "execute");
  // Asked of peer 2's supplier here: sent to all, not handled here.
  LevelChannel()->SendMessage(TMsgResupplyRequest{0x10000000u, 0x20000004u});
  EXPECT_EQ(Sent("ResupplyRequest").size(), 2u);
  EXPECT_TRUE(entities.trace.empty());
  // Peer 2 asks this peer's supplier: handled here.
  mFake->Deliver("ResupplyRequest", Wire(TMsgResupplyRequest{0x20000000u, 0x10000004u}), Peer(2));
  EXPECT_EQ(entities.trace, (std::vector<std::string>{"request"}));
  // Peer 2 asks about a supplier of nobody's here: dropped, not passed on.
  mFake->sent.clear();
  entities.Clear();
  mFake->Deliver("ResupplyRequest", Wire(TMsgResupplyRequest{0x20000000u, 0x30000004u}), Peer(2));
  EXPECT_TRUE(entities.trace.empty());
  EXPECT_TRUE(mFake->sent.empty());

  // Answers: this peer asked (first), peer 2 supplied (second).
  mFake->Deliver("ResupplyResponse", Wire(TMsgResupplyResponse{0x10000000u, 0x20000004u}), Peer(2));
  EXPECT_EQ(entities.trace, (std::vector<std::string>{"execute", "response"}));
  EXPECT_EQ(entities.Got<TMsgExecuteResupply>()[0].mSupplierId, 0x20000004u);
  EXPECT_EQ(entities.Got<TMsgExecuteResupply>()[0].mRequesterId, 0x10000000u);
  // This peer supplied: its own answer goes to all; one heard from the network goes nowhere.
  entities.Clear();
  LevelChannel()->SendMessage(TMsgResupplyResponse{0x20000000u, 0x10000004u});
  EXPECT_EQ(Sent("ResupplyResponse").size(), 2u);
  EXPECT_TRUE(entities.trace.empty());
  Input()->SendMessage(TMsgResupplyResponse{0x20000000u, 0x10000004u});
  EXPECT_TRUE(entities.trace.empty());
  EXPECT_EQ(Sent("ResupplyResponse").size(), 2u);
}

TEST_F(ReplicationTest, AGrantedPickUpIsAttractedByItsTaker) {
  Recorder taker;
  taker.Listen<TMsgActionEvent>(&mOwn->mChannel, "event");
  const TVec at = mOther->GetComponent<CMotor>()->GetPosition().mPosition;
  TMsgRequestPickUpResponse refused{u32(mOther->mId), 0x10000000u, 0, -1};
  LevelChannel()->SendMessage(refused);
  TMsgRequestPickUpResponse granted = refused;
  granted.mGranted = 1;
  LevelChannel()->SendMessage(granted);
  TMsgRequestPickUpResponse gone = granted;
  gone.mPickUpId = 0x0800ABCDu;  // no such entity
  LevelChannel()->SendMessage(gone);
  ASSERT_EQ(taker.Got<TMsgActionEvent>().size(), 1u);
  const TMsgActionEvent& event = taker.Got<TMsgActionEvent>()[0];
  EXPECT_EQ(event.mEvent, 70);  // "attract_pickup"
  EXPECT_EQ(event.mValue, mOther->mId);
  EXPECT_EQ(event.mPlacement.mPosition.x, at.x);
  EXPECT_EQ(event.mPlacement.mPosition.y, at.y);
}

// ---- replicated player actions ----

TEST_F(ReplicationTest, ThisPeersReloadsCrouchesSwapsAndHealingGoToAll) {
  CChannel* own = &mOwn->mChannel;
  for (s32 kind : {1, 2, 3, 4, 0}) own->SendMessage(TMsgReload{0, kind, 0x10000000, 12});
  const auto reloads = Sent("Reload");
  ASSERT_EQ(reloads.size(), 2u);  // only the start, to peers 2 and 3
  EXPECT_EQ(reloads[0].bytes.size(), 16u);

  own->SendMessage(TMsgEntityCrouchChanged{0x10000000u, 1});
  EXPECT_EQ(mMatch->GetLocalPlayer()->mFlags & 1, 1);
  EXPECT_EQ(Sent("EntityCrouchChanged").size(), 2u);
  EXPECT_EQ(Sent("EntityCrouchChanged")[0].bytes.size(), 8u);

  own->SendMessage(TMsgSwapWeapon{0, 1, 0x10000000, -1, -1});
  own->SendMessage(TMsgSwapWeapon{0, 1, 0x20000000, -1, -1});  // not this peer's entity
  EXPECT_EQ(Sent("SwapWeapon").size(), 2u);

  // Healing heals: a negative or non-finite amount is never sent.
  for (float amount : {-40.0f, 0.0f, NAN, INFINITY, 5.0f}) own->SendMessage(TMsgRestoreHealth{0x10000000u, amount});
  const auto heals = Sent("RestoreHealth");
  ASSERT_EQ(heals.size(), 2u);
  TMsgRestoreHealth heal;
  ASSERT_TRUE(NetUnpack(heal, heals[0].bytes.data(), u32(heals[0].bytes.size())));
  EXPECT_EQ(heal.mAmount, 5.0f);

  // Exposure of this peer's player, kinds 0 and 1 only.
  for (s32 kind : {-1, 2, 0, 1}) LevelChannel()->SendMessage(TMsgEntityExposed{kind, 0, 0, 0x10000000u});
  LevelChannel()->SendMessage(TMsgEntityExposed{0, 0, 0, 0x20000000u});
  EXPECT_EQ(Sent("EntityExposed").size(), 4u);
}

TEST_F(ReplicationTest, AnotherPeersActionsReplayOnItsCopy) {
  Recorder copy, level;
  copy.Listen<TMsgActionEvent>(&mOther->mChannel, "event");
  copy.Listen<TMsgSetStat>(&mOther->mChannel, "stat");
  copy.Listen<TMsgRestoreHealth>(&mOther->mChannel, "heal");
  level.Listen<TMsgEntityExposed>(LevelChannel(), "exposed");
  const auto events = [&] {
    std::vector<s32> out;
    for (const TMsgActionEvent& e : copy.Got<TMsgActionEvent>()) out.push_back(e.mEvent);
    return out;
  };
  mFake->Deliver("Reload", Wire(TMsgReload{0, 0, 0x20000000, 7}), Peer(2));
  ASSERT_EQ(copy.Got<TMsgSetStat>().size(), 1u);
  EXPECT_EQ(copy.Got<TMsgSetStat>()[0].mStatId, u32(STAT_CURRENT_AMMO));
  EXPECT_EQ(copy.Got<TMsgSetStat>()[0].mValue, 7.0f);
  mFake->Deliver("Reload", Wire(TMsgReload{0, 0, 0x20000000, -1}), Peer(2));
  EXPECT_EQ(copy.Got<TMsgSetStat>().size(), 1u);
  mFake->Deliver("EntityCrouchChanged", Wire(TMsgEntityCrouchChanged{0x20000000u, 1}), Peer(2));
  EXPECT_EQ(mMatch->FindPlayer(Peer(2))->mFlags & 1, 1);
  mFake->Deliver("EntityCrouchChanged", Wire(TMsgEntityCrouchChanged{0x20000000u, 0}), Peer(2));
  EXPECT_EQ(mMatch->FindPlayer(Peer(2))->mFlags & 1, 0);
  for (s32 phase : {2, 0, 1}) mFake->Deliver("SwapWeapon", Wire(TMsgSwapWeapon{0, phase, 0x20000000, -1, -1}), Peer(2));
  EXPECT_EQ(events(), (std::vector<s32>{8, 8, 12, 13, 22, 23}));

  // Healing from the owner's peer reaches the copy; a negative amount, damage that bypasses the
  // damage rules, does not.
  mFake->Deliver("RestoreHealth", Wire(TMsgRestoreHealth{0x20000000u, -60.0f}), Peer(2));
  EXPECT_TRUE(copy.Got<TMsgRestoreHealth>().empty());
  mFake->Deliver("RestoreHealth", Wire(TMsgRestoreHealth{0x20000000u, 10.0f}), Peer(2));
  ASSERT_EQ(copy.Got<TMsgRestoreHealth>().size(), 1u);
  EXPECT_EQ(copy.Got<TMsgRestoreHealth>()[0].mAmount, 10.0f);

  mFake->Deliver("EntityExposed", Wire(TMsgEntityExposed{1, 0, 0, 0x20000000u}), Peer(2));
  EXPECT_EQ(level.Got<TMsgEntityExposed>().size(), 1u);
  EXPECT_TRUE(mFake->sent.empty());  // nothing heard is sent on

  // A crouch for an entity nobody owns changes nothing.
  copy.Clear();
  Input()->SendMessage(TMsgEntityCrouchChanged{0x00000042u, 1});
  EXPECT_TRUE(copy.trace.empty());
}

// On the host, launches with a cause go to all for its own entities and those it drives (the level's),
// not for another peer's, whose own peer sent them already; a network action event launches the
// same event on the copy, for known events only.
TEST_F(ReplicationTest, ActionEventsTravelFromThePeerActingForTheEntity) {
  TMsgActionEvent cause;
  cause.mEvent = 22;
  cause.mPlacement.mPosition = TVec(1.0f, 2.0f, 3.0f);
  cause.mFlag = true;
  cause.mValue = 9;
  const auto notify = [&](s32 entity, const TMsgActionEvent* why) {
    TMsgActionNotification n;
    n.mEntityId = entity;
    n.mCause = why;
    LevelChannel()->SendMessage(n);
  };
  notify(0x10000000, nullptr);
  EXPECT_TRUE(Sent("NetworkActionEvent").empty());
  notify(0x10000003, &cause);
  const auto sent = Sent("NetworkActionEvent");
  ASSERT_EQ(sent.size(), 2u);
  // The wire form: entity, event, flag byte, value, then the 20-byte placement.
  ASSERT_EQ(sent[0].bytes.size(), 33u);
  const u8 head[] = {0x03, 0x00, 0x00, 0x10, 22, 0, 0, 0, 1, 9, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin(), sent[0].bytes.begin() + 13), std::vector<u8>(head, head + 13));
  TMsgNetworkActionEvent back;
  ASSERT_TRUE(NetUnpack(back, sent[0].bytes.data(), u32(sent[0].bytes.size())));
  EXPECT_EQ(back.mPlacement.mPosition.y, 2.0f);
  mFake->sent.clear();
  notify(0x20000000, &cause);  // peer 2's: its peer speaks for it
  EXPECT_TRUE(Sent("NetworkActionEvent").empty());
  notify(0x00000007, &cause);  // the level's own
  EXPECT_EQ(Sent("NetworkActionEvent").size(), 2u);

  Recorder copy;
  copy.Listen<TMsgActionEvent>(&mOther->mChannel, "event");
  TMsgNetworkActionEvent event;
  event.mEntityId = 0x20000000u;
  event.mKind = 23;
  event.mValue = 4;
  mFake->Deliver("NetworkActionEvent", Wire(event), Peer(2));
  event.mKind = 74;  // past the table
  mFake->Deliver("NetworkActionEvent", Wire(event), Peer(2));
  event.mKind = 0xFFFFFFFFu;
  mFake->Deliver("NetworkActionEvent", Wire(event), Peer(2));
  ASSERT_EQ(copy.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(copy.Got<TMsgActionEvent>()[0].mEvent, 23);
  EXPECT_EQ(copy.Got<TMsgActionEvent>()[0].mValue, 4);
}

// A client hears the host's word on any entity: a launch about the client's own entity is not
// carried out again (the client launched it, and the host only passed it on); one about another's
// is. A client sends only its own entities' launches.
TEST_F(MatchTest, AClientDoesNotLaunchAgainWhatItsOwnEntityLaunched) {
  UseSession(false);  // this peer is 1, the host is peer 2
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  TMsgCreatePlayer own;
  own.mPlayerId = Peer(1);
  own.mEntityId = 0x20000000u;
  mFake->Deliver("CreatePlayer", Wire(own), Peer(2));
  TMsgCreatePlayer host = own;
  host.mPlayerId = Peer(2);
  host.mEntityId = 0x10000000u;
  mFake->Deliver("CreatePlayer", Wire(host), Peer(2));
  mFake->Deliver("LevelLoadedProcessed", Wire(TMsgLevelLoadedProcessed{Peer(1), nullptr}), Peer(2));
  Flush(2);
  ASSERT_EQ(match->GetMatchState(), 4);
  CEntity* mine = Entity(0x20000000);
  CEntity* theirs = Entity(0x10000000);
  ASSERT_TRUE(mine && theirs);
  Recorder onMine, onTheirs;
  onMine.Listen<TMsgActionEvent>(&mine->mChannel, "event");
  onTheirs.Listen<TMsgActionEvent>(&theirs->mChannel, "event");
  TMsgNetworkActionEvent echo;
  echo.mEntityId = 0x20000003u;  // the client's grenade
  echo.mKind = 21;
  mFake->Deliver("NetworkActionEvent", Wire(echo), Peer(2));
  echo.mEntityId = 0x20000000u;
  mFake->Deliver("NetworkActionEvent", Wire(echo), Peer(2));
  echo.mEntityId = 0x10000000u;
  mFake->Deliver("NetworkActionEvent", Wire(echo), Peer(2));
  EXPECT_TRUE(onMine.trace.empty());
  ASSERT_EQ(onTheirs.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(onTheirs.Got<TMsgActionEvent>()[0].mEvent, 21);

  mFake->sent.clear();
  TMsgActionEvent cause;
  cause.mEvent = 21;
  for (s32 entity : {0x10000000, 0x00000004, 0x20000000}) {
    TMsgActionNotification n;
    n.mEntityId = entity;
    n.mCause = &cause;
    LevelChannel()->SendMessage(n);
  }
  EXPECT_EQ(mFake->broadcasts, 1);  // the client's own, through the host
}

// ---- level entities and host migration ----

TEST_F(ReplicationTest, DestroyedLevelEntitiesAreCachedReplayedAndRestored) {
  CEntity* barrel = Create("barrel", 5);
  CEntity* other = Create("barrel", 6);
  ASSERT_TRUE(barrel && other);
  CMatchController::CLevelEntities* tracked = mMatch->GetLevelEntities();
  ASSERT_NE(tracked, nullptr);
  const u32 count = tracked->GetTrackedCount();  // the level's own (the spawn point) and the barrels
  LevelChannel()->SendMessage(TMsgDestroyEntity{5, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  EXPECT_EQ(tracked->GetTrackedCount(), count);  // the destroyed stays listed

  TLevelCacheData cache;
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, false});
  Recorder level;
  level.Listen<TMsgDestroyEntity>(LevelChannel(), "destroy");
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  EXPECT_TRUE(level.trace.empty());  // filled with the flag 0: nothing kept
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, true});
  // Created again under the same id, then destroyed: listed once.
  ASSERT_NE(Create("barrel", 5), nullptr);
  LevelChannel()->SendMessage(TMsgDestroyEntity{5, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  LevelChannel()->SendMessage(TMsgDestroyEntity{6, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  LevelChannel()->SendMessage(TMsgFillLevelCacheData{&cache, true});  // replaces the list
  level.Clear();
  LevelChannel()->SendMessage(TMsgRestoreLevelCacheData{&cache});
  ASSERT_EQ(level.Got<TMsgDestroyEntity>().size(), 2u);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[0].mEntityId, 5);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[1].mEntityId, 6);
  EXPECT_EQ(level.Got<TMsgDestroyEntity>()[1].mEntityType, s32(ENTITY_TYPE_EXPLOSIVE_OBSTACLE));

  // A peer joining late hears of them after the catch-up; players' ids were never tracked.
  mFake->sent.clear();
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  std::vector<s32> told;
  for (const auto& s : Sent("DestroyEntity")) {
    TMsgDestroyEntity d;
    ASSERT_TRUE(NetUnpack(d, s.bytes.data(), u32(s.bytes.size())));
    EXPECT_EQ(s.player, 3u);
    EXPECT_EQ(d.mEntityType, s32(ENTITY_TYPE_EXPLOSIVE_OBSTACLE));
    told.push_back(d.mEntityId);
  }
  EXPECT_EQ(told, (std::vector<s32>{5, 6}));
  // The host's word that a level entity went is carried out here.
  CEntity* third = Create("barrel", 8);
  ASSERT_NE(third, nullptr);
  Input()->SendMessage(TMsgDestroyEntity{8, ENTITY_TYPE_EXPLOSIVE_OBSTACLE});
  EXPECT_EQ(Entity(8), nullptr);
}

TEST_F(ReplicationTest, TheRecordsKeepTheirBytes) {
  EXPECT_EQ(sizeof(TMsgPlayerStatusOnMigration), 316u);
  EXPECT_EQ(offsetof(TMsgPlayerStatusOnMigration, mValue), 44u);
  EXPECT_EQ(offsetof(TMsgPlayerStatusOnMigration, mPresence), 48u);
  EXPECT_EQ(offsetof(TMsgPlayerStatusOnMigration, mBlock), 52u);
  EXPECT_EQ(offsetof(TMsgPlayerStatusOnMigration, mBlockSize), 308u);
  EXPECT_EQ(offsetof(TMsgPlayerStatusOnMigration, mStartTimeMs), 312u);
  EXPECT_EQ(sizeof(TMsgProjectileStatus), 36u);
  EXPECT_EQ(sizeof(TMsgProjectileAttach), 68u);
  EXPECT_EQ(sizeof(TMsgNetworkActionEvent), 56u);
  TMsgProjectileStatus status;
  EXPECT_EQ(Wire(status).size(), 24u);
  TMsgProjectileAttach attach;
  EXPECT_EQ(Wire(attach).size(), 68u);
  EXPECT_EQ(Wire(TMsgNetworkActionEvent()).size(), 33u);
}

// The local player's status when the host leaves: its place in compact form, its life, its
// projectiles; the bytes as they travel, the block last.
TEST_F(ReplicationTest, TheLocalPlayersStatusIsFilledAndTravelsByItsPresenceBits) {
  mOwn->GetComponent<CStatsTable>()->DefineStat(STAT_LIFE, 42.5f, 1.0f, 0);
  TMsgPlayerStatusOnMigration status;
  status.mPlayerId = Peer(1);
  status.mPresence = TMsgPlayerStatusOnMigration::kPlayerId;
  dtl::vector<TMsgProjectileStatus> projectiles;
  LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{false, &status, nullptr});
  EXPECT_EQ(status.mPresence, 0x0Du);
  EXPECT_EQ(status.mBlockSize, 20u);
  float life = 0.0f;
  std::memcpy(&life, &status.mValue, 4);
  EXPECT_EQ(life, 42.5f);
  CPositionDesc back;
  CPositionDesc::Unpack(back, status.mBlock, status.mBlockSize);
  EXPECT_NEAR(back.mPosition.x, mOwn->GetComponent<CMotor>()->GetPosition().mPosition.x, 0.01f);

  const std::vector<u8> bytes = Wire(status);
  ASSERT_EQ(bytes.size(), 4u + 8u + 4u + 4u + 20u);
  const u8 head[] = {0x0D, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 12), std::vector<u8>(head, head + 12));
  EXPECT_EQ(std::vector<u8>(bytes.begin() + 12, bytes.begin() + 16), std::vector<u8>({0x00, 0x00, 0x2A, 0x42}));
  EXPECT_EQ(std::vector<u8>(bytes.begin() + 16, bytes.begin() + 20), std::vector<u8>({20, 0, 0, 0}));
  EXPECT_EQ(std::vector<u8>(bytes.begin() + 20, bytes.end()), std::vector<u8>(status.mBlock, status.mBlock + 20));

  // Without a live entity, or with no life left, the record keeps what it had.
  TMsgPlayerStatusOnMigration gone;
  gone.mPlayerId = Peer(9);
  LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{false, &gone, &projectiles});
  EXPECT_EQ(gone.mPresence, 0u);
  Kill(mOther);
  TMsgPlayerStatusOnMigration dead;
  dead.mPlayerId = Peer(2);
  LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{false, &dead, &projectiles});
  EXPECT_EQ(dead.mPresence, u32(TMsgPlayerStatusOnMigration::kBlock));
}

// On the new host a peer's status waits for that peer to join again: it comes back where it stood
// with the life it had, the score board is handed the record, and the record is then let go.
TEST_F(ReplicationTest, TheNewHostUsesAStoredStatusWhenThePlayerJoinsAgain) {
  TMsgPlayerStatusOnMigration status;
  status.mPlayerId = Peer(3);
  status.mPresence = TMsgPlayerStatusOnMigration::kPlayerId | TMsgPlayerStatusOnMigration::kBlock |
                     TMsgPlayerStatusOnMigration::kValue;
  CPositionDesc where(TVec(-7.0f, 3.0f, 0.0f));
  status.mBlockSize = CPositionDesc::Pack(where, status.mBlock, TMsgPlayerStatusOnMigration::kBlockSize);
  const float life = 33.0f;
  std::memcpy(&status.mValue, &life, 4);
  TMsgPlayerStatusOnMigration first = status;
  first.mPresence = TMsgPlayerStatusOnMigration::kPlayerId;
  mFake->Deliver("PlayerStatusOnMigration", Wire(first), Peer(3));
  mFake->Deliver("PlayerStatusOnMigration", Wire(status), Peer(3));  // replaces the first
  mFake->Deliver("PlayerStatusOnMigration", Wire(status), Peer(2));  // names another: refused
  ASSERT_NE(mMatch->FindMigrationStatus(Peer(3)), nullptr);
  EXPECT_EQ(mMatch->FindMigrationStatus(Peer(3))->mPresence, status.mPresence);

  Recorder level;
  level.Listen<TMsgLevelLoadedProcessed>(LevelChannel(), "processed");
  bool handed = false;
  struct Reader : CWeakRefTarget {
    bool* handed;
    void On(const TMsgLevelLoadedProcessed* m) {
      const auto* s = static_cast<const TMsgPlayerStatusOnMigration*>(m->mData);
      if (s && s->mPlayerId == Peer(3)) *handed = true;
    }
  } reader;
  reader.handed = &handed;
  LevelChannel()->RegisterCallback<TMsgLevelLoadedProcessed>(&reader, &Reader::On);
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  CEntity* back = Entity(0x30000000);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->GetComponent<CMotor>()->GetPosition().mPosition.x, -7.0f, 0.01f);
  EXPECT_EQ(back->GetStat(STAT_LIFE, 0.0f), 33.0f);
  EXPECT_TRUE(handed);
  EXPECT_EQ(mMatch->FindMigrationStatus(Peer(3)), nullptr);
  // What travels to the peer carries no pointer.
  for (const auto& s : Sent("LevelLoadedProcessed")) EXPECT_EQ(s.bytes.size(), 12u);

  // A length past the block is read as the block's: the record is the peer's word.
  TMsgPlayerStatusOnMigration hostile = status;
  hostile.mPlayerId = Peer(4);
  hostile.mBlockSize = 0xFFFFFFF0u;
  Input()->SendMessage(hostile);
  Input()->SendMessage(TMsgLevelStatusChanged{kLevelReady, Peer(4), nullptr});
  ASSERT_NE(Entity(0x40000000), nullptr);
  EXPECT_NEAR(Entity(0x40000000)->GetComponent<CMotor>()->GetPosition().mPosition.x, -7.0f, 0.01f);
  // A place cut short, or one that is not finite, is no place: a spawn point is chosen instead.
  TMsgPlayerStatusOnMigration cut = status;
  cut.mPlayerId = Peer(5);
  cut.mBlockSize = 6;
  TMsgPlayerStatusOnMigration lost = status;
  lost.mPlayerId = Peer(6);
  lost.mBlock[0] = 0x00;  // x: a half float NaN
  lost.mBlock[1] = 0x7E;
  for (const TMsgPlayerStatusOnMigration* bad : {&cut, &lost}) {
    Input()->SendMessage(*bad);
    Input()->SendMessage(TMsgLevelStatusChanged{kLevelReady, bad->mPlayerId, nullptr});
  }
  for (s32 id : {0x50000000, 0x60000000}) {
    ASSERT_NE(Entity(id), nullptr);
    const TVec at = Entity(id)->GetComponent<CMotor>()->GetPosition().mPosition;
    EXPECT_NEAR(at.x, 5.0f, 0.1f);
    EXPECT_NEAR(at.y, 6.0f, 0.1f);
  }
}

// ---- projectiles across peers ----

TEST_F(ReplicationTest, ThisPeersProjectilesSendTheirMotionThrottled) {
  CEntity* blob = Create("blob", 0x10000005, TVec(1.0f, 1.0f, 1.0f));
  ASSERT_NE(blob, nullptr);
  mFake->sent.clear();
  u32 sends = 0;
  const auto status = [&](float x, float vx) {
    TMsgProjectileStatus s;
    s.mEntityId = 0x10000005;
    s.mPosition = TVec(x, 0.0f, 0.0f);
    s.mVelocity = TVec(vx, 0.0f, 0.0f);
    s.mTicksToExplode = 90;
    s.mDescIndex = 12;
    blob->mChannel.SendMessage(s);
    const u32 now = u32(Sent("ProjectileStatus").size()) / 2;  // each send goes to peers 2 and 3
    const bool sent = now > sends;
    sends = now;
    return sent;
  };
  EXPECT_TRUE(status(1.0f, 1.0f));  // the first, always
  TMsgProjectileStatus first;
  const auto bytes = Sent("ProjectileStatus")[0].bytes;
  ASSERT_EQ(bytes.size(), 24u);
  ASSERT_TRUE(NetUnpack(first, bytes.data(), u32(bytes.size())));
  EXPECT_EQ(first.mDescIndex, -1);
  EXPECT_EQ(first.mTicksToExplode, 90);
  // Six updates after a send stay here, however they moved.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(status(2.0f + float(i), -1.0f)) << i;
  EXPECT_TRUE(status(9.0f, -1.0f));
  // Identical to the last sent, never sent however long it repeats.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(status(9.0f, -1.0f)) << i;
  EXPECT_TRUE(status(9.5f, -1.0f));
  ASSERT_NE(mMatch->FindProjectile(0x10000005u), nullptr);
  EXPECT_EQ(mMatch->FindProjectile(0x10000005u)->mLast.mPosition.x, 9.5f);

  // Its status joins the local player's when the host leaves.
  TMsgPlayerStatusOnMigration mine;
  mine.mPlayerId = Peer(1);
  dtl::vector<TMsgProjectileStatus> flying;
  LevelChannel()->SendMessage(TMsgFillPlayerStatusOnMigration{false, &mine, &flying});
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_EQ(flying[0].mEntityId, 0x10000005);

  // An attachment goes out with its node's name ended within its 32 bytes.
  TMsgProjectileAttach attach;
  attach.mProjectileId = 0x10000005;
  attach.mTargetId = 0x20000000;
  std::memset(attach.mNode, 'n', sizeof attach.mNode);
  blob->mChannel.SendMessage(attach);
  const auto attached = Sent("ProjectileAttach");
  ASSERT_EQ(attached.size(), 2u);
  ASSERT_EQ(attached[0].bytes.size(), 68u);
  EXPECT_EQ(attached[0].bytes[8 + 30], 'n');
  EXPECT_EQ(attached[0].bytes[8 + 31], 0);

  // Gone: its entry with it.
  LevelChannel()->SendMessage(TMsgDestroyEntity{0x10000005, ENTITY_TYPE_PROJECTILE});
  EXPECT_EQ(mMatch->FindProjectile(0x10000005u), nullptr);

  // Another peer's projectile made here never speaks for it.
  CEntity* theirs = Create("blob", 0x20000005);
  ASSERT_NE(theirs, nullptr);
  mFake->sent.clear();
  TMsgProjectileStatus s;
  s.mEntityId = 0x20000005;
  theirs->mChannel.SendMessage(s);
  theirs->mChannel.SendMessage(attach);
  EXPECT_TRUE(mFake->sent.empty());
}

// Copies come from creation statuses, each peer choosing the description the weapon gives the
// owner's type and allegiance; every status reaches its copy with its time to live and activation.
TEST_F(ReplicationTest, CreationStatusesMakeCopiesThatStatusesDrive) {
  TMsgProjectileStatus creation;
  creation.mEntityId = 0x20000009;
  creation.mPosition = TVec(2.0f, 3.0f, 1.0f);
  creation.mVelocity = TVec(0.5f, 0.0f, 0.0f);
  creation.mTicksToExplode = 60;
  creation.mActivationTicks = 45;
  creation.mDescIndex = DescIndex("blob");
  ASSERT_GE(creation.mDescIndex, 0);
  Recorder created;
  created.Listen<TMsgCreateEntity>(LevelChannel(), "create");
  mFake->Deliver("ProjectileStatus", Wire(creation), Peer(2));
  CEntity* copy = Entity(0x20000009);
  ASSERT_NE(copy, nullptr);
  // Peer 2's player is this peer's enemy: the weapon's projectile for another peer's enemy player.
  EXPECT_STREQ(created.Got<TMsgCreateEntity>()[0].mDescName, "red_blob");
  EXPECT_EQ(copy->GetType(), ENTITY_TYPE_PROJECTILE);
  EXPECT_TRUE(mFake->sent.empty());  // heard, not sent on

  Recorder fed;
  fed.Listen<TMsgProjectileStatus>(&copy->mChannel, "status");
  fed.Listen<TMsgSetTicksToLive>(&copy->mChannel, "ttl");
  fed.Listen<TMsgSetStat>(&copy->mChannel, "stat");
  TMsgProjectileStatus motion = creation;
  motion.mDescIndex = -1;
  motion.mPosition = TVec(4.0f, 3.0f, 1.0f);
  mFake->Deliver("ProjectileStatus", Wire(motion), Peer(2));
  EXPECT_EQ(fed.trace, (std::vector<std::string>{"status", "ttl", "stat"}));
  EXPECT_EQ(fed.Got<TMsgSetTicksToLive>()[0].mTicks, 60);
  EXPECT_EQ(fed.Got<TMsgSetStat>()[0].mStatId, u32(STAT_TIME_TO_ACTIVATE));
  EXPECT_FLOAT_EQ(fed.Got<TMsgSetStat>()[0].mValue, 1.5f);
  // Heard again (a catch-up after the broadcast): still one entity of that id.
  const u32 count = mLevel->GetEntityMgr()->GetEntityCount();
  mFake->Deliver("ProjectileStatus", Wire(creation), Peer(2));
  EXPECT_EQ(mLevel->GetEntityMgr()->GetEntityCount(), count);

  // An unknown description makes nothing, and the status still reaches an entity of that id.
  fed.Clear();
  TMsgProjectileStatus unknown = motion;
  unknown.mDescIndex = 100000;
  mFake->Deliver("ProjectileStatus", Wire(unknown), Peer(2));
  EXPECT_EQ(mLevel->GetEntityMgr()->GetEntityCount(), count);
  EXPECT_EQ(fed.trace, (std::vector<std::string>{"status", "ttl", "stat"}));
  // A status for a projectile that is not here leads nowhere.
  TMsgProjectileStatus stray = motion;
  stray.mEntityId = 0x2000000A;
  mFake->Deliver("ProjectileStatus", Wire(stray), Peer(2));
  EXPECT_EQ(Entity(0x2000000A), nullptr);

  // This peer's own creation status (saved across a change of host) makes its copy and goes to all,
  // even when its description names no weapon to choose by.
  TMsgProjectileStatus saved = creation;
  saved.mEntityId = 0x10000011;
  saved.mDescIndex = DescIndex("lonely_blob");
  LevelChannel()->SendMessage(saved);
  ASSERT_NE(Entity(0x10000011), nullptr);
  EXPECT_EQ(Sent("ProjectileStatus").size(), 2u);

  // An attachment heard reaches the projectile's own channel.
  Recorder stuck;
  stuck.Listen<TMsgProjectileAttach>(&copy->mChannel, "attach");
  TMsgProjectileAttach attach;
  attach.mProjectileId = 0x20000009;
  attach.mTargetId = 0x10000000;
  mFake->Deliver("ProjectileAttach", Wire(attach), Peer(2));
  EXPECT_EQ(stuck.trace.size(), 1u);
}

// The fused copy: peer 2's projectile here carries an "explode" of its own, lit at its creation. The
// ticks to live its owner's statuses report become its fuse; peer 2's blast of it ends it here.
const char* const kFusedLibrary =
    "{ .entities {"
    "  .player { .type player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .remote_player { .type network_player .stats { .life [ 100 ] .life_max [ 100 ] } }"
    "  .spawn { .type spawn_point }"
    "  .tube { .type weapon .weapon_desc { .shoot_type projectile .projectile { .default blob } } }"
    "  .blob { .type projectile .projectile_desc { .launcher tube } .actions [ @\"fuse.act\" ]"
    "          .stats { .rotation_speed [ 0 ] .time_to_live [ 5 ] .outer_radius [ 2 ] } }"
    "} .entities_aliases { .player [ { .tags remote .policy match_target .template remote_player } ] } }";

class FusedCopyTest : public ReplicationTest {
 protected:
  const char* Library() const override {
    // The descriptions read their action files as the library loads.
    std::ofstream(mTmp / "fuse.act")
        << "{ .actions { .fuse { .type explode .activated_by [ entity_created ] .cancellable false } } }";
    return kFusedLibrary;
  }
  CEntity* Copy(s32 id, u16 ticks) {
    TMsgProjectileStatus status;
    status.mEntityId = id;
    status.mTicksToExplode = ticks;
    status.mDescIndex = DescIndex("blob");
    mFake->Deliver("ProjectileStatus", Wire(status), Peer(2));
    status.mDescIndex = -1;
    mFake->Deliver("ProjectileStatus", Wire(status), Peer(2));
    return Entity(id);
  }
};

TEST_F(FusedCopyTest, AReplicatedGrenadesFuseIsItsOwnersAndItsOwnersBlastEndsIt) {
  Recorder blasts;
  blasts.Listen<TMsgExplosion>(LevelChannel(), "blast");
  CEntity* timed = Copy(0x20000009, 60);
  CEntity* blasted = Copy(0x2000000A, 60);
  ASSERT_NE(timed, nullptr);
  ASSERT_NE(blasted, nullptr);
  ASSERT_TRUE(timed->GetComponent<CActionManager>()->IsRunningByName(CActionManager::TName("fuse")));
  // Not the description's five seconds (150 ticks): the owner's count.
  EXPECT_FLOAT_EQ(timed->GetStat(GetStatId("ticks_to_explode"), -1.0f), 60.0f);

  Recorder ended;
  ended.Listen<TMsgActionEvent>(&blasted->mChannel, "event");
  TMsgExplosion theirs;
  theirs.mEntityId = 0x2000000A;
  theirs.mResponsibleId = 0x20000000u;
  mFake->Deliver("Explosion", Wire(theirs), Peer(2));
  ASSERT_EQ(ended.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(ended.Got<TMsgActionEvent>()[0].mEvent, 69);  // entity_exploded

  for (u32 tick = 1; tick < 60; ++tick) EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0});
  EXPECT_TRUE(blasts.Got<TMsgExplosion>().empty());
  EntitiesChannel()->SendMessage(TMsgUpdateActions{60, 0});
  ASSERT_EQ(blasts.Got<TMsgExplosion>().size(), 1u);
  EXPECT_EQ(blasts.Got<TMsgExplosion>()[0].mEntityId, 0x20000009);
  Flush(2);
  EXPECT_EQ(Entity(0x20000009), nullptr);
  EXPECT_EQ(Entity(0x2000000A), nullptr);
}


// A copy's explosive keeps the owner's fuse: each status fed to the copy sets its ticks to live, so
// it bursts when the owner's does, not when its own count from its creation would end.
TEST_F(ReplicationTest, ACopysExplosiveTakesTheOwnersTicksToLive) {
  WriteFile("fuse.act", "{ .actions { .fuse { .type explode } } }");
  CEntity* copy = CreateWithActions("blob", 0x20000009u, "fuse.act");
  ASSERT_NE(copy, nullptr);
  ASSERT_GE(copy->GetComponent<CActionManager>()->LaunchByName("fuse", nullptr), 0);
  TMsgProjectileStatus status;
  status.mEntityId = 0x20000009;
  status.mTicksToExplode = 10;
  mFake->Deliver("ProjectileStatus", Wire(status), Peer(2));
  EXPECT_FLOAT_EQ(copy->GetStat(STAT_TICKS_TO_EXPLODE, -1.0f), 10.0f);
  Recorder blasts;
  blasts.Listen<TMsgExplosion>(LevelChannel(), "blast");
  for (u32 tick = 1; tick < 10; ++tick) EntitiesChannel()->SendMessage(TMsgUpdateActions{tick, 0});
  EXPECT_TRUE(blasts.trace.empty());
  EntitiesChannel()->SendMessage(TMsgUpdateActions{10, 0});
  ASSERT_EQ(blasts.Got<TMsgExplosion>().size(), 1u);
  EXPECT_EQ(blasts.Got<TMsgExplosion>()[0].mEntityId, 0x20000009);
}

// ---- bots ----

// A bot killed on the host asks, after the bots' respawn time, to come back; the host's match
// decides it as any player's request: a new entity under the bot's id, at a spawn point, full life.
TEST_F(MatchTest, AKilledBotIsRespawnedByTheHostsMatch) {
  UseMatchParams(".bot_respawn_time [ 0.1 ]");  // 3 ticks
  TMatchConfig config;
  config.mBotCount = 1;
  ASSERT_TRUE(NewLevel()->Init(CNetAdapter::Get()->GetLocalPlayerId(),
                               Desc("{ .scene \"scene.txt\" .modules [ match_controller ] .entities \"arena\" }"), &config));
  CMatchController* match = mLevel->GetComponent<CMatchController>();
  ASSERT_NE(match, nullptr);
  Ready();
  const qotNetInt64 bot = CBotManager::GetBotId(0);
  const CMatchController::TPlayer* player = match->FindPlayer(bot);
  ASSERT_NE(player, nullptr);
  CEntity* first = player->mEntity.Get();
  ASSERT_NE(first, nullptr);
  const s32 id = first->mId;
  first->GetComponent<CStatsTable>()->DefineStat(STAT_LIFE, 0.0f, 1.0f, 0);
  TMsgPlayerKilled kill;
  kill.mVictimNetId = bot;
  kill.mKillerNetId = CNetAdapter::Get()->GetLocalPlayerId();
  LevelChannel()->SendMessage(kill);
  Flush(6);
  CEntity* again = Entity(id);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_EQ(match->FindPlayer(bot)->mEntity.Get(), again);
  EXPECT_EQ(again->GetStat(STAT_LIFE, 0.0f), 100.0f);
  EXPECT_NEAR(again->GetComponent<CMotor>()->GetPosition().mPosition.x, 5.0f, 0.1f);
}


// ---- two peers ----

const char* const kPeerActions =
    "{ .actions {"
    "  .life { .type life_support .mode active } .mirror { .type life_support .mode passive }"
    "  .shots_out { .type shoot_sender } .damage_out { .type damage_sender } .damage_in { .type damage_receiver }"
    "} }";

// Two peers of one match, played in turn in this process: each run starts its peer afresh and hears
// the other's bytes, as sent in the run before, at the same points of its own script. The host (1)
// shoots the client's (2) player; the client applies the damage, which kills it, reports it and
// asks to respawn; the host decides the respawn. Each run gives its peer's messages to the other;
// after a few rounds both peers' views are compared.
class TwoPeerMatch : public ReplicationTest {
 protected:
  struct TWire {
    std::string name;
    std::vector<u8> bytes;
  };
  // What one run sent to the other peer, before and from the shot on.
  struct TOut {
    std::vector<TWire> early, late;
  };
  struct TView {
    std::vector<TMsgPlayerKilled> kills;
    std::vector<qotNetInt64> created;  // every player creation, in order
    CEntity* client = nullptr;         // the client's player's entity at the end
    float clientLife = 0.0f;
  };

  void SetUp() override {
    ReplicationTest::SetUp();
    WriteFile("peer.act", kPeerActions);
    End();
  }
  // Ends the running peer (its level, its session).
  void End() {
    Flush(4);
    mHook.reset();
    mLevel.reset();
    if (mFake) {
      CNetAdapter::Get()->DetachGameSession();
      mSession.Reset();
      mFake = nullptr;
    }
  }
  void Begin(u64 local) {
    mFake = cfg::CreateObject<FakeGameSession>(0);
    ASSERT_NE(mFake, nullptr);
    mSession = comGameSession(mFake);
    ASSERT_TRUE(mFake->Init(comGameSession::TResultDelegate(), nullptr));
    mFake->host = local == 1;
    mFake->local = Peer(local);
    mFake->hostId = Peer(1);
    mFake->recordBroadcasts = true;
    for (u64 id : {1, 2}) mFake->Add(id, ePlayer_Playing, id == 1);
    CNetAdapter::Get()->AttachGameSession(mSession);
    mMatch = Start();
    ASSERT_NE(mMatch, nullptr);
    mHook = std::make_unique<Hook>(this);
    mSeen.Clear();
    mSeen.Listen<TMsgPlayerKilled>(LevelChannel(), "killed");
    mSeen.Listen<TMsgPlayerCreated>(LevelChannel(), "created");
    Ready();
  }
  // Every player's entity gets the relays and the life support of its side.
  struct Hook : CWeakRefTarget {
    explicit Hook(TwoPeerMatch* test) : mTest(test) {
      test->LevelChannel()->RegisterCallback<TMsgPlayerCreated>(this, &Hook::On);
    }
    void On(const TMsgPlayerCreated* msg) {
      if (msg->mEntity) mTest->Equip(msg->mEntity, msg->mLocal != 0);
    }
    TwoPeerMatch* mTest;
  };
  void Equip(CEntity* e, bool local) {
    if (!e->GetComponent<CActionManager>()) {
      auto* manager = cfg::CreateObject<CActionManager>(0);
      if (!manager->Init(nullptr, e)) return;
      e->AddComponent(manager);
    }
    mActionSets.push_back(std::make_unique<CActionsDesc>());
    mActionSets.back()->AddFile(CActionsDesc::kBankSelf, 0, CActionsDesc::kDefaultType, "peer.act");
    TMsgAddInfoActions add;
    mActionSets.back()->GetView(CActionsDesc::kBankSelf, 0, e->GetType(), &add.mView);
    e->mChannel.SendMessage(add);
    CActionManager* manager = e->GetComponent<CActionManager>();
    for (const char* name : local ? std::vector<const char*>{"life", "shots_out", "damage_out"}
                                  : std::vector<const char*>{"mirror", "damage_in"})
      EXPECT_GE(manager->LaunchByName(name, nullptr), 0) << name;
  }
  std::vector<TWire> Take(u64 to) {
    std::vector<TWire> out;
    for (const auto& s : mFake->sent)
      if (s.player == to || (to == 1 && s.player == 0)) out.push_back(TWire{s.name, s.bytes});
    mFake->sent.clear();
    return out;
  }
  void Hear(const std::vector<TWire>& messages, u64 from) {
    for (const TWire& m : messages) mFake->Deliver(m.name.c_str(), m.bytes, Peer(from));
    Flush(2);
  }
  TView View() {
    TView view;
    view.kills = mSeen.Got<TMsgPlayerKilled>();
    for (const TMsgPlayerCreated& c : mSeen.Got<TMsgPlayerCreated>()) view.created.push_back(c.mPlayerId);
    view.client = Entity(0x20000000);
    view.clientLife = view.client ? view.client->GetStat(STAT_LIFE, 0.0f) : -1.0f;
    return view;
  }

  TOut RunHost(const TOut& fromClient, TView* view) {
    TOut out;
    Begin(1);
    Hear(fromClient.early, 2);
    TMsgShootResult shot;
    shot.mFirerId = 0x10000000;
    shot.mTargetId = 0x20000000;
    shot.mDamage = 150.0f;
    shot.mWeaponIndex = -1;
    out.early = Take(2);
    LevelChannel()->SendMessage(shot);
    Flush(2);
    Hear(fromClient.late, 2);
    out.late = Take(2);
    if (view) *view = View();
    End();
    return out;
  }
  TOut RunClient(const TOut& fromHost, TView* view) {
    TOut out;
    Begin(2);
    Hear(fromHost.early, 1);
    out.early = Take(1);
    // The shot arrives first; once dead, this peer asks to respawn.
    std::vector<TWire> shot, after;
    for (const TWire& m : fromHost.late) (shot.empty() || (m.name == "ShootResult" && after.empty()) ? shot : after).push_back(m);
    Hear(shot, 1);
    const CEntity* own = Entity(0x20000000);
    if (own && own->GetStat(STAT_LIFE, 1.0f) <= 0.0f) LevelChannel()->SendMessage(TMsgRespawnPlayer{Peer(2)});
    Hear(after, 1);
    out.late = Take(1);
    if (view) *view = View();
    End();
    return out;
  }

  std::unique_ptr<Hook> mHook;
  Recorder mSeen;
};

TEST_F(TwoPeerMatch, BothPeersSeeTheSameKillAndRespawn) {
  TOut client = RunClient(TOut(), nullptr);
  ASSERT_FALSE(client.early.empty());  // its level is ready
  TOut host = RunHost(client, nullptr);
  client = RunClient(host, nullptr);
  TView atHost, atClient;
  host = RunHost(client, &atHost);
  RunClient(host, &atClient);

  // The same kill on both: the host's player killed the client's, once.
  ASSERT_EQ(atHost.kills.size(), 1u);
  ASSERT_EQ(atClient.kills.size(), 1u);
  for (const TView* view : {&atHost, &atClient}) {
    const TMsgPlayerKilled& k = view->kills[0];
    EXPECT_EQ(k.mKillerNetId, Peer(1));
    EXPECT_EQ(k.mVictimNetId, Peer(2));
    EXPECT_EQ(k.mKillerEntityId, 0x10000000);
    EXPECT_EQ(k.mVictimEntityId, 0x20000000);
  }
  EXPECT_EQ(atHost.kills[0].mFlags, TMsgPlayerKilled::kKillerIsLocal);
  EXPECT_EQ(atClient.kills[0].mFlags, TMsgPlayerKilled::kVictimIsLocal);
  // The same respawn on both: the client's player made again under its id, alive.
  const std::vector<qotNetInt64> creations{Peer(1), Peer(2), Peer(2)};
  EXPECT_EQ(atHost.created, creations);
  EXPECT_EQ(atClient.created.size(), 3u);
  EXPECT_EQ(std::count(atClient.created.begin(), atClient.created.end(), Peer(2)), 2);
  ASSERT_NE(atHost.client, nullptr);
  ASSERT_NE(atClient.client, nullptr);
  EXPECT_EQ(atHost.clientLife, 100.0f);
  EXPECT_EQ(atClient.clientLife, 100.0f);
}


// A wall at x = 5 that both peers' level answers rays with, in place of the level's physics.
class Wall : public CWeakRefTarget {
 public:
  explicit Wall(CChannel* level) { level->RegisterCallback<TMsgTracePhysicsRay>(this, &Wall::On); }
  void On(const TMsgTracePhysicsRay* msg) {
    if (!(msg->mFrom.x < 5.0f && msg->mTo.x >= 5.0f)) return;
    auto* ray = const_cast<TMsgTracePhysicsRay*>(msg);
    const float t = (5.0f - msg->mFrom.x) / (msg->mTo.x - msg->mFrom.x);
    ray->mHit = true;
    ray->mHitEntityId = -1;
    ray->mHitPoint = msg->mFrom + (msg->mTo - msg->mFrom) * t;
    ray->mHitNormal = TVec(-1.0f, 0.0f, 0.0f);
  }
};

// A projectile's impacts, with where it stood after each.
class Impacts : public CWeakRefTarget {
 public:
  Impacts(CEntity* e, CChannel* entities) : mEntities(entities), mId(e->mId) {
    e->mChannel.RegisterCallback<TMsgActionEvent>(this, &Impacts::On);
  }
  void On(const TMsgActionEvent* e) {
    if (e->mEvent == TMsgActionEvent::kProjectileImpacts) at.push_back(Where());
  }
  TVec Where() const {
    CProjectileStatusList list(-1);
    mEntities->SendMessage(TMsgFillActiveProjectileStatus{&list});
    for (u32 i = 0; i < list.GetCount(); ++i)
      if (list.Get(i).mEntityId == mId) return list.Get(i).mPosition;
    return TVec(-100.0f, -100.0f, -100.0f);
  }
  std::vector<TVec> at;

 private:
  CChannel* mEntities;
  s32 mId;
};

// The host's grenade and the client's copy of it (made from its creation status, as a late joiner or
// a change of host gets it, then following its statuses) fly on each peer and hit the same wall at
// the same point.
TEST_F(TwoPeerMatch, AReplicatedProjectileHitsOnBothPeers) {
  constexpr u32 kTicks = 12;
  const TOut client = RunClient(TOut(), nullptr);

  // The host: the client joins; the grenade flies 1 a tick along x from x = 1.
  std::vector<std::vector<TWire>> perTick(kTicks + 1);
  std::vector<TWire> joined;
  std::vector<TVec> atHost, atClient;
  Begin(1);
  Hear(client.early, 2);
  joined = Take(2);
  {
    Wall wall(LevelChannel());
    CEntity* grenade = Create("blob", 0x10000005, TVec(1.0f, 0.0f, 1.0f));
    ASSERT_NE(grenade, nullptr);
    Impacts impacts(grenade, EntitiesChannel());
    TMsgProjectileStatus creation;
    creation.mEntityId = 0x10000005;
    creation.mPosition = TVec(1.0f, 0.0f, 1.0f);
    creation.mVelocity = TVec(1.0f, 0.0f, 0.0f);
    creation.mTicksToExplode = 300;
    creation.mDescIndex = DescIndex("blob");
    grenade->mChannel.SendMessage(creation);  // its flight, as its launch gave it
    LevelChannel()->SendMessage(creation);    // the status that makes the others' copies
    perTick[0] = Take(2);
    for (u32 t = 1; t <= kTicks; ++t) {
      EntitiesChannel()->SendMessage(TMsgUpdateMotor{});
      perTick[t] = Take(2);
    }
    atHost = impacts.at;
  }
  End();
  ASSERT_FALSE(perTick[0].empty());
  EXPECT_EQ(perTick[0][0].name, "ProjectileStatus");

  // The client, tick for tick.
  Begin(2);
  Hear(joined, 1);
  Take(1);  // its ready word, which the host heard already
  {
    Wall wall(LevelChannel());
    Hear(perTick[0], 1);
    CEntity* copy = Entity(0x10000005);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), ENTITY_TYPE_PROJECTILE);
    Impacts impacts(copy, EntitiesChannel());
    for (u32 t = 1; t <= kTicks; ++t) {
      EntitiesChannel()->SendMessage(TMsgUpdateMotor{});
      Hear(perTick[t], 1);
    }
    atClient = impacts.at;
    // The copy sends nothing of its own: it is the host's.
    EXPECT_TRUE(Take(1).empty());
  }
  End();

  ASSERT_EQ(atHost.size(), 1u);
  ASSERT_EQ(atClient.size(), 1u);
  EXPECT_NEAR(atHost[0].x, 5.0f, 0.1f);  // kept off the surface
  EXPECT_NEAR(atClient[0].x, atHost[0].x, 0.01f);
  EXPECT_NEAR(atClient[0].z, atHost[0].z, 0.01f);
}

}  // namespace
}  // namespace qoz::test

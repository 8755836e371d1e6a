// The match controller on a level: an offline match walking its states with its local player at a
// spawn point; a host joining peers (pending ones included), catching them up and refusing a
// sixteenth; shots, damage, explosions and kills routed between two characters; factions; and what
// another peer has no right to say refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "MatchFixture.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessageCodec.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileMessages.h"
#include "support/FakeGameSession.h"

namespace qoz::test {
namespace {

using namespace game;

TEST_F(MatchTest, AnOfflineMatchWalksItsStatesWithItsPlayerAtASpawnPoint) {
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  MatchStateTrace trace(match, LevelChannel());
  Recorder seen;
  seen.Listen<TMsgPlayerCreated>(LevelChannel(), "created");
  seen.Listen<TMsgLevelLoadedProcessed>(LevelChannel(), "processed");
  seen.Listen<TMsgLinkCameraToEntity>(LevelChannel(), "camera");
  Ready();

  EXPECT_EQ(trace.states, (std::vector<s32>{-1, 0, 2, 4}));
  EXPECT_TRUE(mLevel->IsTicking());
  EXPECT_EQ(seen.trace, (std::vector<std::string>{"created", "processed", "camera"}));
  const qotNetInt64 local = CNetAdapter::OfflinePlayerId();
  ASSERT_EQ(seen.Got<TMsgPlayerCreated>().size(), 1u);
  EXPECT_EQ(seen.Got<TMsgPlayerCreated>()[0].mPlayerId, local);
  EXPECT_EQ(seen.Got<TMsgPlayerCreated>()[0].mLocal, 1);
  CEntity* player = Entity(0x10000000);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(seen.Got<TMsgPlayerCreated>()[0].mEntity, player);
  EXPECT_EQ(player->GetType(), ENTITY_TYPE_PLAYER);
  EXPECT_EQ(seen.Got<TMsgLinkCameraToEntity>()[0].mEntityId, 0x10000000);
  // At the one spawn point, within the jitter.
  const CPositionDesc& at = player->GetComponent<CMotor>()->GetPosition();
  EXPECT_NEAR(at.mPosition.x, 5.0f, 0.1f);
  EXPECT_NEAR(at.mPosition.y, 6.0f, 0.1f);
  EXPECT_EQ(player->GetStat(STAT_FACTION, -1.0f), 0.0f);
  EXPECT_EQ(seen.Got<TMsgLevelLoadedProcessed>()[0].mPlayerId, local);

  // The queries about players.
  TMsgQueryLocalPlayer who;
  LevelChannel()->SendMessage(who);
  EXPECT_EQ(who.mEntity, player);
  EXPECT_EQ(who.mPlayerId, local);
  TMsgQueryPlayerId byEntity;
  byEntity.mEntityId = 0x10000000;
  LevelChannel()->SendMessage(byEntity);
  EXPECT_EQ(byEntity.mPlayerId, local);
  TMsgQueryPlayerId otherSelector{1, 0x10000000, Peer(9)};
  LevelChannel()->SendMessage(otherSelector);
  EXPECT_EQ(otherSelector.mPlayerId, Peer(9));
  TMsgQueryPlayerId unknown{0, 0x20000000, Peer(9)};
  LevelChannel()->SendMessage(unknown);
  EXPECT_FALSE(unknown.mPlayerId.IsValid());
  TMsgQueryMatchPlayers players;
  LevelChannel()->SendMessage(players);
  ASSERT_EQ(players.mCount, 1u);
  EXPECT_EQ(players.mPlayers[0], local);
  TMsgQueryEntityType type{0x10000000, -1};
  LevelChannel()->SendMessage(type);
  EXPECT_EQ(type.mAnswer, ENTITY_TYPE_PLAYER);

  // The end: relays stop, queries go on.
  LevelChannel()->SendMessage(TMsgEndMatch{});
  EXPECT_EQ(match->GetMatchState(), 5);
  Recorder after;
  after.Listen<TMsgLevelImpact>(LevelChannel(), "impact");
  TMsgShootResult miss;
  miss.mFirerId = 0x10000000;
  LevelChannel()->SendMessage(miss);
  EXPECT_TRUE(after.trace.empty());
  EXPECT_EQ(Faction(-2), 0);
}

TEST_F(MatchTest, TheHostJoinsPeersAndCatchesThemUp) {
  UseSession();
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  // A peer whose level is ready before the host's waits, once however often it says so.
  FlushLoading(10);
  TMsgLevelStatusChanged peer2{kLevelReady, Peer(2), nullptr};
  mFake->Deliver("LevelStatusChanged", Wire(peer2), Peer(2));
  mFake->Deliver("LevelStatusChanged", Wire(peer2), Peer(2));
  EXPECT_EQ(match->GetPlayerCount(), 0u);
  Recorder lost;
  lost.Listen<TMsgPlayerLost>(LevelChannel(), "lost");
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);

  EXPECT_EQ(match->GetMatchState(), 4);
  ASSERT_EQ(match->GetPlayerCount(), 2u);
  CEntity* own = Entity(0x10000000);
  CEntity* second = Entity(0x20000000);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetType(), ENTITY_TYPE_NETWORK_PLAYER);
  EXPECT_EQ(second->GetStat(STAT_FACTION, -1.0f), 1.0f);
  EXPECT_EQ(CNetAdapter::Get()->GetEntityOwner(0x20000004u), Peer(2));

  // Peer 2 hears its own creation before the catch-up of the host's player (and the weapon in its
  // hands), then the word that its level is processed; peer 3 hears both creations.
  std::vector<std::string> toPeer2;
  for (const auto& s : mFake->sent)
    if (s.player == 2) toPeer2.push_back(s.name);
  EXPECT_EQ(toPeer2, (std::vector<std::string>{"CreatePlayer", "CreatePlayer", "CreatePlayer", "SwapWeapon",
                                               "LevelLoadedProcessed"}));
  std::vector<TMsgCreatePlayer> creations;
  for (const auto& s : mFake->SentOf("CreatePlayer")) {
    TMsgCreatePlayer m;
    ASSERT_TRUE(NetUnpack(m, s.bytes.data(), u32(s.bytes.size())));
    if (s.player == 2) creations.push_back(m);
  }
  ASSERT_EQ(creations.size(), 3u);
  EXPECT_EQ(creations[0].mEntityId, 0x10000000u);  // the host's own announcement
  EXPECT_EQ(creations[1].mEntityId, 0x20000000u);  // peer 2's own
  EXPECT_EQ(creations[2].mEntityId, 0x10000000u);  // the catch-up
  EXPECT_EQ(creations[2].mPlayerId, Peer(1));

  // A later peer joins at once, in the next free slot.
  mFake->sent.clear();
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  ASSERT_NE(Entity(0x30000000), nullptr);
  EXPECT_EQ(mFake->SentOf("CreatePlayer").size(), 2u + 2u);  // its announcement to 2 and 3, catch-up of 1 and 2

  // Peer 3 goes: its record and entity with it, and the level hears of it.
  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgPlayerLost{Peer(3), 1});
  EXPECT_EQ(Entity(0x30000000), nullptr);
  EXPECT_EQ(match->GetPlayerCount(), 2u);
  EXPECT_EQ(lost.Got<TMsgPlayerLost>().size(), 1u);
  // Without the flag the entity stays in the level.
  CNetAdapter::Get()->GetInputChannel().SendMessage(TMsgPlayerLost{Peer(2), 0});
  EXPECT_NE(Entity(0x20000000), nullptr);
  EXPECT_EQ(match->FindPlayer(Peer(2)), nullptr);
}

// A peer that leaves while it waits is not joined later; a join after the end does not start the
// match again.
TEST_F(MatchTest, ThePendingPeerThatLeavesAndTheJoinAfterTheEnd) {
  UseSession();
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  FlushLoading(10);
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(2), nullptr}), Peer(2));
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 1});
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
  Flush(4);
  EXPECT_EQ(match->GetMatchState(), 4);
  EXPECT_EQ(match->GetPlayerCount(), 2u);
  EXPECT_EQ(match->FindPlayer(Peer(2)), nullptr);
  ASSERT_NE(match->FindPlayer(Peer(3)), nullptr);
  EXPECT_EQ(match->FindPlayer(Peer(3))->mEntityId, 0x20000000);

  LevelChannel()->SendMessage(TMsgEndMatch{});
  Recorder statuses;
  statuses.Listen<TMsgLevelStatusChanged>(LevelChannel(), "status");
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(2), nullptr}), Peer(2));
  Flush(2);
  EXPECT_EQ(match->GetMatchState(), 5);
  for (const TMsgLevelStatusChanged& status : statuses.Got<TMsgLevelStatusChanged>())
    EXPECT_NE(status.mStatus, kLevelReadyToPlay);
}

// A peer's migration report over the network is only its own word that it is ready as the new host:
// naming a new host, the is-new-host flag, or another peer's readiness are refused.
TEST_F(MatchTest, APeerReportsOnlyItsOwnMigrationReadiness) {
  UseSession();
  struct Heard : CWeakRefTarget {
    void On(const TMsgHostMigrationStatus* msg) { reports.push_back(*msg); }
    std::vector<TMsgHostMigrationStatus> reports;
  } heard;
  Input()->RegisterCallback<TMsgHostMigrationStatus>(&heard, &Heard::On);
  struct Case {
    u64 about;
    u32 stage;
    u8 newHost;
    bool accepted;
  };
  for (const Case& c : {Case{2, 0, 0, true}, Case{2, 1, 0, false}, Case{2, 0, 1, false}, Case{3, 0, 0, false}}) {
    heard.reports.clear();
    mFake->Deliver("HostMigrationStatus", Wire(TMsgHostMigrationStatus{Peer(c.about), c.stage, c.newHost}), Peer(2));
    Flush(2);
    ASSERT_EQ(heard.reports.size(), c.accepted ? 1u : 0u) << c.about << " " << c.stage << " " << int(c.newHost);
    if (c.accepted) EXPECT_EQ(heard.reports[0].mHostId, Peer(2));
  }
  Input()->RemoveAllCallbacks(&heard);
}

TEST_F(MatchTest, FifteenPlayersAndNoMore) {
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  ASSERT_EQ(match->GetPlayerCount(), 1u);
  for (u64 id = 2; id <= 16; ++id)
    Input()->SendMessage(TMsgLevelStatusChanged{kLevelReady, Peer(id), nullptr});
  EXPECT_EQ(match->GetPlayerCount(), 15u);
  ASSERT_NE(Entity(s32(0xF0000000u)), nullptr);
  EXPECT_EQ(match->FindPlayer(Peer(16)), nullptr);
  // No slot wrapped round into the level's own ids.
  EXPECT_EQ(Entity(0), nullptr);
  TMsgQueryMatchPlayers all;
  LevelChannel()->SendMessage(all);
  EXPECT_EQ(all.mCount, 15u);
  // An answer that already holds ids gets only what fits.
  TMsgQueryMatchPlayers partly;
  partly.mCount = 13;
  LevelChannel()->SendMessage(partly);
  EXPECT_EQ(partly.mCount, 15u);
  // "No entity" is nobody's, though its top four bits are the last slot's.
  EXPECT_EQ(Faction(-1), kUnknownFaction);
  EXPECT_EQ(Faction(s32(0xF0000001u)), 1);
  // A creation for a sixteenth player finds no slot left to take.
  TMsgCreatePlayer extra;
  extra.mPlayerId = Peer(40);
  extra.mEntityId = 0x10000000u;
  Input()->SendMessage(extra);
  EXPECT_EQ(match->FindPlayer(Peer(40)), nullptr);
}


TEST_F(MatchCombatTest, AShotBecomesDamageOnItsVictimOnTheFirersPeer) {
  Recorder victim, level;
  victim.Listen<TMsgReceiveDamage>(&mOther->mChannel, "damage");
  victim.Listen<TMsgShootResult>(&mOther->mChannel, "shot");
  level.Listen<TMsgLevelImpact>(LevelChannel(), "impact");
  TMsgShootResult shot;
  shot.mFirerId = 0x10000000;
  shot.mTargetId = 0x20000000;
  shot.mDamage = 25.0f;
  shot.mOrigin = {0.0f, 1.0f, 0.0f};
  shot.mWeaponIndex = 4;
  shot.mHitPart = 0;
  LevelChannel()->SendMessage(shot);
  ASSERT_EQ(victim.trace, (std::vector<std::string>{"damage", "shot"}));
  const TMsgReceiveDamage& d = victim.Got<TMsgReceiveDamage>()[0];
  EXPECT_EQ(d.mAttackerId, 0x10000000);
  EXPECT_EQ(d.mVictimId, 0x20000000);
  EXPECT_EQ(d.mPoint.y, 1.0f);
  EXPECT_EQ(d.mDamage, 25.0f);
  EXPECT_EQ(d.mWeaponIndex, 4);
  EXPECT_EQ(d.mHitPart, 0);
  EXPECT_FALSE(d.mFlag);

  // Peer 2's shot made by this peer's weapon logic counts only when peer 2 says so.
  victim.Clear();
  TMsgShootResult back = shot;
  back.mFirerId = 0x20000000;
  back.mTargetId = 0x10000000;
  Recorder own;
  own.Listen<TMsgReceiveDamage>(&mOwn->mChannel, "damage");
  LevelChannel()->SendMessage(back);
  EXPECT_TRUE(own.trace.empty());
  mFake->Deliver("ShootResult", Wire(back), Peer(2));
  EXPECT_EQ(own.trace, (std::vector<std::string>{"damage"}));
  // Peer 3 owns nothing it could shoot with.
  mFake->Deliver("ShootResult", Wire(back), Peer(3));
  EXPECT_EQ(own.trace.size(), 1u);

  // A miss marks the level.
  TMsgShootResult miss = shot;
  miss.mTargetId = 0x0000FFFF;
  miss.mPoint = {1.0f, 2.0f, 3.0f};
  miss.mNormal = {0.0f, 0.0f, 1.0f};
  miss.mHitState = 0;
  LevelChannel()->SendMessage(miss);
  ASSERT_EQ(level.Got<TMsgLevelImpact>().size(), 1u);
  EXPECT_EQ(level.Got<TMsgLevelImpact>()[0].mPoint.z, 3.0f);
  EXPECT_EQ(level.Got<TMsgLevelImpact>()[0].mNormal.z, 1.0f);
  EXPECT_EQ(level.Got<TMsgLevelImpact>()[0].mHitState, 0);
  EXPECT_EQ(level.Got<TMsgLevelImpact>()[0].mWeaponIndex, 4);
}

// A player lost without its entities leaves its entity in the level: the next to join does not take
// that entity's id, which would give the level two entities of one id.
TEST_F(MatchCombatTest, AJoinDoesNotTakeTheIdOfAnEntityLeftInTheLevel) {
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 0});
  ASSERT_EQ(Entity(0x20000000), mOther);
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  const CMatchController::TPlayer* joined = mMatch->FindPlayer(Peer(3));
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->mEntityId, 0x30000000);
  ASSERT_NE(joined->mEntity.Get(), nullptr);
  EXPECT_NE(joined->mEntity.Get(), mOther);
  EXPECT_EQ(Entity(0x20000000), mOther);
}

// A joined peer saying again that its level is ready is not joined again: its entity, hurt, stays.
TEST_F(MatchCombatTest, APlayerInTheMatchIsNotJoinedAgain) {
  mOther->GetComponent<CStatsTable>()->DefineStat(STAT_LIFE, 10.0f, 1.0f, 0);
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(2), nullptr}), Peer(2));
  EXPECT_EQ(Entity(0x20000000), mOther);
  EXPECT_EQ(mOther->GetStat(STAT_LIFE, 0.0f), 10.0f);
  EXPECT_TRUE(mFake->SentOf("CreatePlayer").empty());
  EXPECT_EQ(mMatch->GetPlayerCount(), 2u);
}

// A listener of the damage that ends the victim and its player there and then: the shot is not
// delivered to what is gone, and a later kill report names nobody's entity.
class EndOnDamage : public CWeakRefTarget {
 public:
  EndOnDamage(CEntity* victim, CChannel* level, CChannel* input) : mId(victim->mId), mType(victim->GetType()), mLevel(level), mInput(input) {
    victim->mChannel.RegisterCallback<TMsgReceiveDamage>(this, &EndOnDamage::On);
  }
  void On(const TMsgReceiveDamage*) {
    ++calls;
    mInput->SendMessage(TMsgPlayerLost{Peer(2), 0});
    mLevel->SendMessage(TMsgDestroyEntity{mId, mType});
  }
  int calls = 0;

 private:
  s32 mId, mType;
  CChannel *mLevel, *mInput;
};

TEST_F(MatchCombatTest, AVictimEndedByAListenerOfItsDamage) {
  EndOnDamage ender(mOther, LevelChannel(), Input());
  Recorder shots;
  shots.Listen<TMsgShootResult>(&mOther->mChannel, "shot");
  TMsgShootResult shot;
  shot.mFirerId = 0x10000000;
  shot.mTargetId = 0x20000000;
  shot.mDamage = 30.0f;
  LevelChannel()->SendMessage(shot);
  EXPECT_EQ(ender.calls, 1);
  EXPECT_EQ(Entity(0x20000000), nullptr);
  EXPECT_TRUE(shots.trace.empty());
  EXPECT_EQ(mMatch->FindPlayer(Peer(2)), nullptr);
  Recorder kills;
  kills.Listen<TMsgPlayerKilled>(LevelChannel(), "killed");
  TMsgDamageDone done;
  done.mAttackerId = 0x10000000;
  done.mVictimId = 0x20000000;
  done.mLife = 0.0f;
  LevelChannel()->SendMessage(done);
  Flush(2);
  EXPECT_TRUE(kills.trace.empty());
}

TEST_F(MatchCombatTest, DamageFromThisPeersEntitiesIsSharedAndKillsAreAnnounced) {
  Recorder other;
  other.Listen<TMsgReceiveDamage>(&mOther->mChannel, "damage");
  TMsgReceiveDamage grenade;
  grenade.mAttackerId = 0x10000007;  // this peer's grenade
  grenade.mVictimId = 0x20000000;
  grenade.mDamage = 10.0f;
  LevelChannel()->SendMessage(grenade);
  EXPECT_EQ(other.trace.size(), 1u);
  EXPECT_EQ(mFake->SentOf("ReceiveDamage").size(), 2u);  // to peers 2 and 3
  mFake->sent.clear();
  grenade.mAttackerId = 0x20000007;  // peer 2's grenade: applied here, not sent
  LevelChannel()->SendMessage(grenade);
  EXPECT_EQ(other.trace.size(), 2u);
  EXPECT_TRUE(mFake->SentOf("ReceiveDamage").empty());
  // From the network: applied when the attacker's owner sent it, never passed on again.
  Recorder own;
  own.Listen<TMsgReceiveDamage>(&mOwn->mChannel, "damage");
  TMsgReceiveDamage hurt;
  hurt.mAttackerId = 0x20000007;
  hurt.mVictimId = 0x10000000;
  hurt.mDamage = 5.0f;
  mFake->Deliver("ReceiveDamage", Wire(hurt), Peer(3));
  EXPECT_TRUE(own.trace.empty());
  mFake->Deliver("ReceiveDamage", Wire(hurt), Peer(2));
  EXPECT_EQ(own.trace.size(), 1u);
  EXPECT_TRUE(mFake->SentOf("ReceiveDamage").empty());

  Recorder kills;
  kills.Listen<TMsgPlayerKilled>(LevelChannel(), "killed");
  struct Row {
    u32 attacker;
    s32 victim;
    float life;
    bool killed;
    qotNetInt64 killer;
    u8 flags;
  } rows[] = {
      {0x10000000u, 0x20000000, 0.0f, true, Peer(1), 1},
      {0x10000000u, 0x20000000, 0.1f, false, {}, 0},
      {0x20000003u, 0x10000000, -5.0f, true, Peer(2), 2},
      {0x00000009u, 0x10000000, 0.0f, true, qotNetInt64(), 2},  // a level hazard
      {0x10000000u, 0x00000012, 0.0f, false, {}, 0},             // no player's entity
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.attacker);
    kills.Clear();
    TMsgDamageDone done;
    done.mAttackerId = r.attacker;
    done.mVictimId = r.victim;
    done.mLife = r.life;
    done.mSourceIndex = 6;
    done.mExtra = 0;
    LevelChannel()->SendMessage(done);
    EXPECT_TRUE(kills.trace.empty());  // announced once the delayed messages go out
    Flush();
    ASSERT_EQ(kills.trace.size(), r.killed ? 1u : 0u);
    if (!r.killed) continue;
    const TMsgPlayerKilled& k = kills.Got<TMsgPlayerKilled>()[0];
    EXPECT_EQ(k.mKillerNetId, r.killer);
    EXPECT_EQ(k.mVictimEntityId, r.victim);
    EXPECT_EQ(k.mKillerEntityId, s32(r.attacker));
    EXPECT_EQ(k.mSourceIndex, 6);
    EXPECT_EQ(k.mWeaponItem, -1);  // no inventory
    EXPECT_EQ(k.mFlags, r.flags);
  }
  // A report from the network is recognised the same way, from the peer owning the victim only: that
  // peer applied the damage. The killer's peer, or a third, cannot announce the kill.
  kills.Clear();
  TMsgDamageDone remote;
  remote.mAttackerId = 0x10000000;
  remote.mVictimId = 0x20000000;
  remote.mLife = 0.0f;
  mFake->Deliver("DamageDone", Wire(remote), Peer(3));
  Flush();
  EXPECT_TRUE(kills.trace.empty());
  TMsgDamageDone claimed = remote;
  claimed.mAttackerId = 0x20000000;
  claimed.mVictimId = 0x10000000;
  mFake->Deliver("DamageDone", Wire(claimed), Peer(2));
  Flush();
  EXPECT_TRUE(kills.trace.empty());
  mFake->Deliver("DamageDone", Wire(remote), Peer(2));
  Flush();
  ASSERT_EQ(kills.trace.size(), 1u);
  EXPECT_EQ(kills.Got<TMsgPlayerKilled>()[0].mVictimNetId, Peer(2));
  EXPECT_EQ(kills.Got<TMsgPlayerKilled>()[0].mKillerNetId, Peer(1));
}

TEST_F(MatchCombatTest, ExplosionsAndKillingEveryone) {
  Recorder blasts;
  blasts.Listen<TMsgExplosion>(EntitiesChannel(), "blast");
  TMsgExplosion barrel;
  barrel.mEntityId = 0x00000005;
  LevelChannel()->SendMessage(barrel);
  EXPECT_EQ(blasts.trace.size(), 1u);
  EXPECT_TRUE(mFake->SentOf("Explosion").empty());
  TMsgExplosion mine;
  mine.mEntityId = 0x10000005;
  LevelChannel()->SendMessage(mine);
  EXPECT_EQ(blasts.trace.size(), 2u);
  EXPECT_EQ(mFake->SentOf("Explosion").size(), 2u);
  TMsgExplosion theirs;
  theirs.mEntityId = 0x20000005;
  LevelChannel()->SendMessage(theirs);
  EXPECT_EQ(blasts.trace.size(), 2u);  // peer 2 shares its own
  mFake->Deliver("Explosion", Wire(theirs), Peer(2));
  EXPECT_EQ(blasts.trace.size(), 3u);
  mFake->Deliver("Explosion", Wire(theirs), Peer(3));
  EXPECT_EQ(blasts.trace.size(), 3u);

  Recorder events;
  events.Listen<TMsgActionEvent>(&mOwn->mChannel, "event");
  LevelChannel()->SendMessage(TMsgKillEmAll{});
  ASSERT_EQ(events.Got<TMsgActionEvent>().size(), 1u);
  EXPECT_EQ(events.Got<TMsgActionEvent>()[0].mEvent, 58);
  ASSERT_EQ(mFake->SentOf("KillEmAll").size(), 2u);
  EXPECT_EQ(mFake->SentOf("KillEmAll")[0].bytes.size(), 1u);
  // Only the host may order it.
  mFake->Deliver("KillEmAll", Wire(TMsgKillEmAll{}), Peer(2));
  EXPECT_EQ(events.trace.size(), 1u);
}

TEST_F(MatchCombatTest, FactionsAndAllegiance) {
  EXPECT_EQ(Faction(0x10000000), 0);
  EXPECT_EQ(Faction(-2), 0);
  EXPECT_EQ(Faction(0x20000000), 1);
  EXPECT_EQ(Faction(0x20000009), 1);  // no such entity: its owner's
  EXPECT_EQ(Faction(0x70000000), kUnknownFaction);
  EXPECT_EQ(Faction(-1), kUnknownFaction);
  EXPECT_EQ(Allegiance(0x10000000, 0x20000000), 1);
  EXPECT_EQ(Allegiance(-2, 0x10000003), 0);
  EXPECT_EQ(Allegiance(0x20000000, -2), 1);
  EXPECT_EQ(Allegiance(0x70000000, -2), -1);
  EXPECT_EQ(Allegiance(-1, 0x10000000), -1);
  // The players' own factions, once someone answers for them.
  mOther->GetComponent<CStatsTable>()->DefineStat(STAT_FACTION, 0.0f, 1.0f, 0);
  EXPECT_EQ(Allegiance(0x10000000, 0x20000000), 0);
}

TEST_F(MatchCombatTest, CreationsThatNameNoPlayerSlotAreRefused) {
  const u32 before = mMatch->GetPlayerCount();
  for (u32 entityId : {0x20000001u, 0x00000000u, 0xFFFFFFFFu, 0x20000000u /* peer 2's */}) {
    SCOPED_TRACE(entityId);
    TMsgCreatePlayer create;
    create.mPlayerId = Peer(3);
    create.mEntityId = entityId;
    Input()->SendMessage(create);
    EXPECT_EQ(mMatch->FindPlayer(Peer(3)), nullptr);
  }
  EXPECT_EQ(mMatch->GetPlayerCount(), before);
  // Only the host announces players: a peer's word is not taken.
  TMsgCreatePlayer forged;
  forged.mPlayerId = Peer(3);
  forged.mEntityId = 0x30000000u;
  mFake->Deliver("CreatePlayer", Wire(forged), Peer(2));
  EXPECT_EQ(mMatch->FindPlayer(Peer(3)), nullptr);
  // The legitimate creation of a free slot, as the host posts it for a respawn.
  Input()->SendMessage(forged);
  ASSERT_NE(mMatch->FindPlayer(Peer(3)), nullptr);
  EXPECT_NE(Entity(0x30000000), nullptr);
}

// A peer's level status speaks for that peer's level: it takes no running match back, and only the
// host joins players.
TEST_F(MatchCombatTest, APeersLevelStatusCannotMoveTheHostsMatchBack) {
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelInitialised, Peer(2), nullptr}), Peer(2));
  EXPECT_EQ(mMatch->GetMatchState(), 4);
  // This peer's own level still moves it.
  LevelChannel()->SendMessage(TMsgLevelStatusChanged{kLevelInitialised, qotNetInt64(), nullptr});
  EXPECT_EQ(mMatch->GetMatchState(), 0);
}

TEST_F(MatchTest, AClientToldAPeersLevelIsReadyJoinsNobody) {
  UseSession(false);  // this peer is 1, the host is peer 2
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  ASSERT_EQ(match->GetMatchState(), 2);
  mFake->sent.clear();
  mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(3), nullptr}), Peer(3));
  Flush(2);
  EXPECT_EQ(match->GetMatchState(), 2);
  EXPECT_EQ(match->GetPlayerCount(), 0u);
  EXPECT_TRUE(mFake->SentOf("CreatePlayer").empty());
  EXPECT_FALSE(mLevel->IsTicking());
}

// The id counters follow the match's host, and no other peer.
TEST_F(MatchTest, AClientTakesItsIdCountersFromTheHost) {
  UseSession(false);  // this peer is 1, the host is peer 2
  ASSERT_NE(Start(), nullptr);
  Ready();
  CEntityMgr* mgr = mLevel->GetEntityMgr();
  mFake->Deliver("SyncEntitiesId", Wire(TMsgSyncEntitiesId{0x30000000u, 900}), Peer(3));
  EXPECT_EQ(u32(mgr->NewEntityId(0x30000000u)), 0x30000001u);
  mFake->Deliver("SyncEntitiesId", Wire(TMsgSyncEntitiesId{0x30000000u, 50}), Peer(2));
  EXPECT_EQ(u32(mgr->NewEntityId(0x30000000u)), 0x30000032u);
}

TEST_F(MatchTest, AClientWaitsForItsOwnAnnouncementThenTheOthers) {
  UseSession(false);  // this peer is 1, the host is peer 2
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  EXPECT_EQ(match->GetMatchState(), 2);
  // Its readiness and profile went to the host alone.
  EXPECT_EQ(mFake->SentOf("LevelStatusChanged").size(), 1u);
  EXPECT_EQ(mFake->SentOf("LevelStatusChanged")[0].player, 2u);
  EXPECT_EQ(mFake->SentOf("RegisterNetworkProfile").size(), 1u);
  EXPECT_FALSE(mLevel->IsTicking());

  TMsgQueryLocalPlayer early;
  early.mPlayerId = Peer(9);
  LevelChannel()->SendMessage(early);
  EXPECT_EQ(early.mPlayerId, Peer(9));  // untouched while there is no local player

  // Another player's announcement before its own is dropped; its own moves it on.
  TMsgCreatePlayer host;
  host.mPlayerId = Peer(2);
  host.mEntityId = 0x10000000u;
  mFake->Deliver("CreatePlayer", Wire(host), Peer(2));
  EXPECT_EQ(match->GetPlayerCount(), 0u);
  TMsgCreatePlayer own;
  own.mPlayerId = Peer(1);
  own.mEntityId = 0x20000000u;
  own.mInitialLife = 50.0f;
  mFake->Deliver("CreatePlayer", Wire(own), Peer(2));
  EXPECT_EQ(match->GetMatchState(), 3);
  CEntity* mine = Entity(0x20000000);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->GetType(), ENTITY_TYPE_PLAYER);
  EXPECT_EQ(mine->GetStat(STAT_LIFE, 0.0f), 50.0f);
  // A creation heard from the host is not announced again.
  EXPECT_TRUE(mFake->SentOf("CreatePlayer").empty());
  mFake->Deliver("CreatePlayer", Wire(host), Peer(2));
  CEntity* theirs = Entity(0x10000000);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->GetType(), ENTITY_TYPE_NETWORK_PLAYER);
  EXPECT_EQ(theirs->GetStat(STAT_LIFE, 0.0f), 100.0f);  // life -1 keeps the description's
  LevelChannel()->SendMessage(early);
  EXPECT_EQ(early.mPlayerId, Peer(1));
  EXPECT_EQ(early.mEntity, mine);

  // The host's word that this peer's level is processed starts the match.
  TMsgLevelLoadedProcessed processed;
  processed.mPlayerId = Peer(3);
  mFake->Deliver("LevelLoadedProcessed", Wire(processed), Peer(2));
  EXPECT_EQ(match->GetMatchState(), 3);
  processed.mPlayerId = Peer(1);
  mFake->Deliver("LevelLoadedProcessed", Wire(processed), Peer(2));
  EXPECT_EQ(match->GetMatchState(), 4);
  Flush();
  EXPECT_TRUE(mLevel->IsTicking());

  // A respawn (the creation posted locally) replaces the entity under the same id and record, and
  // is announced to the others.
  const WeakPtr<CEntity> before(mine);
  TMsgCreatePlayer again = own;
  again.mInitialLife = -1.0f;
  again.mFlag = 1;
  Input()->SendMessage(again);
  EXPECT_EQ(before.Get(), nullptr);
  ASSERT_NE(Entity(0x20000000), nullptr);
  EXPECT_EQ(match->FindPlayer(Peer(1))->mFlags, 1);
  EXPECT_EQ(match->GetPlayerCount(), 2u);
}

TEST_F(MatchTest, RegisteredTagsChooseThePlayersDescription) {
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  CTagList tags;
  tags.Add(CTagList::TTag("ghost"));
  LevelChannel()->SendMessage(TMsgRegisterPlayerTags{Peer(5), &tags});
  tags.Clear();  // the controller keeps its own copy
  Ready();
  Input()->SendMessage(TMsgLevelStatusChanged{kLevelReady, Peer(5), nullptr});
  CEntity* ghost = Entity(0x20000000);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->GetType(), ENTITY_TYPE_DUMMY);
  EXPECT_EQ(ghost->GetStat(STAT_FACTION, -1.0f), 1.0f);  // not a "player" entity
}

TEST_F(MatchTest, TheHostRelaysAProfileToEveryOtherPlayer) {
  UseSession();
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  for (u64 id : {2, 3})
    mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(id), nullptr}), Peer(id));
  ASSERT_EQ(match->GetPlayerCount(), 3u);
  mFake->sent.clear();
  TMsgRegisterNetworkProfile profile;
  profile.mPlayerId = Peer(2);
  mFake->Deliver("RegisterNetworkProfile", Wire(profile), Peer(1));  // the host's own loop-back
  Input()->SendMessage(profile);
  const auto relayed = mFake->SentOf("RegisterNetworkProfile");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].player, 3u);

  // A client sends the host its own profile, and only its own: the host takes it and passes it on.
  mFake->sent.clear();
  profile.mPlayerId = Peer(3);
  mFake->Deliver("RegisterNetworkProfile", Wire(profile), Peer(2));
  EXPECT_TRUE(mFake->SentOf("RegisterNetworkProfile").empty());
  profile.mPlayerId = Peer(2);
  mFake->Deliver("RegisterNetworkProfile", Wire(profile), Peer(2));
  const auto passedOn = mFake->SentOf("RegisterNetworkProfile");
  ASSERT_EQ(passedOn.size(), 1u);
  EXPECT_EQ(passedOn[0].player, 3u);
}

// The profiles module as the match meets it on "Application": it keeps what it is told and answers
// the local player with its own profile.
class ProfilesRegistry : public CWeakRefTarget {
 public:
  explicit ProfilesRegistry(CChannel* application) : own("Quillon") {
    application->RegisterCallback<TMsgSetPlayerProfile>(this, &ProfilesRegistry::OnSet);
    application->RegisterCallback<TMsgQueryPlayerProfile>(this, &ProfilesRegistry::OnQuery);
  }
  void OnSet(const TMsgSetPlayerProfile* msg) {
    const u64 id = msg->mPlayerId.GetValue();
    if (!msg->mRemove) known[id] = msg->mProfile;
    else if (known.count(id) && known[id] == msg->mProfile) known.erase(id);
  }
  void OnQuery(const TMsgQueryPlayerProfile* msg) {
    auto* query = const_cast<TMsgQueryPlayerProfile*>(msg);
    if (msg->mPlayerId == CNetAdapter::Get()->GetLocalPlayerId()) query->mProfile = &own;
    else if (known.count(msg->mPlayerId.GetValue())) query->mProfile = known[msg->mPlayerId.GetValue()];
  }
  std::string Alias(u64 id) {
    return known.count(id) && known[id] ? known[id]->GetAlias() : "-";
  }
  CPlayerProfile own;
  std::map<u64, const CPlayerProfile*> known;
};

// A profile's bytes as a peer sends them: the player's id, then the profile's network form.
std::vector<u8> ProfileWire(u64 player, const char* alias) {
  std::vector<u8> out = Wire(TMsgRegisterNetworkProfile{nullptr, Peer(player)});
  CPlayerProfile profile(alias);
  u8 form[512];
  const u32 n = profile.WriteNet(form, sizeof form);
  out.insert(out.end(), form, form + n);
  return out;
}

TEST_F(MatchTest, ThePlayersProfilesTravelAndAreKeptWhileThePlayersPlay) {
  UseSession();
  ProfilesRegistry profiles(mApplication.get());
  CMatchController* match = Start();
  ASSERT_NE(match, nullptr);
  Ready();
  // The host's own profile went out and came back: kept under its id, in its network form.
  EXPECT_EQ(profiles.Alias(1), "Quillon");
  for (u64 id : {2, 3})
    mFake->Deliver("LevelStatusChanged", Wire(TMsgLevelStatusChanged{kLevelReady, Peer(id), nullptr}), Peer(id));
  ASSERT_EQ(match->GetPlayerCount(), 3u);
  mFake->sent.clear();

  // Peer 2 names itself: kept, and passed on to peer 3 with its name.
  mFake->Deliver("RegisterNetworkProfile", ProfileWire(2, "Blot"), Peer(2));
  EXPECT_EQ(profiles.Alias(2), "Blot");
  const auto relayed = mFake->SentOf("RegisterNetworkProfile");
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(relayed[0].player, 3u);
  CPlayerProfile passedOn;
  ASSERT_GE(relayed[0].bytes.size(), 8u);
  passedOn.ReadNet(relayed[0].bytes.data() + 8, u32(relayed[0].bytes.size() - 8));
  EXPECT_STREQ(passedOn.GetAlias(), "Blot");

  // A second profile replaces the first; one for another player than the sender's is refused.
  mFake->Deliver("RegisterNetworkProfile", ProfileWire(2, "Blotter"), Peer(2));
  EXPECT_EQ(profiles.Alias(2), "Blotter");
  mFake->Deliver("RegisterNetworkProfile", ProfileWire(3, "Impostor"), Peer(2));
  EXPECT_EQ(profiles.Alias(3), "-");

  // A player lost takes its profile away; the rest go with the match, each under its own id.
  Input()->SendMessage(TMsgPlayerLost{Peer(2), 0});
  EXPECT_EQ(profiles.Alias(2), "-");
  EXPECT_EQ(profiles.Alias(1), "Quillon");
  mFake->Deliver("RegisterNetworkProfile", ProfileWire(3, "Cid"), Peer(3));
  EXPECT_EQ(profiles.Alias(3), "Cid");
  mLevel.reset();
  EXPECT_TRUE(profiles.known.empty());
}

}  // namespace
}  // namespace qoz::test

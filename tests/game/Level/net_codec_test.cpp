// The replicated game messages on the wire: every kind against bytes written out by hand, both
// ways; short payloads keep defaults; lengths from the wire past the records are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Entities/EntityTypes.h"
#include "Level/NetMessageCodec.h"

namespace qoz::game {
namespace {

using Bytes = std::vector<u8>;

// Hexadecimal digits; spaces and bars are only for the eye.
Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(u8(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}
std::string Zeros(int n) { return std::string(size_t(n) * 2, '0'); }
std::string Text(const char* s) {
  std::string out;
  char b[3];
  for (; *s; ++s) std::snprintf(b, sizeof(b), "%02x", u8(*s)), out += b;
  return out;
}
const std::string kDefaultPlacement = "0000 0000 0000 0000 00bc 0000 0000 0000 0000 003c";

qotNetInt64 Id(u32 low, u32 high = 0) {
  qotNetInt64 id;
  id.mLow = low, id.mHigh = high;
  return id;
}

struct Case {
  std::string name;
  Bytes expected;
  std::function<Bytes()> pack;
  // Unpacks the bytes and packs the result again.
  std::function<Bytes(const Bytes&)> again;
  std::function<bool(const Bytes&)> unpacks;
};

template <class T>
Bytes PackOf(const T& m) {
  Bytes out(4096, 0xEE);
  out.resize(NetPack(m, out.data(), u32(out.size())));
  return out;
}

template <class T>
Case Make(const char* name, const T& message, const std::string& hex) {
  Case c;
  c.name = name;
  c.expected = Hex(hex);
  c.pack = [message] { return PackOf(message); };
  c.again = [](const Bytes& in) {
    T back;
    EXPECT_TRUE(NetUnpack(back, in.data(), u32(in.size())));
    return PackOf(back);
  };
  c.unpacks = [](const Bytes& in) {
    T back;
    return NetUnpack(back, in.data(), u32(in.size()));
  };
  return c;
}

TScore SampleScore() {
  TScore s;
  s.mPlayerId = Id(4);
  s.mEntityId = 0x10000000u;
  s.mChanged = 5;
  s.mFaction = 1;
  s.mLocal = 1;
  s.mScore = 100, s.mKills = 3, s.mDeaths = 2, s.mDogtags = 1;
  return s;
}
const std::string kSampleScore = "04000000 00000000 00000010 05000000 0100 01 64000000 03000000 02000000 01000000";

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back(Make("RequestPickUp", TMsgRequestPickUp{0x10000005u, 0x10000000u}, "05000010 00000010"));
  cases.push_back(Make("RequestPickUpResponse", TMsgRequestPickUpResponse{7, 0x20000000u, 1, 3},
                       "07000000 00000020 01 000000 03000000"));
  cases.push_back(Make("CreatePickUpRequest",
                       TMsgCreatePickUpRequest{0x10000000u, 0x20000000u, 9, 2, 1, 0, {1, 2, 3}, 0.5f},
                       "00000010 00000020 09000000 0200 0100 0000 0000 0000803f 00000040 00004040 0000003f"));
  {
    TMsgCreatePickUpResponse m;
    std::strcpy(m.mDescName, "ammo_pack");
    m.mEntityId = 0x11, m.mPosition = {1, 0, 0}, m.mDropperId = 0x20000000u;
    cases.push_back(Make("CreatePickUpResponse", m,
                         Text("ammo_pack") + Zeros(55) +
                             "11000000 0000803f 00000000 00000000 00000000 ffff 0000 00000020 000080bf"));
  }
  cases.push_back(Make("DestroyEntity", TMsgDestroyEntity{0x30000002, 3}, "02000030 03000000"));
  {
    TMsgLevelStatusChanged m{8, Id(0x11, 0x22), reinterpret_cast<CLevel*>(&cases)};
    // The level pointer stays at home.
    cases.push_back(Make("LevelStatusChanged", m, "08000000 11000000 22000000 00000000"));
  }
  {
    TMsgCreatePlayer m;
    m.mPlayerId = Id(5), m.mEntityId = 0x10000000u, m.mFlag = 1, m.mInitialLife = 100.0f;
    cases.push_back(Make("CreatePlayer", m, "05000000 00000000 00000010 0000c842 01" + kDefaultPlacement));
  }
  {
    TMsgEntityMovedNetwork m;
    m.mEntityId = 0x10000000u, m.mSequence = 7;
    cases.push_back(Make("EntityMovedNetwork at rest", m, "00000010 0700 00" + kDefaultPlacement));
    m.mVelocity.x = 1.0f, m.mDisplacement.z = -2.0f, m.mSendFlag = 0;
    cases.push_back(Make("EntityMovedNetwork moving", m, "00000010 0700 21 003c 00c0" + kDefaultPlacement));
    m.mVelocity = {0, 2.5f, 0}, m.mDisplacement = {};
    cases.push_back(Make("EntityMovedNetwork rising", m, "00000010 0700 02 0041" + kDefaultPlacement));
  }
  cases.push_back(Make("ShootResult defaults", TMsgShootResult(), "0008"));
  {
    TMsgShootResult m;
    m.mFirerId = 0x10000000, m.mTargetId = 0x20000000, m.mDamage = 25.0f, m.mPoint = {1, 0, 0};
    m.mHitPart = 2, m.mWeaponIndex = 3, m.mHitState = 0;
    cases.push_back(Make("ShootResult hit", m,
                         "8f0d 00000010 00000020 404e 003c 0000 0000 02000000 03000000 00000000"));
    m.mPrimary = false, m.mNormal = {0, 0, 1};
    cases.push_back(Make("ShootResult second", m,
                         "af05 00000010 00000020 404e 003c 0000 0000 0000 0000 003c 02000000 03000000 00000000"));
  }
  {
    TMsgDamageDone m;
    m.mAttackerId = 0x10000000u, m.mVictimId = 0x20000000u, m.mLife = -5.0f, m.mDamage = 30.0f;
    m.mSourceIndex = 2, m.mExtra = 1, m.mExplosion = true;
    cases.push_back(Make("DamageDone", m,
                         "00000010 00000000 00000000 00000000 00000020 0000a0c0 0000f041 02000000 01000000 01 000000"));
  }
  cases.push_back(Make("RespawnPlayer", TMsgRespawnPlayer{Id(3, 1)}, "03000000 01000000"));
  cases.push_back(Make("Reload", TMsgReload{0, 0, 0x10000000, 12}, "00000000 00000000 00000010 0c000000"));
  cases.push_back(Make("EntityCrouchChanged", TMsgEntityCrouchChanged{0x10000000u, 1}, "00000010 01 000000"));
  cases.push_back(Make("SwapWeapon", TMsgSwapWeapon{0, 1, 0x10000000, -1, 2},
                       "00000000 01000000 00000010 ffffffff 02000000"));
  cases.push_back(Make("ResupplyRequest", TMsgResupplyRequest{0x10000000u, 4}, "00000010 04000000"));
  cases.push_back(Make("ResupplyResponse", TMsgResupplyResponse{0x10000000u, 4}, "00000010 04000000"));
  cases.push_back(Make("RegisterNetworkProfile", TMsgRegisterNetworkProfile{nullptr, Id(9)}, "09000000 00000000"));
  cases.push_back(Make("Explosion", TMsgExplosion{5, 0x10000000u, {0, 0, 1}, 1.0f, 4.0f, 50.0f, 7},
                       "05000000 00000010 00000000 00000000 0000803f 0000803f 00008040 00004842 07000000"));
  cases.push_back(Make("SyncEntitiesId", TMsgSyncEntitiesId{0x20000000u, 12}, "00000020 0c000000"));
  {
    TMsgPlayerStatusOnMigration m;
    m.mPresence = 0x17, m.mPlayerId = Id(4), m.mScore = SampleScore(), m.mStartTimeMs = 1000;
    std::memcpy(m.mBlock, "abc", 3);
    m.mBlockSize = 3;
    cases.push_back(Make("PlayerStatusOnMigration", m,
                         "17000000 04000000 00000000" + kSampleScore + "e8030000 03000000 616263"));
  }
  cases.push_back(Make("PlayerStatusOnMigration nothing present", TMsgPlayerStatusOnMigration{}, "00000000"));
  {
    // The player and a 10-byte place: 4 + 8 + 4 + 10 bytes.
    TMsgPlayerStatusOnMigration m;
    m.mPresence = 0x05, m.mPlayerId = Id(4);
    std::memcpy(m.mBlock, "0123456789", 10);
    m.mBlockSize = 10;
    cases.push_back(Make("PlayerStatusOnMigration player and place", m,
                         "05000000 04000000 00000000 0a000000 30313233343536373839"));
  }
  {
    // The life and the start time go before the place although the place's bit is lower.
    TMsgPlayerStatusOnMigration m;
    const float life = 75.0f;
    std::memcpy(&m.mValue, &life, sizeof life);
    m.mPresence = 0x1C, m.mStartTimeMs = 1000;
    m.mBlock[0] = 0x7F;
    m.mBlockSize = 1;
    cases.push_back(Make("PlayerStatusOnMigration life, start time, place", m,
                         "1c000000 00009642 e8030000 01000000 7f"));
  }
  cases.push_back(Make("EntityExposed", TMsgEntityExposed{2, 0x20000000u, 5000, 0x10000000u},
                       "02000000 00000020 88130000 00000010"));
  cases.push_back(Make("RestoreHealth", TMsgRestoreHealth{0x10000000u, 25.0f}, "00000010 0000c841"));
  cases.push_back(Make("LevelLoadedProcessed", TMsgLevelLoadedProcessed{Id(6), &cases}, "06000000 00000000 00000000"));
  cases.push_back(Make("ProjectileStatus", TMsgProjectileStatus{0x10000003, {1, 2, 0}, {0, 0, -1}, 30, 5, 2},
                       "03000010 003c 0040 0000 0000 0000 00bc 1e00 0500 02000000"));
  // Tick counts are unsigned: a long fuse keeps its high bit.
  cases.push_back(Make("ProjectileStatus long fuse", TMsgProjectileStatus{7, {}, {}, 40000, 65535, -1},
                       "07000000 0000 0000 0000 0000 0000 0000 409c ffff ffffffff"));
  {
    TMsgProjectileAttach m;
    m.mProjectileId = 0x10000003, m.mTargetId = 0x20000000;
    std::strcpy(m.mNode, "head");
    m.mPosition = {0, 1, 0};
    cases.push_back(Make("ProjectileAttach", m,
                         "03000010 00000020" + Text("head") + Zeros(28) +
                             "00000000 0000803f 00000000 00000000 00000000 00000000 0000803f"));
  }
  cases.push_back(Make("ReceiveDamage", TMsgReceiveDamage{0x10000000, 0x20000000, {1, 2, 3}, 10.0f, 3, 1, true},
                       "00000010 00000020 0000803f 00000040 00004040 00002041 03000000 01000000 01 000000"));
  cases.push_back(Make("PlayerLost", TMsgPlayerLost{Id(8), 1}, "08000000 00000000 01 000000"));
  cases.push_back(Make("UpdateScoreBoard empty", TMsgUpdateScoreBoard(), "00000000"));
  {
    TMsgUpdateScoreBoard m;
    m.mCount = 1, m.mScores[0] = SampleScore();
    cases.push_back(Make("UpdateScoreBoard", m, "01000000" + kSampleScore));
  }
  cases.push_back(Make("HostMigrationStatus", TMsgHostMigrationStatus{Id(2), 0, 1}, "02000000 00000000 00000000 01 000000"));
  cases.push_back(Make("EndMatch", TMsgEndMatch{1, 90000}, "01000000 905f0100"));
  cases.push_back(Make("SetTimeLimit", TMsgSetTimeLimit{-1}, "ffffffff"));
  cases.push_back(Make("KillEmAll", TMsgKillEmAll{1}, "01"));
  {
    TMsgNetworkActionEvent m;
    m.mEntityId = 0x10000000u, m.mKind = 15, m.mFlag = 1, m.mValue = 9;
    cases.push_back(Make("NetworkActionEvent", m, "00000010 0f000000 01 09000000" + kDefaultPlacement));
  }
  return cases;
}

TEST(NetCodec, EveryKindMatchesItsBytesBothWays) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pack(), c.expected);
    EXPECT_EQ(c.again(c.expected), c.expected);
  }
}

TEST(NetCodec, RawKindsTakeTheirRecordSizeAndPackedKindsTheirOwn) {
  const struct {
    ENetKind kind;
    const char* name;
    u32 size;
  } rows[] = {{kNetRequestPickUp, "RequestPickUp", 8}, {kNetLevelStatusChanged, "LevelStatusChanged", 16},
              {kNetCreatePlayer, "CreatePlayer", 60},   {kNetPlayerStatusOnMigration, "PlayerStatusOnMigration", 316},
              {kNetUpdateScoreBoard, "UpdateScoreBoard", 364}, {kNetNetworkActionEvent, "NetworkActionEvent", 56}};
  for (const auto& r : rows) {
    EXPECT_STREQ(GetNetKindInfo(r.kind).mName, r.name);
    EXPECT_EQ(GetNetKindInfo(r.kind).mRecordSize, r.size);
  }
  EXPECT_EQ(kNetNetworkActionEvent + kFirstNetMessageId, 233u);
  for (const Case& c : Cases())
    if (c.name == "CreatePlayer") EXPECT_EQ(c.expected.size(), 37u);
}

// Cut anywhere, every payload still reads: the fields it holds whole, defaults for the rest.
TEST(NetCodec, ShortPayloadsKeepDefaults) {
  for (const Case& c : Cases()) {
    for (size_t n = 0; n < c.expected.size(); ++n) {
      const Bytes cut(c.expected.begin(), c.expected.begin() + long(n));
      EXPECT_TRUE(c.unpacks(cut)) << c.name << " cut at " << n;
    }
  }
  TMsgRequestPickUp pick;
  const Bytes six = Hex("05000010 0000");
  ASSERT_TRUE(NetUnpack(pick, six.data(), 6));
  EXPECT_EQ(pick.mPickUpId, 0x10000005u);
  EXPECT_EQ(pick.mRequesterId, 0xFFFFFFFFu);

  TMsgReload reload;
  ASSERT_TRUE(NetUnpack(reload, nullptr, 0));
  EXPECT_EQ(reload.mState, -1);
  EXPECT_EQ(reload.mValue, -1);
  TMsgEndMatch end;
  ASSERT_TRUE(NetUnpack(end, nullptr, 0));
  EXPECT_EQ(end.mReason, -1);

  // A presence word that promises more than is there: what is there whole is taken.
  TMsgShootResult shot;
  const Bytes promised = Hex("0300 00000010 0000");
  ASSERT_TRUE(NetUnpack(shot, promised.data(), u32(promised.size())));
  EXPECT_EQ(shot.mFirerId, 0x10000000);
  EXPECT_EQ(shot.mTargetId, -1);
  EXPECT_FALSE(shot.mPrimary);
  // No presence word at all: the record's defaults, flag included.
  ASSERT_TRUE(NetUnpack(shot, promised.data(), 1));
  EXPECT_TRUE(shot.mPrimary);
}

TEST(NetCodec, TextFieldsAreTerminatedWhateverTheSenderLeft) {
  Bytes raw(96, 'x');
  TMsgCreatePickUpResponse m;
  ASSERT_TRUE(NetUnpack(m, raw.data(), u32(raw.size())));
  EXPECT_EQ(std::strlen(m.mDescName), 63u);
  Bytes attach(68, 'y');
  TMsgProjectileAttach a;
  ASSERT_TRUE(NetUnpack(a, attach.data(), u32(attach.size())));
  EXPECT_EQ(std::strlen(a.mNode), 31u);
}

TEST(NetCodec, SwapWeaponNameUpToItsBuffer) {
  const TMsgSwapWeapon swap{0, 1, 0x10000000, -1, 2};
  Bytes out(256);
  const std::string longest(63, 'n');
  const u32 n = NetPack(swap, longest.c_str(), out.data(), u32(out.size()));
  ASSERT_EQ(n, 20u + 4u + 63u);
  char name[kSwapNameSize];
  TMsgSwapWeapon back;
  ASSERT_TRUE(NetUnpack(back, name, out.data(), n));
  EXPECT_EQ(std::string(name), longest);
  EXPECT_EQ(back.mNewItem, 2);

  const Bytes small = Hex("00000000 01000000 00000010 ffffffff 02000000 06000000" + Text("pistol"));
  ASSERT_EQ(NetPack(swap, "pistol", out.data(), u32(out.size())), small.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + long(small.size())), small);

  // A name of 64 bytes or more would not fit with its terminator; a length past the payload lies.
  for (const char* bad : {"40000000", "ffffffff", "07000000"}) {
    Bytes b = Hex(std::string("00000000 01000000 00000010 ffffffff 02000000") + bad + Text("pistol"));
    b.resize(std::max(b.size(), size_t(24 + 64)), 'n');
    if (std::string(bad) == "07000000") b.resize(24 + 6);
    back = TMsgSwapWeapon();
    back.mEntityId = 77;
    EXPECT_FALSE(NetUnpack(back, name, b.data(), u32(b.size()))) << bad;
    EXPECT_EQ(back.mEntityId, 77) << bad;
  }
}

TEST(NetCodec, MigrationBlockAndScoreboardCountAreBounded) {
  TMsgPlayerStatusOnMigration full;
  full.mPresence = TMsgPlayerStatusOnMigration::kBlock;
  full.mBlockSize = 256;
  std::memset(full.mBlock, 0x5A, 256);
  Bytes bytes = PackOf(full);
  ASSERT_EQ(bytes.size(), 4u + 4u + 256u);
  TMsgPlayerStatusOnMigration back;
  ASSERT_TRUE(NetUnpack(back, bytes.data(), u32(bytes.size())));
  EXPECT_EQ(back.mBlockSize, 256u);
  EXPECT_EQ(back.mBlock[255], 0x5A);
  // 257 claimed, and the bytes there.
  bytes[4] = 0x01, bytes[5] = 0x01;
  bytes.push_back(0x5A);
  EXPECT_FALSE(NetUnpack(back, bytes.data(), u32(bytes.size())));

  TMsgUpdateScoreBoard board;
  board.mCount = 10;
  for (TScore& s : board.mScores) s = SampleScore();
  bytes = PackOf(board);
  ASSERT_EQ(bytes.size(), 4u + 10u * TScore::kPackedSize);
  TMsgUpdateScoreBoard backBoard;
  ASSERT_TRUE(NetUnpack(backBoard, bytes.data(), u32(bytes.size())));
  EXPECT_EQ(backBoard.mCount, 10u);
  EXPECT_EQ(backBoard.mScores[9].mKills, 3);
  bytes[0] = 11;
  bytes.insert(bytes.end(), bytes.begin() + 4, bytes.begin() + 4 + TScore::kPackedSize);
  EXPECT_FALSE(NetUnpack(backBoard, bytes.data(), u32(bytes.size())));

  // A count the bytes cannot hold: only the whole entries there are kept, with their own count, and
  // no entry past them is made up from defaults.
  TMsgUpdateScoreBoard one;
  one.mCount = 1;
  one.mScores[0] = SampleScore();
  const Bytes single = PackOf(one);
  const struct {
    u8 claimed;
    u32 cut;  // bytes left off the end
    u32 kept;
  } counts[] = {{1, 0, 1}, {0, 0, 0}, {3, 0, 1}, {2, 0, 1}, {1, 1, 0}, {3, 1, 0}, {1, TScore::kPackedSize, 0}};
  for (const auto& c : counts) {
    Bytes b = single;
    b[0] = c.claimed;
    b.resize(b.size() - c.cut);
    TMsgUpdateScoreBoard read;
    ASSERT_TRUE(NetUnpack(read, b.data(), u32(b.size()))) << int(c.claimed) << " claimed, " << c.cut << " cut";
    EXPECT_EQ(read.mCount, c.kept) << int(c.claimed) << " claimed, " << c.cut << " cut";
    if (c.kept) EXPECT_EQ(read.mScores[0].mEntityId, SampleScore().mEntityId);
    const TScore untouched;
    for (u32 i = c.kept; i < 3; ++i) EXPECT_EQ(read.mScores[i].mEntityId, untouched.mEntityId) << i;
  }
}

// An infinite or NaN float from a peer (a 32-bit one, a half, a placement's position or
// orientation) refuses the message; the largest finite values still travel, and a placement's
// direction alone falls back to its default.
TEST(NetCodec, NonFiniteFloatsAreRefusedAndTheLargestFiniteOnesTaken) {
  const std::string place = "0000 0000 0000 0000 00bc 0000 0000 0000 0000 003c";
  const auto placeWith = [&](int slot, const char* half) {
    std::string p = place;
    p.replace(size_t(slot) * 5, 4, half);
    return p;
  };
  struct Row {
    const char* what;
    std::function<bool(const Bytes&)> unpacks;
    std::string good, bad;
  };
  const auto of = [](auto message) {
    return [message](const Bytes& b) mutable { return NetUnpack(message, b.data(), u32(b.size())); };
  };
  const std::vector<Row> rows = {
      {"DamageDone damage", of(TMsgDamageDone()),
       "00000010 00000000 00000000 00000000 00000020 0000a0c0 ffff7f7f 02000000 01000000 01 000000",
       "00000010 00000000 00000000 00000000 00000020 0000a0c0 0000c07f 02000000 01000000 01 000000"},
      {"RestoreHealth amount", of(TMsgRestoreHealth()), "00000010 ffff7fff", "00000010 000080ff"},
      {"Explosion position", of(TMsgExplosion()),
       "05000000 00000010 ffff7f7f 00000000 00000000 0000803f 00008040 00004842 07000000",
       "05000000 00000010 0000807f 00000000 00000000 0000803f 00008040 00004842 07000000"},
      {"ShootResult damage half", of(TMsgShootResult()), "0508 00000010 ff7b", "0508 00000010 007c"},
      {"ShootResult hit point half", of(TMsgShootResult()), "0808 fffb 0000 0000", "0808 00fe 0000 0000"},
      {"EntityMovedNetwork step", of(TMsgEntityMovedNetwork()), "00000010 0700 01 ff7b" + place,
       "00000010 0700 01 00fc" + place},
      {"EntityMovedNetwork position", of(TMsgEntityMovedNetwork()), "00000010 0700 00" + placeWith(0, "ff7b"),
       "00000010 0700 00" + placeWith(0, "007c")},
      {"CreatePlayer orientation", of(TMsgCreatePlayer()),
       "05000000 00000000 00000010 0000c842 01" + placeWith(9, "ff7b"),
       "05000000 00000000 00000010 0000c842 01" + placeWith(9, "00fe")},
      {"ProjectileStatus velocity", of(TMsgProjectileStatus()), "03000010 003c 0040 0000 ff7b 0000 00bc 1e00 0500 02000000",
       "03000010 003c 0040 0000 007c 0000 00bc 1e00 0500 02000000"},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(r.unpacks(Hex(r.good))) << r.what;
    EXPECT_FALSE(r.unpacks(Hex(r.bad))) << r.what;
  }
  // The largest half and float arrive as they left.
  TMsgEntityMovedNetwork moved;
  const Bytes far = Hex("00000010 0700 01 ff7b" + placeWith(0, "fffb"));
  ASSERT_TRUE(NetUnpack(moved, far.data(), u32(far.size())));
  EXPECT_EQ(moved.mVelocity.x, 65504.0f);
  EXPECT_EQ(moved.mPlacement.mPosition.x, -65504.0f);
  // An infinite direction is no refusal: it keeps the default.
  const Bytes pointless = Hex("00000010 0700 00" + placeWith(3, "007c"));
  ASSERT_TRUE(NetUnpack(moved, pointless.data(), u32(pointless.size())));
  EXPECT_EQ(moved.mPlacement.mDirection.y, -1.0f);
}

TEST(NetCodec, PackStopsAtTheCapacity) {
  TMsgCreatePlayer m;
  Bytes out(64, 0xEE);
  EXPECT_EQ(NetPack(m, out.data(), 10), 10u);
  EXPECT_EQ(out[10], 0xEE);
  EXPECT_EQ(NetPack(m, out.data(), 0), 0u);
}

TEST(NetCodec, MoveComponentsTravelAsHalvesWhenNonZeroAndThereIsRoom) {
  TMsgEntityMovedNetwork m;
  m.mEntityId = 3, m.mVelocity = {-0.0f, 0.1f, 0}, m.mDisplacement = {0, 0, 4.0f};
  const Bytes all = PackOf(m);
  ASSERT_GE(all.size(), 11u);
  EXPECT_EQ(all[6], 0x02 | 0x20) << "-0.0 is not sent";
  TMsgEntityMovedNetwork back;
  ASSERT_TRUE(NetUnpack(back, all.data(), u32(all.size())));
  EXPECT_NE(back.mVelocity.y, 0.1f);
  EXPECT_NEAR(back.mVelocity.y, 0.1f, 1e-4f);
  EXPECT_EQ(back.mDisplacement.z, 4.0f);
  EXPECT_EQ(back.mSendFlag, 1);

  // Room for the flags byte and one half: only the first component is claimed.
  Bytes cut(16, 0xEE);
  ASSERT_EQ(NetPack(m, cut.data(), 9), 9u);
  EXPECT_EQ(cut[6], 0x02);
  ASSERT_TRUE(NetUnpack(back, cut.data(), 9));
  EXPECT_EQ(back.mDisplacement.z, 0.0f);
}

TEST(NetCodec, AllegianceAndEndReasonNames) {
  EXPECT_EQ(GetFactionAllegianceFromName("EnEmY"), 1);
  EXPECT_EQ(GetFactionAllegianceFromName("foe"), -1);
  EXPECT_STREQ(GetFactionAllegianceName(3), "UNKNOWN FACTION ALLEGIANCE");
  EXPECT_STREQ(GetFactionAllegianceName(-1), "UNKNOWN FACTION ALLEGIANCE");
  EXPECT_STREQ(GetFactionAllegianceName(2), "any");
  EXPECT_EQ(GetEndMatchReasonFromName("host_migration"), 3);
  EXPECT_EQ(GetEndMatchReasonFromName("quit"), 4);
  EXPECT_STREQ(GetEndMatchReasonName(4), "ERROR");
  EXPECT_STREQ(GetEndMatchReasonName(1), "LEAVE_GAME");
}

}  // namespace
}  // namespace qoz::game

// The match's calls into the wire forms of a player's creation and a shot's result: the bytes, the
// cut at the capacity, decoding into what the receiver prepared, and the launcher of an explosion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Entities/ComponentMessages.h"
#include "Level/MatchMessageCodecs.h"
#include "game/Entities/EntitiesFixture.h"

namespace qoz::game {
namespace {

using Bytes = std::vector<u8>;

std::string HexOf(const u8* bytes, u32 n) {
  std::string out;
  char b[3];
  for (u32 i = 0; i < n; ++i) std::snprintf(b, sizeof b, "%02x", bytes[i]), out += b;
  return out;
}

TMsgShootResult Absent() {
  TMsgShootResult m;
  m.mPrimary = false;
  return m;
}

std::string Encoded(const TMsgShootResult& m, u32 capacity = 128) {
  Bytes out(128, 0xEE);
  return HexOf(out.data(), EncodeShootResult(out.data(), capacity, &m));
}

TEST(MatchCodecs, ShootResultBytes) {
  // Every id -1, every float 0, the flag clear: the flag word alone.
  EXPECT_EQ(Encoded(Absent()), "0000");

  TMsgShootResult hit = Absent();
  hit.mDamage = 1.0f;
  hit.mPoint = {0.0f, 0.0f, 2.0f};
  EXPECT_EQ(Encoded(hit), "0c00" "003c" "000000000040");
  // A cut buffer gets the first byte of the flag word and nothing past its end.
  Bytes small(4, 0xEE);
  EXPECT_EQ(EncodeShootResult(small.data(), 1, &hit), 1u);
  EXPECT_EQ(HexOf(small.data(), 4), "0ceeeeee");

  // Every field, in the order of the bits (0x200 never; the field at 48 never travels).
  TMsgShootResult full;
  full.mFirerId = 0x10000000;
  full.mTargetId = 0x20000001;
  full.mDamage = -2.0f;
  full.mPoint = {1.0f, 0.0f, 0.0f};
  full.mOrigin = {0.0f, 0.5f, 0.0f};
  full.mNormal = {0.0f, 0.0f, 1.0f};
  full.mProjectileId = 7;
  full.mHitPart = 0;
  full.mWeaponIndex = 3;
  full.mHitState = 0;
  full.mPrimary = true;
  EXPECT_EQ(Encoded(full), "ff0d" "00000010" "01000020" "00c0" "003c00000000" "000000380000" "00000000003c"
                           "07000000" "00000000" "03000000" "00000000");
  // A NaN is a value that differs from 0 and travels.
  TMsgShootResult nan = Absent();
  nan.mDamage = std::nanf("");
  EXPECT_EQ(Encoded(nan).substr(0, 4), "0400");
}

TEST(MatchCodecs, ShootResultDecodesIntoWhatTheReceiverPrepared) {
  Bytes wire(128);
  TMsgShootResult hit = Absent();
  hit.mFirerId = 0x30000000;
  hit.mDamage = 1.0f;
  hit.mPoint = {0.0f, 0.0f, 2.0f};
  hit.mPrimary = true;
  const u32 n = EncodeShootResult(wire.data(), u32(wire.size()), &hit);
  ASSERT_EQ(n, 14u);

  TMsgShootResult out;
  const TPhysicsUserRecord* mine = reinterpret_cast<const TPhysicsUserRecord*>(&out);
  out.mHitReference = mine;
  out.mTargetId = 99;  // the receiver's own value for a field that does not travel here
  EXPECT_EQ(DecodeShootResult(&out, wire.data(), n), n);
  EXPECT_EQ(out.mFirerId, 0x30000000);
  EXPECT_EQ(out.mTargetId, 99);
  EXPECT_EQ(out.mDamage, 1.0f);
  EXPECT_EQ(out.mPoint.z, 2.0f);
  EXPECT_EQ(out.mHitReference, mine);
  EXPECT_TRUE(out.mPrimary);
  // A flag word without bit 11 clears the flag, whatever the receiver put there.
  const Bytes clear = {0x01, 0x00, 0x00, 0x00, 0x00, 0x10};
  EXPECT_EQ(DecodeShootResult(&out, clear.data(), u32(clear.size())), 6u);
  EXPECT_FALSE(out.mPrimary);
  EXPECT_EQ(out.mFirerId, 0x10000000);

  // Short payloads: only whole fields are taken; a field cut short ends the read, its bytes counted.
  TMsgShootResult partial;
  EXPECT_EQ(DecodeShootResult(&partial, wire.data(), 5), 5u);
  EXPECT_EQ(partial.mFirerId, -1);
  // A NaN or an infinity from a peer is refused: nothing is written.
  const Bytes bad = {0x04, 0x00, 0x00, 0x7e};
  TMsgShootResult kept = Absent();
  EXPECT_EQ(DecodeShootResult(&kept, bad.data(), u32(bad.size())), 0u);
  EXPECT_EQ(kept.mDamage, 0.0f);
  EXPECT_EQ(DecodeShootResult(nullptr, bad.data(), 4), 0u);
  EXPECT_EQ(DecodeShootResult(&kept, nullptr, 4), 0u);
  EXPECT_EQ(EncodeShootResult(nullptr, 8, &hit), 0u);
}

TEST(MatchCodecs, CreatePlayerBytes) {
  TMsgCreatePlayer m;
  m.mPlayerId.mLow = 0xFFFFFFF1u, m.mPlayerId.mHigh = 0x8FFFFFFFu;
  m.mEntityId = 0x20000000u;
  m.mFlag = 1;
  m.mInitialLife = 50.0f;
  Bytes out(64, 0xEE);
  ASSERT_EQ(EncodeCreatePlayer(out.data(), u32(out.size()), &m), kCreatePlayerWireSize);
  EXPECT_EQ(HexOf(out.data(), 17), "f1ffffff" "ffffff8f" "00000020" "00004842" "01");
  // The default placement's 20 bytes follow.
  EXPECT_EQ(HexOf(out.data() + 17, 20), "0000000000000000" "00bc" "0000000000000000" "003c");
  EXPECT_EQ(out[37], 0xEE);

  // Cut at the capacity: the flags byte only when one byte is left for it.
  Bytes cut(20, 0xEE);
  EXPECT_EQ(EncodeCreatePlayer(cut.data(), 16, &m), 16u);
  EXPECT_EQ(cut[16], 0xEE);
  EXPECT_EQ(EncodeCreatePlayer(cut.data(), 17, &m), 17u);
  EXPECT_EQ(cut[16], 0x01);

  TMsgCreatePlayer back;
  EXPECT_EQ(DecodeCreatePlayer(&back, out.data(), kCreatePlayerWireSize), kCreatePlayerWireSize);
  EXPECT_EQ(back.mPlayerId, m.mPlayerId);
  EXPECT_EQ(back.mEntityId, 0x20000000u);
  EXPECT_EQ(back.mFlag, 1);
  EXPECT_EQ(back.mInitialLife, 50.0f);
  // Twelve bytes: the id and the entity id; the life stays the receiver's.
  TMsgCreatePlayer partial;
  partial.mInitialLife = 7.0f;
  EXPECT_EQ(DecodeCreatePlayer(&partial, out.data(), 12), 12u);
  EXPECT_EQ(partial.mEntityId, 0x20000000u);
  EXPECT_EQ(partial.mInitialLife, 7.0f);
}

// What a peer may send beyond the form: bytes past it are not read, a life or placement that is no
// number is refused whole.
TEST(MatchCodecs, CreatePlayerFromAPeerOversizedOrNotANumber) {
  TMsgCreatePlayer m;
  m.mPlayerId = qotNetInt64(2ull);
  m.mEntityId = 0x20000000u;
  m.mInitialLife = 50.0f;
  Bytes wire(100, 0x7F);
  ASSERT_EQ(EncodeCreatePlayer(wire.data(), u32(wire.size()), &m), kCreatePlayerWireSize);
  TMsgCreatePlayer back;
  EXPECT_EQ(DecodeCreatePlayer(&back, wire.data(), u32(wire.size())), kCreatePlayerWireSize);
  EXPECT_EQ(back.mEntityId, 0x20000000u);
  for (const auto& [offset, bytes] : std::vector<std::pair<u32, Bytes>>{
           {12, {0x00, 0x00, 0xC0, 0x7F}},  // life NaN
           {12, {0x00, 0x00, 0x80, 0x7F}},  // life infinite
           {17, {0x00, 0x7C}}}) {  // the placement's x an infinite half float
    SCOPED_TRACE(offset);
    Bytes bad(wire.begin(), wire.begin() + kCreatePlayerWireSize);
    std::copy(bytes.begin(), bytes.end(), bad.begin() + offset);
    TMsgCreatePlayer kept;
    kept.mInitialLife = 7.0f;
    EXPECT_EQ(DecodeCreatePlayer(&kept, bad.data(), u32(bad.size())), 0u);
    EXPECT_EQ(kept.mInitialLife, 7.0f);
    EXPECT_FALSE(kept.mPlayerId.IsValid());
  }
}

class LauncherTest : public test::EntitiesTest {};

TEST_F(LauncherTest, AnExplosionNamesTheWeaponThatLaunchedIt) {
  ASSERT_TRUE(LoadEntities("p.txt",
                           "{ .entities {"
                           "  .tube { .type weapon }"
                           "  .rocket { .type projectile .projectile_desc { .launcher tube } }"
                           "  .dud { .type projectile .projectile_desc { .launcher nowhere } }"
                           "  .barrel { .type explosive_obstacle } } }"));
  const auto of = [&](const char* name) {
    TMsgExplosion e;
    e.mValue = u32(name ? Library()->GetDescIndex(name, nullptr) : -1);
    return GetLauncherDescIndex(&e);
  };
  EXPECT_EQ(of("rocket"), Library()->GetDescIndex("tube", nullptr));
  EXPECT_NE(of("rocket"), -1);
  EXPECT_EQ(of("dud"), -1);
  EXPECT_EQ(of("barrel"), -1);
  EXPECT_EQ(of(nullptr), -1);
  TMsgExplosion past;
  past.mValue = 100000;
  EXPECT_EQ(GetLauncherDescIndex(&past), -1);
  EXPECT_EQ(GetLauncherDescIndex(nullptr), -1);
}

}  // namespace
}  // namespace qoz::game

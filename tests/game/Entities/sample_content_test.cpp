// The sample animation content of data/animations: the set document, the links files of the
// fighters' legs and torso, and their animations, which the test encoder (tests/engine/anm's text
// builders) writes. With QOZ_WRITE_SAMPLE_ANIMATIONS=1 the test writes the animations into data/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AnimationFixture.h"
#include "Entities/CAnimDesc.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimationsTable.h"
#include "Entities/CAnimationsTableLibrary.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CVisualDesc.h"

namespace qoz::test {
namespace {

using game::CAnimation;
using game::CAnimationsTable;
using game::CAnimationsTableLibrary;
using TName = CAnimationsTable::TName;

const std::string kData = std::string(QOZ_TEST_DATA) + "/../../data/";

struct TQuat {
  float x, y, z, w;
};
TQuat AxisAngle(float ax, float ay, float az, float radians) {
  const float s = std::sin(radians / 2);
  return {ax * s, ay * s, az * s, std::cos(radians / 2)};
}

// A fighter's skeleton: the root ("Character", position and rotation) and the torso (rotation).
// Each frame gives the root's position, the root's rotation and the torso's rotation.
struct TFrame {
  float x, y, z;
  TQuat root;
  TQuat torso;
};

std::string Encode(const std::vector<TFrame>& frames, u32 framerate) {
  std::vector<float> positions, rotations;
  for (const TFrame& f : frames) {
    positions.insert(positions.end(), {f.x, f.y, f.z});
    rotations.insert(rotations.end(), {f.root.x, f.root.y, f.root.z, f.root.w, f.torso.x, f.torso.y, f.torso.z, f.torso.w});
  }
  const std::string header = anmtest::Header({anmtest::Node("Character", -1, 2, ".Positions 0 .Rotations 0"),
                                              anmtest::Node("Torso", 0, 1, ".Rotations 1")});
  return "// Made by the test encoder (tests/game/Entities/sample_content_test.cpp).\n" +
         anmtest::Anim(".duration " + std::to_string(frames.size()) + " .framerate " + std::to_string(framerate) +
                           " .Version 7 .Character 1",
                       header,
                       ".Positions " + anmtest::Group("RawFloatSample", anmtest::Floats(positions), {0}) + " .Rotations " +
                           anmtest::Group("RawFloatSample", anmtest::Floats(rotations), {0, 1})) +
         "\n";
}

// n + 1 frames of t = 0 .. 1.
template <class F>
std::vector<TFrame> Frames(int n, F&& at) {
  std::vector<TFrame> out;
  for (int i = 0; i <= n; ++i) out.push_back(at(float(i) / float(n)));
  return out;
}

constexpr float kPi = 3.14159265f;
const TQuat kNone{0, 0, 0, 1};

std::map<std::string, std::string> SampleAnimations() {
  std::map<std::string, std::string> out;
  // Standing: a slow breath, and a glance aside.
  out["idle_a"] = Encode(Frames(10, [](float t) { return TFrame{0, 0, 0.03f * std::sin(t * 2 * kPi), kNone, kNone}; }), 10);
  out["idle_b"] = Encode(
      Frames(10, [](float t) { return TFrame{0, 0, 0, kNone, AxisAngle(0, 0, 1, 0.35f * std::sin(t * kPi))}; }), 10);
  // Running: 2.4 units towards -Y in 0.6 s with a bob.
  out["run"] = Encode(Frames(12, [](float t) {
                        return TFrame{0, -2.4f * t, 0.06f * std::fabs(std::sin(t * 2 * kPi)), kNone,
                                      AxisAngle(0, 0, 1, 0.15f * std::sin(t * 2 * kPi))};
                      }),
                      20);
  // Falling backwards onto the floor.
  out["fall"] = Encode(Frames(15, [](float t) {
                         return TFrame{0, 0.4f * t, -0.9f * t * t, AxisAngle(1, 0, 0, -0.5f * kPi * t), kNone};
                       }),
                       20);
  // The torso: aiming still, the recoil of a shot, a reload twist.
  out["aim"] = Encode(Frames(1, [](float) { return TFrame{0, 0, 0, kNone, AxisAngle(1, 0, 0, 0.1f)}; }), 2);
  out["recoil"] = Encode(Frames(6, [](float t) {
                           return TFrame{0, 0, 0, kNone, AxisAngle(1, 0, 0, 0.1f - 0.25f * std::sin(t * kPi))};
                         }),
                         24);
  out["reload"] = Encode(Frames(24, [](float t) {
                           return TFrame{0, 0, 0, kNone, AxisAngle(0, 0, 1, -0.6f * std::sin(t * kPi))};
                         }),
                         20);
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class SampleContent : public AnimationTest {
 protected:
  // The documents of data/animations where the packed game reads them ("x.txt" as "x.bin").
  void MountAnimations() {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(kData + "animations")) {
      if (!e.is_regular_file() || e.path().extension() != ".txt") continue;
      std::string relative = fs::relative(e.path(), fs::path(kData)).string();
      relative.replace(relative.size() - 4, 4, ".bin");
      fs::create_directories(fs::path(mTmp / ("data/" + relative)).parent_path());
      WriteFile("data/" + relative, ReadText(e.path().string()));
    }
  }
};

TEST_F(SampleContent, SampleAnimationsAreTheEncodersOutput) {
  const bool write = std::getenv("QOZ_WRITE_SAMPLE_ANIMATIONS") != nullptr;
  for (const auto& [name, text] : SampleAnimations()) {
    const std::string path = kData + "animations/quill/" + name + ".txt";
    if (write) std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(ReadText(path), text) << path;
  }
}

TEST_F(SampleContent, TheFightersLayersAnimate) {
  MountAnimations();
  ASSERT_TRUE(CAnimationsTableLibrary::Get()->LoadAnimSets(resFileId("data/animations/animation_sets.bin")));
  WriteFile("looks.txt", ReadText(kData + "qzb/fighter_looks.txt"));
  ASSERT_TRUE(Library()->LoadFile(resFileId("looks.txt"), 0));
  const game::CEntityDesc* looks = Library()->FindRawDesc("fighter_looks", nullptr);
  ASSERT_NE(looks, nullptr);
  game::CEntityDesc fighter;
  ASSERT_TRUE(game::CEntityDesc::Resolve(looks, &fighter, -1, 1, 0));
  EXPECT_STREQ(fighter.GetVisualFile(nullptr), "data/models/quill_fighter_f.bin");
  const game::CAnimDesc* anim = fighter.GetAnimDesc(-1);
  ASSERT_NE(anim, nullptr);

  const std::vector<TName> modes{TName("default")};
  struct Case {
    s32 layer;
    const char* from;
    s32 event;
    const char* to;
    bool looping;
  };
  const Case cases[] = {
      {0, "idle", game::ANIM_EVENT_MOVING, "run", true},
      {0, "run", game::ANIM_EVENT_STOPPED, "idle", true},
      {0, "run", game::ANIM_EVENT_DEAD, "dead", false},
      {1, "idle", game::ANIM_EVENT_SHOOT, "shoot", false},
      {1, "shoot", game::ANIM_EVENT_FINISHED, "idle", true},
      {1, "idle", game::ANIM_EVENT_RELOAD, "reload", false},
      {1, "reload", game::ANIM_EVENT_FINISHED, "idle", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    CAnimationsTable* table = anim->GetAnimationsTable(c.layer);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetIdleName(), "idle");
    const CAnimationsTable::TLinkNode link = table->FindLink(TName(c.from), c.event, nullptr);
    EXPECT_STREQ(link.target.c_str(), c.to);
    const CAnimation* next = table->FindAnimation(link.target.c_str(), modes.data(), 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->IsLooping(), c.looping);
  }
  CAnimationsTable* legs = anim->GetAnimationsTable(0);
  const CAnimation* run = legs->FindAnimation("run", modes.data(), 1);
  EXPECT_EQ(run->GetLength(), 650);
  EXPECT_NEAR(run->rootDistance, 2.4f, 1e-3f);
  ASSERT_NE(legs->GetEffects("run", modes.data(), 1), nullptr);
  EXPECT_EQ(legs->GetEffects("run", modes.data(), 1)->size(), 2u);
  // The torso keeps playing what it played when the fighter dies.
  const CAnimation* dead = anim->GetAnimationsTable(1)->FindAnimation("dead", modes.data(), 1);
  ASSERT_NE(dead, nullptr);
  EXPECT_FALSE(dead->IsNotKeep());
  EXPECT_TRUE(anim->GetAnimationsTable(1)->FindAnimation("shoot", modes.data(), 1)->IsBlend());
}

}  // namespace
}  // namespace qoz::test

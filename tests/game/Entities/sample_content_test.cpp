// The sample animation content of data/animations: the set document, the links files of the
// fighters' legs and torso, and their animations, which the test encoder (tests/engine/anm's text
// builders) writes. With QOZ_WRITE_SAMPLE_ANIMATIONS=1 the test writes the animations into data/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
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
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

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

// The fighter's skeleton (scripts/quillrig, data/models/quill_fighter.txt), depth first: name and
// parent. The root ("Character") and the hips have positions and rotations; every other node turns.
struct TNode {
  const char* name;
  int parent;
};
constexpr TNode kSkeleton[] = {
    {"Character", -1}, {"Hips", 0},        {"Spine", 1},      {"Torso", 2},      {"Neck", 3},      {"Head", 4},
    {"clavicle_l", 3}, {"upperarm_l", 6},  {"forearm_l", 7},  {"hand_l", 8},     {"clavicle_r", 3}, {"upperarm_r", 10},
    {"forearm_r", 11}, {"hand_r", 12},     {"thigh_l", 1},    {"shin_l", 14},    {"foot_l", 15},   {"toe_l", 16},
    {"thigh_r", 1},    {"shin_r", 18},     {"foot_r", 19},    {"toe_r", 20},
};
constexpr int kNodes = int(sizeof kSkeleton / sizeof kSkeleton[0]);

const TQuat kNone{0, 0, 0, 1};

// One frame: the root's and the hips' positions and every node's rotation (unturned by default).
struct TFrame {
  float root[3] = {0, 0, 0};
  float hips[3] = {0, 0, 0};
  TQuat turn[kNodes];
  TFrame() {
    for (TQuat& q : turn) q = kNone;
  }
  TFrame& Root(float x, float y, float z) {
    root[0] = x, root[1] = y, root[2] = z;
    return *this;
  }
  TFrame& Hips(float x, float y, float z) {
    hips[0] = x, hips[1] = y, hips[2] = z;
    return *this;
  }
  TFrame& Turn(const char* node, TQuat q) {
    for (int i = 0; i < kNodes; ++i)
      if (std::string(kSkeleton[i].name) == node) turn[i] = q;
    return *this;
  }
};

int TreeSize(int node) {
  int size = 1;
  for (int i = node + 1; i < kNodes; ++i) {
    int p = kSkeleton[i].parent;
    while (p > node) p = kSkeleton[p].parent;
    if (p == node) ++size;
  }
  return size;
}

TQuat Mul(const TQuat& a, const TQuat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Where the model stands the body (data/models/quill_fighter.txt): a unit up, a quarter turn about X.
// The root channel carries that placement under the motion, so an animation played on the whole
// fighter (a viewer, a skeleton made from the animation) stands it up as the model does; the game's
// fighters keep their model's placement and take only the bones.
constexpr float kStandHeight = 1.0f;
const TQuat kStandTurn = AxisAngle(1, 0, 0, 1.57079633f);

std::string Encode(const std::vector<TFrame>& frames, u32 framerate) {
  std::vector<float> positions, rotations;
  for (const TFrame& f : frames) {
    positions.insert(positions.end(),
                     {f.root[0], f.root[1], kStandHeight + f.root[2], f.hips[0], f.hips[1], f.hips[2]});
    for (int i = 0; i < kNodes; ++i) {
      const TQuat q = i == 0 ? Mul(kStandTurn, f.turn[i]) : f.turn[i];
      rotations.insert(rotations.end(), {q.x, q.y, q.z, q.w});
    }
  }
  std::vector<std::string> nodes;
  std::vector<int> rotationOffsets;
  for (int i = 0; i < kNodes; ++i) {
    const std::string r = ".Rotations " + std::to_string(i);
    nodes.push_back(anmtest::Node(kSkeleton[i].name, kSkeleton[i].parent, u32(TreeSize(i)),
                                  i < 2 ? ".Positions " + std::to_string(i) + " " + r : r));
    rotationOffsets.push_back(i);
  }
  return "// Made by the test encoder (tests/game/Entities/sample_content_test.cpp).\n" +
         anmtest::Anim(".duration " + std::to_string(frames.size()) + " .framerate " + std::to_string(framerate) +
                           " .Version 7 .Character 1",
                       anmtest::Header(nodes),
                       ".Positions " + anmtest::Group("RawFloatSample", anmtest::Floats(positions), {0, 1}) +
                           " .Rotations " + anmtest::Group("RawFloatSample", anmtest::Floats(rotations), rotationOffsets)) +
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
// Turns about the mesh's axes: x across the body (negative swings a hanging limb forwards), y up
// the spine, z from back to front.
TQuat X(float a) { return AxisAngle(1, 0, 0, a); }
TQuat Y(float a) { return AxisAngle(0, 1, 0, a); }
TQuat Z(float a) { return AxisAngle(0, 0, 1, a); }

// Arms held for a two-handed weapon: the right hand forward at the chest, the left under the barrel.
TFrame& Aiming(TFrame& f, float raise) {
  return f.Turn("upperarm_r", X(-1.35f - raise))
      .Turn("forearm_r", X(-0.15f))
      .Turn("upperarm_l", AxisAngle(0.8f, 0, -0.6f, -1.2f - raise))
      .Turn("forearm_l", X(-0.7f));
}

std::map<std::string, std::string> SampleAnimations() {
  std::map<std::string, std::string> out;
  // Standing: a slow breath with the arms loose, and a glance aside.
  out["idle_a"] = Encode(Frames(10, [](float t) {
                           const float b = std::sin(t * 2 * kPi);
                           return TFrame()
                               .Root(0, 0, 0.03f * b)
                               .Turn("Spine", X(0.03f * b))
                               .Turn("upperarm_l", Z(0.12f))
                               .Turn("upperarm_r", Z(-0.12f))
                               .Turn("forearm_l", X(-0.15f - 0.05f * b))
                               .Turn("forearm_r", X(-0.15f - 0.05f * b));
                         }),
                         10);
  out["idle_b"] = Encode(Frames(10, [](float t) {
                           return TFrame().Turn("Torso", Y(0.35f * std::sin(t * kPi))).Turn("Head", Y(0.3f * std::sin(t * kPi)));
                         }),
                         10);
  // Running: 2.4 units in 0.65 s with a bob, the legs striding and the arms swinging against them.
  out["run"] = Encode(Frames(12, [](float t) {
                        const float s = std::sin(t * 2 * kPi), c = std::cos(t * 2 * kPi);
                        return TFrame()
                            .Root(0, -2.4f * t, 0.06f * std::fabs(s))
                            .Turn("Spine", Y(0.12f * s))
                            .Turn("thigh_l", X(-0.75f * s))
                            .Turn("thigh_r", X(0.75f * s))
                            .Turn("shin_l", X(0.45f + 0.45f * c))
                            .Turn("shin_r", X(0.45f - 0.45f * c))
                            .Turn("foot_l", X(-0.2f * s))
                            .Turn("foot_r", X(0.2f * s))
                            .Turn("upperarm_l", X(0.6f * s))
                            .Turn("upperarm_r", X(-0.6f * s))
                            .Turn("forearm_l", X(-0.5f))
                            .Turn("forearm_r", X(-0.5f));
                      }),
                      20);
  // Side steps: the legs open and cross, the body leaning into the step.
  for (const auto& [name, side] : {std::pair<std::string, float>{"strafe_left", 1.0f}, {"strafe_right", -1.0f}}) {
    const float sign = side;
    out[name] = Encode(Frames(12, [sign](float t) {
                         const float s = std::sin(t * 2 * kPi), c = std::cos(t * 2 * kPi);
                         return TFrame()
                             .Root(2.4f * sign * t, 0, 0.04f * std::fabs(s))
                             .Turn("Spine", Z(-0.08f * sign))
                             .Turn("thigh_l", Z(0.35f * s))
                             .Turn("thigh_r", Z(0.35f * s))
                             .Turn("shin_l", X(0.3f + 0.3f * c))
                             .Turn("shin_r", X(0.3f - 0.3f * c))
                             .Turn("foot_l", Z(-0.35f * s))
                             .Turn("foot_r", Z(-0.35f * s));
                       }),
                       20);
  }
  // Shot down: the legs give, the hips drop to the floor and the body falls on its back.
  out["die"] = Encode(Frames(15, [](float t) {
                        const float e = t * t;
                        return TFrame()
                            .Root(0, 0.4f * t, -0.9f * e)
                            .Hips(0, -0.85f * e, -0.35f * t)
                            .Turn("Hips", X(-1.45f * e))
                            .Turn("Spine", X(0.2f * t))
                            .Turn("Head", X(0.4f * t))
                            .Turn("thigh_l", X(-0.9f * t + 0.6f * e))
                            .Turn("thigh_r", X(-0.6f * t + 0.5f * e))
                            .Turn("shin_l", X(1.2f * t - 0.8f * e))
                            .Turn("shin_r", X(0.9f * t - 0.6f * e))
                            .Turn("upperarm_l", Z(1.1f * t))
                            .Turn("upperarm_r", Z(-1.1f * t));
                      }),
                      20);
  // The torso: aiming still, the kick of a shot, the reload with the left hand at the belt.
  out["aim"] = Encode(Frames(1, [](float) {
                        TFrame f;
                        return Aiming(f, 0.0f).Turn("Spine", Y(0.15f)).Turn("Head", Y(-0.15f));
                      }),
                      2);
  out["recoil"] = Encode(Frames(6, [](float t) {
                           const float k = std::sin(t * kPi);
                           TFrame f;
                           return Aiming(f, 0.3f * k).Turn("Spine", Y(0.15f)).Turn("Torso", X(0.12f * k)).Turn("Head", Y(-0.15f));
                         }),
                         24);
  out["reload"] = Encode(Frames(24, [](float t) {
                           const float k = std::sin(t * kPi);
                           TFrame f;
                           Aiming(f, -0.5f * k);
                           return f.Turn("upperarm_l", AxisAngle(0.8f, 0, -0.6f, -1.2f + 1.4f * k))
                               .Turn("forearm_l", X(-0.7f - 0.6f * k))
                               .Turn("Spine", Y(0.15f - 0.4f * k))
                               .Turn("Head", X(0.35f * k));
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
  // Moving sideways, the legs run their side steps.
  for (const char* side : {"strafe_left", "strafe_right"}) {
    const std::vector<TName> sideways{TName(side), TName("default")};
    const CAnimation* step = legs->FindAnimation("run", sideways.data(), 2);
    ASSERT_NE(step, nullptr) << side;
    EXPECT_NE(step, run) << side;
    EXPECT_NEAR(step->rootDistance, 2.4f, 1e-3f) << side;
  }
  ASSERT_NE(legs->GetEffects("run", modes.data(), 1), nullptr);
  EXPECT_EQ(legs->GetEffects("run", modes.data(), 1)->size(), 2u);
  // The torso keeps playing what it played when the fighter dies.
  const CAnimation* dead = anim->GetAnimationsTable(1)->FindAnimation("dead", modes.data(), 1);
  ASSERT_NE(dead, nullptr);
  EXPECT_FALSE(dead->IsNotKeep());
  EXPECT_TRUE(anim->GetAnimationsTable(1)->FindAnimation("shoot", modes.data(), 1)->IsBlend());
}

// A text document of data/, read as a resource.
struct TDoc {
  std::unique_ptr<res::CRes> doc = std::make_unique<res::CRes>();
  bool ok = false;
  explicit TDoc(const std::string& relative) {
    const std::string text = ReadText(kData + relative);
    qot::CMemInputStream in(text.data(), u32(text.size()));
    ok = !text.empty() && res::ParseTextToRes(&in, *doc);
  }
  resLock Root() const { return resLock(doc.get()); }
};

std::string IdOf(const resLock& cell) { return cell.AsId(TName()).c_str(); }

// The text document a packed file id stands for ("data/x/y.bin" is data/x/y.txt).
std::string SourceOf(const resLock& file) {
  std::string path = file.GetType() == res::TYPE_FILEID ? file.GetFileId().GetFullPath() : "";
  if (path.rfind("data/", 0) == 0) path = path.substr(5);
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bin") == 0) path.replace(path.size() - 4, 4, ".txt");
  return path;
}

// The names of the frames below a "Childs" dictionary, at every depth.
void CollectFrames(const resLock& childs, std::set<std::string>& out) {
  for (u32 i = 0; childs.GetType() == res::TYPE_DICT && i < childs.GetSize(); ++i) {
    out.insert(IdOf(childs.DictKey(i)));
    CollectFrames(childs.DictVal(i).DictFind("Childs"), out);
  }
}

// What the packed game's weapons are: every entity of the table with a weapon description.
std::vector<std::pair<std::string, resLock>> Weapons(const TDoc& table) {
  std::vector<std::pair<std::string, resLock>> out;
  const resLock entities = table.Root().DictFind("entities");
  for (u32 i = 0; i < entities.GetSize(); ++i)
    if (entities.DictVal(i).DictFind("weapon_desc").GetType() == res::TYPE_DICT)
      out.emplace_back(IdOf(entities.DictKey(i)), entities.DictVal(i));
  return out;
}

// The fighters' rig as the content has it: a skeleton of more than 20 bones in the model, every
// skin pose of the mesh a node of it, every animation driving all of them, the torso layer's mask
// naming one of them, and every weapon's attach point a bone its model hangs from, with the muzzle
// the game parameters name.
TEST_F(SampleContent, TheFightersRigHasItsBonesAndAttachPoints) {
  const TDoc model("models/quill_fighter.txt"), mesh("meshes/quill/fighter.txt"), table("qzb/entities_table.txt"),
      params("qzb/game_params.txt"), mask("animations/quill_torso_mask.txt");
  ASSERT_TRUE(model.ok && mesh.ok && table.ok && params.ok && mask.ok);
  const resLock body =
      model.Root().DictFind("Scene").DictFind("Childs").DictFind("QuillFighter").DictFind("Childs").DictFind("Character");
  ASSERT_EQ(body.GetType(), u32(res::TYPE_DICT));
  std::set<std::string> bones;
  CollectFrames(body.DictFind("Childs"), bones);
  EXPECT_GE(bones.size(), 20u);
  std::set<std::string> skeleton = bones;
  skeleton.insert("Character");

  const resLock poses = mesh.Root().DictFind("Skl");
  ASSERT_EQ(poses.GetSize(), skeleton.size());
  for (u32 i = 0; i < poses.GetSize(); ++i) EXPECT_EQ(skeleton.count(IdOf(poses.DictKey(i))), 1u) << IdOf(poses.DictKey(i));

  namespace fs = std::filesystem;
  u32 animations = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(kData + "animations/quill")) {
    const TDoc anim("animations/quill/" + e.path().filename().string());
    ASSERT_TRUE(anim.ok) << e.path();
    const resLock header = anim.Root().DictFind("AnmHeader");
    std::set<std::string> driven;
    for (u32 i = 0; i < header.GetSize(); i += 2) driven.insert(IdOf(header.Item(i)));
    EXPECT_EQ(driven, skeleton) << e.path();
    ++animations;
  }
  EXPECT_GE(animations, 6u);
  const resLock torso = mask.Root().Item(0u);
  EXPECT_EQ(IdOf(torso.DictFind("Name")), "Character");
  EXPECT_EQ(bones.count(IdOf(torso.DictFind("Childs").Item(0u).DictFind("Childs").Item(0u).DictFind("Name"))), 1u);

  const std::string muzzle = IdOf(params.Root().DictFind("weapon_muzzle_node"));
  ASSERT_FALSE(muzzle.empty());
  const auto weapons = Weapons(table);
  EXPECT_GE(weapons.size(), 3u);
  for (const auto& [name, weapon] : weapons) {
    SCOPED_TRACE(name);
    const resLock points = weapon.DictFind("weapon_desc").DictFind("attach_point");
    ASSERT_GT(points.GetSize(), 0u);
    for (u32 i = 0; i < points.GetSize(); ++i) EXPECT_EQ(bones.count(IdOf(points.Item(i))), 1u) << IdOf(points.Item(i));
    const TDoc look(SourceOf(weapon.DictFind("visuals")));
    ASSERT_TRUE(look.ok) << "the weapon's model";
    const resLock objects = look.Root().DictFind("Scene").DictFind("Childs");
    ASSERT_GT(objects.GetSize(), 0u);
    std::set<std::string> frames;
    CollectFrames(objects.DictVal(0).DictFind("Childs"), frames);
    EXPECT_EQ(frames.count(muzzle), 1u);
  }
}

// Every weapon's shot shows on screen: each of its "on_shoot" effects has a particle flash, and for
// the weapons that shoot bullets (not projectiles, which show their own flight) a tracer of the
// tracer kind; its impacts throw particles; so do the blasts of grenades and barrels.
TEST_F(SampleContent, EachWeaponNamesItsTracerAndEffects) {
  const TDoc table("qzb/entities_table.txt"), effects("effects/arena_effects.txt");
  ASSERT_TRUE(table.ok && effects.ok);
  auto kindOf = [](const resLock& file) {
    const TDoc visual(SourceOf(file));
    return visual.ok ? IdOf(visual.Root().DictFind("type")) : std::string("(unreadable)");
  };
  auto expectParticles = [&](const std::string& effect) {
    SCOPED_TRACE(effect);
    const resLock entry = effects.Root().DictFind(effect.c_str());
    ASSERT_EQ(entry.GetType(), u32(res::TYPE_DICT));
    EXPECT_EQ(kindOf(entry.DictFind("particle_system").DictFind("file")), "visPS");
  };
  for (const auto& [name, weapon] : Weapons(table)) {
    SCOPED_TRACE(name);
    const resLock named = weapon.DictFind("weapon_desc").DictFind("effects");
    const resLock shoot = named.DictFind("on_shoot");
    ASSERT_GT(shoot.GetSize(), 0u);
    for (u32 i = 0; i < shoot.GetSize(); ++i) {
      const std::string effect = IdOf(shoot.Item(i));
      expectParticles(effect);
      if (IdOf(weapon.DictFind("weapon_desc").DictFind("shoot_type")) == "projectile") continue;
      EXPECT_EQ(kindOf(effects.Root().DictFind(effect.c_str()).DictFind("trace").DictFind("file")), "visTRACE") << effect;
    }
    expectParticles(IdOf(named.DictFind("on_level_impact")));
  }
  for (const char* blast : {"ink_grenade_explosion", "ink_barrel_explosion"}) expectParticles(blast);
}

// Whether a model document draws something that casts a shadow: an object, at any depth, with a
// mesh among its visuals and "ShadowCast" among its flags.
bool DrawsAShadowCaster(const resLock& childs) {
  for (u32 i = 0; childs.GetType() == res::TYPE_DICT && i < childs.GetSize(); ++i) {
    const resLock object = childs.DictVal(i);
    const resLock visuals = object.DictFind("Visuals");
    bool mesh = false, casts = false;
    for (u32 v = 0; visuals.GetType() == res::TYPE_DICT && v < visuals.GetSize(); ++v)
      mesh = mesh || visuals.DictVal(v).DictFind("Mesh").GetType() != res::TYPE_NONE;
    const resLock flags = object.DictFind("Properties").DictFind("Flags");
    for (u32 f = 0; f < flags.GetSize(); ++f) casts = casts || IdOf(flags.Item(f)) == "ShadowCast";
    if ((mesh && casts) || DrawsAShadowCaster(object.DictFind("Childs"))) return true;
  }
  return false;
}

// What the arena places for players to see and shoot is drawn: every explosive obstacle it places (its
// ink barrels) comes from an entity of the table whose visuals are a model drawing a lit object that
// casts its shadow.
TEST_F(SampleContent, TheArenasBarrelsHaveTheirModel) {
  const TDoc table("qzb/entities_table.txt"), arena("levels/entities/arena.txt");
  ASSERT_TRUE(table.ok && arena.ok);
  const resLock entities = table.Root().DictFind("entities"), placed = arena.Root().DictFind("entities");
  u32 obstacles = 0;
  for (u32 i = 0; i < placed.GetSize(); ++i) {
    const std::string name = IdOf(placed.DictKey(i));
    // The entity of the table it is made from, through the table's own templates.
    resLock entity = entities.DictFind(IdOf(placed.DictVal(i).DictFind("template")).c_str());
    for (int depth = 0; depth < 4 && entity.DictFind("type").GetType() == res::TYPE_NONE; ++depth)
      entity = entities.DictFind(IdOf(entity.DictFind("template")).c_str());
    if (IdOf(entity.DictFind("type")) != "explosive_obstacle") continue;
    SCOPED_TRACE(name);
    ++obstacles;
    const TDoc model(SourceOf(entity.DictFind("visuals")));
    ASSERT_TRUE(model.ok) << "no readable model in the entity's \"visuals\"";
    EXPECT_TRUE(DrawsAShadowCaster(model.Root().DictFind("Scene").DictFind("Childs")));
  }
  EXPECT_GE(obstacles, 2u) << "the arena places its ink barrels";
}

}  // namespace
}  // namespace qoz::test

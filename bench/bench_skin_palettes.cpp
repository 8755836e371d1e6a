// Building the skin palettes of 100 characters of 32 bones each, as every frame of a crowd scene
// does once their animations moved the bones: the scene object's bone and palette updates, against
// a plain loop over flat arrays holding the same bones, rest transforms and inverse bind matrices.
// Both produce the same matrices (checked before timing).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisual.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using gfx::TQuat;

constexpr u32 kCharacters = 100;
constexpr u32 kBones = 32;

GMat3x4<float> Translation(float x, float y, float z) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m(0, 3) = x;
  m(1, 3) = y;
  m(2, 3) = z;
  return m;
}

// The rig: a spine of eight bones with three limbs of eight hanging off it, each bone a little turned.
s32 ParentOf(u32 bone) { return bone == 0 ? -1 : (bone % 8 == 0 ? s32(bone / 8 * 2) : s32(bone - 1)); }
TQuat TurnOf(u32 bone, u32 character) {
  const float a = 0.05f * float(bone % 5) + 0.01f * float(character % 7);
  return TQuat(std::sin(a * 0.5f), 0, 0, std::cos(a * 0.5f));
}

class RigGeometry : public gfx::CVisualGeometry {
 public:
  std::vector<TSkinPose> poses;
  u32 GetVertexFormat() const override { return kFormatBones | kFormatWeights; }
  u32 GetSubsetCount() const override { return 0; }
  qot::HashStringNS GetSubsetMaterial(u32) const override { return qot::HashStringNS(); }
  u32 GetSkinPoseCount() const override { return u32(poses.size()); }
  TSkinPose GetSkinPose(u32 i) const override { return poses[i]; }
  const TBox* GetBoundingBox() const override { return &mBox; }
  const TSphere* GetBoundingSphere() const override { return &mSphere; }
  TRef Clone(u32, u32, u32) const override { return TRef(); }
  TBox mBox;
  TSphere mSphere;
};

class Character : public gfx::CScnObj {
 public:
  Character() { mFlags = gfx::kFlagVisible | gfx::kFlagEnabled; }
};

struct Flat {
  std::vector<s32> parent;
  std::vector<TQuat> localRot;
  std::vector<GVec3<float>> localPos;
  std::vector<GMat3x4<float>> invBind;
  std::vector<TQuat> objRot;
  std::vector<GMat3x3<float>> objMatrix;
  std::vector<GVec3<float>> objPos;
  std::vector<GMat3x4<float>> palette;
};

struct Crowd {
  std::vector<Character*> characters;
  Flat flat;

  Crowd() {
    dtl::CRefPtr<RigGeometry> geometry(cfg::CreateObject<RigGeometry>(0));
    char name[16];
    for (u32 b = 0; b < kBones; ++b) {
      std::snprintf(name, sizeof name, "bone%02u", b);
      gfx::CVisualGeometry::TSkinPose pose;
      pose.mBone = qot::HashStringNS(name);
      pose.mInvBind = Translation(0, -float(b), 0);
      geometry->poses.push_back(pose);
    }
    for (u32 c = 0; c < kCharacters; ++c) {
      Character* character = cfg::CreateObject<Character>(0);
      std::vector<gfx::CScnBone*> bones;
      for (u32 b = 0; b < kBones; ++b) {
        std::snprintf(name, sizeof name, "bone%02u", b);
        const s32 p = ParentOf(b);
        bones.push_back(character->AddBone(qot::HashStringNS(name), p < 0 ? nullptr : bones[u32(p)], Translation(0, 1, 0.1f)));
        bones.back()->SetLocalRotation(TurnOf(b, c));
        flat.parent.push_back(p < 0 ? -1 : s32(c * kBones) + p);
        flat.localRot.push_back(bones.back()->mLocalRot);
        flat.localPos.push_back(bones.back()->mLocalPos);
        flat.invBind.push_back(geometry->poses[b].mInvBind);
      }
      gfx::CVisual* visual = cfg::CreateObject<gfx::CVisual>(0);
      visual->SetGeometry(geometry);
      character->AddVisual(qot::HashStringNS("skin"), gfx::CVisual::TRef(visual), 0xFFFFFFFFu);
      characters.push_back(character);
    }
    const size_t n = flat.parent.size();
    flat.objRot.resize(n);
    flat.objMatrix.resize(n);
    flat.objPos.resize(n);
    flat.palette.resize(n);
  }
};

Crowd& TheCrowd() {
  static Crowd* crowd = new Crowd();
  return *crowd;
}

void PlainLoop(Flat& f) {
  const size_t n = f.parent.size();
  for (size_t i = 0; i < n; ++i) {
    const s32 p = f.parent[i];
    if (p >= 0) {
      f.objRot[i] = gfx::QuatMul(f.objRot[size_t(p)], f.localRot[i]);
      f.objPos[i] = f.objMatrix[size_t(p)] * f.localPos[i] + f.objPos[size_t(p)];
    } else {
      f.objRot[i] = f.localRot[i];
      f.objPos[i] = f.localPos[i];
    }
    f.objMatrix[i] = gfx::MatrixFromQuat(f.objRot[i]);
    f.palette[i] = GMat3x4<float>::FromRotationTranslation(f.objMatrix[i], f.objPos[i]) * f.invBind[i];
  }
}

void Animate(Crowd& crowd) {
  for (Character* c : crowd.characters) {
    c->MarkDirtyBits(gfx::CScnObj::kDirtyBounds2);
    c->UpdatePalettes();
  }
}

void CheckSamePalettes() {
  Crowd& crowd = TheCrowd();
  Animate(crowd);
  PlainLoop(crowd.flat);
  for (u32 c = 0; c < kCharacters; ++c) {
    const gfx::CScnObj::TVisualInfo& info = crowd.characters[c]->GetVisualInfo(0);
    if (info.mBoneMatrices.size() != kBones) {
      std::fprintf(stderr, "bench_skin_palettes: character %u has %u palette matrices\n", c, info.mBoneMatrices.size());
      std::exit(1);
    }
    for (u32 b = 0; b < kBones; ++b)
      for (u32 e = 0; e < 12; ++e)
        if (std::fabs(info.mBoneMatrices[b].m[e] - crowd.flat.palette[c * kBones + b].m[e]) > 1e-4f) {
          std::fprintf(stderr, "bench_skin_palettes: character %u bone %u differs from the plain loop\n", c, b);
          std::exit(1);
        }
  }
  std::printf("palettes: %u characters of %u bones\n", kCharacters, kBones);
}

const qoz::bench::TSetUp gSetUp(&CheckSamePalettes);

void BM_SkinPalettes(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  for (auto _ : state) {
    Animate(crowd);
    benchmark::DoNotOptimize(crowd.characters.back()->GetVisualInfo(0).mBoneMatrices[kBones - 1].m[3]);
  }
  state.counters["matrices"] = double(kCharacters * kBones);
}
BENCHMARK(BM_SkinPalettes)->Unit(benchmark::kMicrosecond);

void BM_SkinPalettesPlainLoop(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  for (auto _ : state) {
    PlainLoop(crowd.flat);
    benchmark::DoNotOptimize(crowd.flat.palette.back().m[3]);
  }
  state.counters["matrices"] = double(kCharacters * kBones);
}
BENCHMARK(BM_SkinPalettesPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// The batched velocity passes against the contacts' own passes, one after another in list order:
// every body velocity, impulse and point velocity must come out the same to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "phy/CContact.h"
#include "phy/CContactBatch.h"
#include "phy/CRigid.h"

namespace qoz::phy {
namespace {

using V3 = GVec3<float>;

// A stand-in joint: each call pushes its body's velocity by a fixed amount, so a pass that calls
// it out of its place in the list moves the contacts' results.
class CNudge final : public IConstraint {
 public:
  explicit CNudge(CRigid* body, u32 calls) : mBody(body), mCalls(calls) {}
  void Prepare() override {}
  TSolveError SolveVelocity() override {
    mBody->mLinearVelocity = mBody->mLinearVelocity * 0.5f + V3(0.25f, -0.5f, 1.0f);
    mBody->mAngularVelocity = mBody->mAngularVelocity + V3(0.125f, 0, -0.25f);
    return TSolveError{0.5f, 0.25f};
  }
  void SolveShock() override {}
  void BeginPositionPass() override {}
  void SolvePosition() override {}
  void UpdateGraphLayer() override {}
  void Detach(u32) override {}
  u32 GetIterationCount() const override { return mCalls; }
  bool IsActive() const override { return true; }
  float GetSolverMeasure() const override { return 0.0f; }

 private:
  CRigid* mBody;
  u32 mCalls;
};

// What a list entry is made of; the world builds it twice from the same seed.
struct TEntry {
  s32 body1;
  s32 body2;  // -1: a geometry
  u32 points;
  bool kinematic2;
  bool joint;
};

struct TWorld {
  std::vector<std::unique_ptr<CRigid>> bodies;
  std::vector<std::unique_ptr<CContact>> contacts;
  std::vector<std::unique_ptr<CNudge>> joints;
  std::vector<IConstraint*> list;
  std::vector<u8> isContact;

  TWorld(const std::vector<TEntry>& entries, u32 bodyCount, u32 seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::uniform_real_distribution<float> positive(0.05f, 2.0f);
    auto v3 = [&] { return V3(any(rng), any(rng), any(rng)); };
    for (u32 i = 0; i < bodyCount; ++i) {
      bodies.push_back(std::make_unique<CRigid>());
      bodies.back()->mLinearVelocity = v3();
      bodies.back()->mAngularVelocity = v3();
    }
    for (const TEntry& e : entries) {
      if (e.joint) {
        joints.push_back(std::make_unique<CNudge>(bodies[e.body1].get(), e.points));
        list.push_back(joints.back().get());
        isContact.push_back(0);
        continue;
      }
      auto c = std::make_unique<CContact>();
      c->mKind = e.body2 >= 0 ? kContactTwoBodies : kContactBodyGeom;
      c->mBody1 = bodies[e.body1].get();
      c->mObject2 = e.body2 >= 0 ? static_cast<void*>(bodies[e.body2].get()) : nullptr;
      c->mStaticFriction = positive(rng) * 0.5f;
      c->mDynamicFriction = c->mStaticFriction * 0.75f;
      c->mInvMass1 = positive(rng);
      c->mInvMass2 = e.body2 >= 0 && !e.kinematic2 ? positive(rng) : 0.0f;
      c->mCount = e.points;
      for (u32 i = 0; i < e.points; ++i) {
        CContact::TPoint& p = c->mPoints[i];
        p.mNormal = V3(0.1f * any(rng), 0.1f * any(rng), 1.0f);
        p.mTangent1 = v3();
        p.mTangent2 = v3();
        p.mArm1 = v3();
        p.mArm2 = e.body2 >= 0 ? v3() : V3();
        p.mVelocity2 = v3();
        p.mNormalMass = positive(rng);
        p.mTangentMass1 = positive(rng);
        p.mTangentMass2 = positive(rng);
        p.mKnTangent1 = any(rng);
        p.mKnTangent2 = any(rng);
        p.mAge = rng() % 2;
        p.mRestitutionBias = any(rng);
        p.mNormalImpulse = positive(rng) * (rng() % 3 ? 1.0f : 0.0f);
        p.mTangentImpulse1 = any(rng);
        p.mTangentImpulse2 = any(rng);
        for (u32 a = 0; a < 3; ++a) {
          p.mTurn1[a] = v3();
          p.mTurn2[a] = e.body2 >= 0 && !e.kinematic2 ? v3() : V3();
        }
      }
      contacts.push_back(std::move(c));
      list.push_back(contacts.back().get());
      isContact.push_back(1);
    }
  }
};

void SolveOneByOne(TWorld& w, u32 iterations, u32 subIter, bool alternate, float sum[2]) {
  const u32 n = u32(w.list.size());
  for (u32 i = 0; i < iterations; ++i) {
    sum[0] = sum[1] = 0.0f;
    const bool backwards = alternate && (i & 1);
    for (u32 k = 0; k < n; ++k) {
      IConstraint* c = w.list[backwards ? n - 1 - k : k];
      const u32 calls = c->GetIterationCount() < subIter ? c->GetIterationCount() : subIter;
      for (u32 j = 0; j < calls; ++j) {
        const TSolveError e = c->SolveVelocity();
        sum[0] += e.mLinear;
        sum[1] += e.mAngular;
      }
    }
  }
}

void SolveBatched(TWorld& w, u32 iterations, u32 subIter, bool alternate, float sum[2], u32& groups) {
  CContactBatch batch;
  ASSERT_TRUE(batch.Build(w.list.data(), w.isContact.data(), u32(w.list.size()), subIter));
  groups = batch.GetGroupCount();
  for (u32 i = 0; i < iterations; ++i) {
    sum[0] = sum[1] = 0.0f;
    batch.Iterate(alternate && (i & 1), sum);
  }
  batch.Finish();
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const V3& a, const V3& b) { return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z); }

void ExpectSame(const TWorld& a, const TWorld& b) {
  for (size_t i = 0; i < a.bodies.size(); ++i) {
    EXPECT_TRUE(SameBits(a.bodies[i]->mLinearVelocity, b.bodies[i]->mLinearVelocity)) << "body " << i;
    EXPECT_TRUE(SameBits(a.bodies[i]->mAngularVelocity, b.bodies[i]->mAngularVelocity)) << "body " << i;
  }
  for (size_t k = 0; k < a.contacts.size(); ++k)
    for (u32 i = 0; i < a.contacts[k]->mCount; ++i) {
      const CContact::TPoint& p = a.contacts[k]->mPoints[i];
      const CContact::TPoint& q = b.contacts[k]->mPoints[i];
      const float pa[6] = {p.mNormalImpulse, p.mTangentImpulse1, p.mTangentImpulse2,
                           p.mNormalVelocity, p.mTangentVelocity1, p.mTangentVelocity2};
      const float qa[6] = {q.mNormalImpulse, q.mTangentImpulse1, q.mTangentImpulse2,
                           q.mNormalVelocity, q.mTangentVelocity1, q.mTangentVelocity2};
      for (u32 f = 0; f < 6; ++f) EXPECT_TRUE(SameBits(pa[f], qa[f])) << "contact " << k << " point " << i << " field " << f;
    }
}

struct TCase {
  const char* name;
  std::vector<TEntry> entries;
  u32 bodies;
  u32 subIter;
  bool alternate;
  u32 groups;  // how many groups the batch makes of it
};

TEST(PhyContactBatch, SolvesEveryListLikeTheContactsOneAfterAnother) {
  // Columns of stacked bodies: on the ground, then each on the one below (the rigid system's
  // lists of a pile), with points 1 to 10.
  std::vector<TEntry> pile;
  for (s32 c = 0; c < 6; ++c) pile.push_back({c * 3, -1, u32(1 + c), false, false});
  for (s32 level = 0; level < 2; ++level)
    for (s32 c = 0; c < 6; ++c) pile.push_back({c * 3 + level + 1, c * 3 + level, u32(10 - c - level), false, false});
  std::vector<TEntry> disjoint;
  for (s32 c = 0; c < 10; ++c) disjoint.push_back({2 * c, c % 3 ? 2 * c + 1 : -1, u32(1 + c % 10), c == 4, false});
  const TCase cases[] = {
      {"disjoint pairs share a group", {{0, 1, 4, false, false}, {2, 3, 4, false, false}, {4, 5, 4, false, false},
                                         {6, 7, 4, false, false}, {8, 9, 3, false, false}},
       10, 3, false, 1},
      {"a ninth disjoint contact opens a group", disjoint, 20, 3, false, 2},
      {"a shared body starts a group",
       {{0, 1, 4, false, false}, {1, 2, 4, false, false}, {3, 2, 2, false, false}, {4, 0, 5, false, false}},
       5, 3, false, 3},
      {"a shared second body too", {{0, 2, 4, false, false}, {1, 2, 4, false, false}}, 3, 3, false, 2},
      {"geometries and kinematic second bodies",
       {{0, -1, 4, false, false}, {1, 2, 4, true, false}, {3, -1, 7, false, false}, {4, 5, 1, false, false},
        {6, -1, 10, false, false}},
       7, 3, false, 1},
      {"a joint in the middle keeps its place",
       {{0, 1, 4, false, false}, {2, 3, 4, false, false}, {1, -1, 2, false, true}, {4, 1, 4, false, false},
        {5, 6, 4, false, false}},
       7, 3, false, 2},
      {"backwards on odd iterations",
       {{0, 1, 4, false, false}, {2, 3, 2, false, false}, {3, -1, 2, false, true}, {3, 4, 4, false, false},
        {5, -1, 6, false, false}, {5, 6, 4, false, false}},
       7, 3, true, 3},
      {"no points, no place", {{0, 1, 0, false, false}, {0, 2, 3, false, false}, {3, 4, 0, false, false}}, 5, 3, false, 1},
      {"more calls than the bound allows", pile, 18, 5, false, 3},
      {"one call each", pile, 18, 1, true, 3},
      {"no calls at all", pile, 18, 0, false, 0},
  };
  // Both ways of taking the lanes: eight-wide vectors where the processor has them, and always
  // two vectors of four.
  const bool wide = CContactBatch::UseWideLanes(true);
  for (const bool tryWide : {wide, false}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(CContactBatch::UseWideLanes(tryWide) ? "wide" : "narrow");
      for (u32 seed = 1; seed <= 3; ++seed) {
        TWorld one(c.entries, c.bodies, seed), batched(c.entries, c.bodies, seed);
        float sumOne[2], sumBatched[2];
        u32 groups = 0;
        SolveOneByOne(one, 6, c.subIter, c.alternate, sumOne);
        SolveBatched(batched, 6, c.subIter, c.alternate, sumBatched, groups);
        EXPECT_EQ(groups, c.groups);
        ExpectSame(one, batched);
        EXPECT_TRUE(SameBits(sumOne[0], sumBatched[0]) && SameBits(sumOne[1], sumBatched[1]));
      }
    }
  }
  (void)CContactBatch::UseWideLanes(true);
}

}  // namespace
}  // namespace qoz::phy

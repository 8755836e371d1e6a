#pragma once
// Entities living in a small level: the fake entity manager builds them, a physics scene answers
// their rays, and recorders write down what the components send on the channels they listen to.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "Data/CGameParams.h"
#include "EntitiesFixture.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "support/FakeEntityMgr.h"
#include "support/MessageRecorder.h"
#include "support/PhysicsLevel.h"

namespace qoz::test {

// Over any entities fixture (the plain one, or one with the animation module up).
template <class Base>
class ComponentTestOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    game::CGameParams::Get()->CreateData();
    mLevel = std::make_unique<FakeLevel>();
    mPhysics = std::make_unique<PhysicsLevel>(&mLevel->mLevel);
    mMgr = std::make_unique<FakeEntityMgr>(mLevel.get());
  }
  void TearDown() override {
    mMgr.reset();
    mPhysics.reset();
    mLevel.reset();
    Base::TearDown();
  }

  void SetParam(u32 stat, float value) { game::CGameParams::Get()->GetData()->mGlobalStats.SetStat(stat, value); }

  game::CEntity* Create(const char* desc, s32 id, const GVec3<float>& at = {0, 0, 0},
                        const GVec3<float>& direction = {0, -1, 0}) {
    game::TMsgCreateEntity msg;
    msg.mRequest = game::NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    msg.mEntityId = id;
    msg.mPlacement.mPosition = at;
    msg.mPlacement.mDirection = direction;
    mLevel->mLevel.SendMessage(msg);
    return mMgr->Find(id);
  }
  game::CChannel* Level() { return &mLevel->mLevel; }

  std::unique_ptr<FakeLevel> mLevel;
  std::unique_ptr<PhysicsLevel> mPhysics;
  std::unique_ptr<FakeEntityMgr> mMgr;
};

using ComponentTest = ComponentTestOn<EntitiesTest>;

}  // namespace qoz::test

#pragma once
// The metrics collector's test fixture: a clock the test drives, the events as they were delivered on
// "Application", the match configuration answered, and an active player on request.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Metrics/CTarvockMetricsData.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Profile/CPlayerProfile.h"
#include "game/Data/DataTestRes.h"
#include "gut/CSettings.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "support/StatesAppTest.h"

namespace qoz::test {

using namespace game;
using NS = qot::HashStringNS;

struct TClock {
  static inline u64 sMs = 0;
  static inline s64 sUnix = 0;
  static u64 Ms() { return sMs; }
  static s64 Unix() { return sUnix; }
};

// One metric as it was delivered.
struct TEvent {
  std::string name;
  bool record = false;
  std::vector<std::string> params;
  std::map<std::string, std::string> dict;  // key -> value as text
  u32 dictSize = 0;
  std::string Param(const std::string& key) const {
    for (size_t i = 0; i + 1 < params.size(); i += 2)
      if (params[i] == key) return params[i + 1];
    return "<none>";
  }
};

struct TRecorder : public CWeakRefTarget {
  std::vector<TEvent> events;
  void On(const TMsgSendMetric* m) {
    TEvent e;
    e.name = m->mName;
    e.record = m->mDict != nullptr;
    if (m->mParams)
      for (const dtl::string& p : *m->mParams) e.params.emplace_back(p.c_str());
    if (m->mDict) {
      const res::CEditResRef root = m->mDict->FindRoot();
      e.dictSize = root.GetSize();
      for (u32 i = 0; i < root.GetSize(); ++i) {
        const res::CEditResRef v = root.Item(i);
        std::string text;
        if (v.GetType() == res::TYPE_STRING) text = v.AsString("");
        else if (v.GetType() == res::TYPE_UINT) text = std::to_string(v.GetUInt());
        else if (v.GetType() == res::TYPE_FLOAT) text = std::to_string(v.GetFloat());
        e.dict.emplace(root.DictKey(i).AsString(""), text);
      }
    }
    events.push_back(e);
  }
  u32 Count(const std::string& name) const {
    u32 n = 0;
    for (const TEvent& e : events) n += e.name == name;
    return n;
  }
  const TEvent* Find(const std::string& name) const {
    for (const TEvent& e : events)
      if (e.name == name) return &e;
    return nullptr;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TEvent& e : events) names.push_back(e.name);
    return names;
  }
};

// Answers the match configuration on "Application".
struct TMatch : public CWeakRefTarget {
  s32 gameMode = -1, matchMode = -1;
  void On(const TMsgQueryMatchConfig* q) {
    if (matchMode < 0) return;
    q->mConfig->mGameMode = gameMode;
    q->mConfig->mMatchMode = matchMode;
  }
};

class MetricsTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    InitStatIds();
    TClock::sMs = 100000;
    TClock::sUnix = 1700000000;
    CTarvockMetrics::SetClocks(&TClock::Ms, &TClock::Unix);
    mApplication = std::make_unique<CChannel>("Application");
    mApplication->RegisterCallback<TMsgSendMetric>(&rec, &TRecorder::On);
    mApplication->RegisterCallback<TMsgQueryMatchConfig>(&match, &TMatch::On);
    metrics = CTarvockMetrics::Get();
  }
  void TearDown() override {
    CSingletonRepository::GetInstance().DestroyAll();
    mProfiles.reset();
    mApplication.reset();
    CTarvockMetrics::SetClocks(nullptr, nullptr);
    StatesAppTest::TearDown();
  }
  // An active player with the given experience and cash, answered by the profiles module.
  CPlayerProfile* Player(float xp) {
    mProfiles = std::make_unique<CProfilesGameModule>();
    mProfiles->Init();
    mDoc = std::make_unique<datatest::TextRes>("{ .name \"Ada\" .Alias \"Ada\" .body_type female .stats { } }");
    mProfiles->GetUserProfile()->AddPlayerProfile(mDoc->root());
    mProfiles->SetActivePlayerProfile(0);
    CPlayerProfile* player = mProfiles->GetActivePlayerProfile();
    player->AddStat(STAT_EXPERIENCE_POINTS, xp, nullptr);
    return player;
  }
  void Enter(const NS& state) { states->GetRootGraph()->NotifyListeners(GameStates::kStateEntered, state); }
  CSettings& Settings() { return *metrics->GetSettings(); }
  s32 Setting(const char* key) { return Settings().GetInt(NS(key)); }
  // Runs a registered script function with an argument table of ids (and "Amount" as a number).
  void Call(const char* trigger, std::initializer_list<std::pair<const char*, const char*>> args = {}) {
    CPropTable table;
    for (const auto& a : args) {
      if (std::string(a.first) == "Amount") table.Add<u32>(NS(a.first), u32(std::stoul(a.second)));
      else table.Add<NS>(NS(a.first), NS(a.second));
    }
    ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(NS(trigger), table), 1) << trigger;
  }

  TRecorder rec;
  TMatch match;
  CTarvockMetrics* metrics = nullptr;
  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CProfilesGameModule> mProfiles;
  std::unique_ptr<datatest::TextRes> mDoc;
};

}  // namespace qoz::test

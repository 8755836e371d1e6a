#pragma once
// Starts and stops the game's music tracks as the game states enter states and raise actions. The
// tracks and their rules are the "music" dictionary of the sound document; the sound game module
// plays them (TMsgPlaySound / TMsgRemoveSound on "SoundManager"), and this module keeps each
// track's played sound to set its volume and looping and to stop it.
#include "gut/CStateGraph.h"
#include "gut/IGameModule.h"
#include "qot/dtl/map.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "snd/snd.h"

namespace qoz::game {

class CChannel;

class CMusicGameModule final : public IGameModule {
 public:
  static constexpr const char* kName = "MusicModule";
  enum EMusicAction : s32 { kPlay = 0, kStop = 1 };
  using TActions = dtl::map<qot::HashStringNS, EMusicAction>;

  struct TTrack {
    resFileId mFile;
    qot::HashStringNS mTag;
    float mVolume = 1.0f;
    bool mLoop = true;
    TActions mOnEnter;
    TActions mOnLeave;
    TActions mOnRaisedAction;
    sndSound mSound;

    bool Load(const qot::HashStringNS& name, float volumeFactor, const resLock& lock);
    bool LoadTriggers(const resLock& lock, EMusicAction action);
    static bool LoadActions(const resLock& lock, EMusicAction action, TActions& map);
    void ExecuteActions(const qot::HashStringNS& name, const TActions& map);
    void Stop();
  };

  struct TData {
    dtl::map<qot::HashStringNS, TTrack> mTracks;
    qot::HashStringNS mCurrentState;
  };

  CMusicGameModule();
  ~CMusicGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CMusicGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // The game states' events: a state entered (1) and an action raised (3) run the rules.
  void OnStatesEvent(GameStates::EEventType event, const qot::HashStringNS& name);
  // The rules of the "music" dictionary (the constructor reads the sound document's).
  void LoadMusic(const resLock& music);
  TData* GetData() const { return mData; }

 private:
  TData* mData = nullptr;
};

}  // namespace qoz::game

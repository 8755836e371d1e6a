#include "Modules/Sound/CMusicGameModule.h"

#include <cmath>

#include "Modules/Sound/SoundMessages.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
constexpr u32 kSoundDocumentEntry = 12;

// Looked up at every send: the sound module's End destroys the channel, and a later start makes a
// new one, so a pointer kept from construction would outlive what it points at.
CChannel* SoundManager() { return CChannelRegistry::Get()->FindChannel("SoundManager"); }

}  // namespace

bool CMusicGameModule::TTrack::LoadActions(const resLock& lock, EMusicAction action, TActions& map) {
  if (lock.IsEmpty() || lock.GetSize() == 0) return false;
  for (u32 i = 0; i < lock.GetSize(); ++i) map[lock.Item(i).AsId(NS())] = action;
  return true;
}

bool CMusicGameModule::TTrack::LoadTriggers(const resLock& lock, EMusicAction action) {
  const bool onEnter = LoadActions(lock.DictFind("on_enter"), action, mOnEnter);
  const bool onLeave = LoadActions(lock.DictFind("on_leave"), action, mOnLeave);
  const bool onRaised = LoadActions(lock.DictFind("on_raised_action"), action, mOnRaisedAction);
  return onEnter || onLeave || onRaised;
}

bool CMusicGameModule::TTrack::Load(const NS& name, float volumeFactor, const resLock& lock) {
  (void)name;
  if (lock.IsEmpty()) return false;
  mFile = lock.DictFind("file").AsFileId(resFileId());
  if (mFile.IsEmpty()) return false;
  mTag = lock.DictFind("tag").AsId(NS());
  mLoop = lock.DictFind("loop").AsBool(mLoop);
  // A volume that is not a finite number keeps the track's current one.
  const float volume = volumeFactor * lock.DictFind("volume").AsFloat(mVolume);
  if (std::isfinite(volume)) mVolume = volume;
  const resLock play = lock.DictFind("play");
  const resLock stop = lock.DictFind("stop");
  if (play.IsValid() && LoadTriggers(play, kPlay) && stop.IsValid()) return LoadTriggers(stop, kStop);
  return false;
}

void CMusicGameModule::TTrack::Stop() {
  if (!mSound.IsValid()) return;
  mSound.Stop();
  mSound = sndSound();
}

void CMusicGameModule::TTrack::ExecuteActions(const NS& name, const TActions& map) {
  auto found = map.find(name);
  if (found == map.end()) return;
  CChannel* channel = SoundManager();
  if (!channel) return;
  if (found->second == kStop) {
    if (!mSound.IsValid()) return;
    Stop();
    channel->SendMessage(TMsgRemoveSound{mFile});
    return;
  }
  if (mFile.IsEmpty() || mSound.IsValid()) return;
  channel->SendMessage(TMsgPlaySound{mFile, mTag, 0.0f, &mSound});
  if (!mSound.IsValid()) return;
  mSound.SetVolume(mVolume);
  mSound.SetLoop(mLoop, 0);
}

CMusicGameModule::CMusicGameModule() {
  mData = cfg::CreateObject<TData>(0);
  resFileId file;
  if (!mData || !CTarvockFileRegistry::Get()->GetFile(kSoundDocumentEntry, &file)) return;
  resLock document;
  if (OpenResLock(document, file)) LoadMusic(document.DictFind("music"));
}

CMusicGameModule::~CMusicGameModule() { cfg::DestroyObject(0, mData); }

void CMusicGameModule::LoadMusic(const resLock& music) {
  if (music.GetType() != res::TYPE_DICT) return;
  const float factor = music.DictFind("volume").AsFloat(1.0f);
  const resLock tracks = music.DictFind("tracks");
  for (u32 i = 0; tracks.IsValid() && i < tracks.GetSize(); ++i) {
    const NS name = tracks.DictKey(i).AsId(NS());
    // A track that fails part-way keeps the rules it read.
    mData->mTracks[name].Load(name, factor, tracks.DictVal(i));
  }
}

int CMusicGameModule::Init() {
  if (CGameStates* states = GetGameStatesService())
    states->AddEventListener(dtl::make_delegate(this, &CMusicGameModule::OnStatesEvent));
  return 1;
}

void CMusicGameModule::End() {
  if (mData) {
    for (auto& track : mData->mTracks) {
      track.second.Stop();
      if (CChannel* channel = SoundManager()) channel->SendMessage(TMsgRemoveSound{track.second.mFile});
    }
  }
  if (CGameStates* states = GetGameStatesService())
    states->RemoveEventListener(dtl::make_delegate(this, &CMusicGameModule::OnStatesEvent));
}

void CMusicGameModule::OnStatesEvent(GameStates::EEventType event, const NS& name) {
  if (!mData) return;
  if (event == GameStates::kStateEntered) {
    if (name == mData->mCurrentState) return;
    for (auto& track : mData->mTracks) {
      track.second.ExecuteActions(mData->mCurrentState, track.second.mOnLeave);
      track.second.ExecuteActions(name, track.second.mOnEnter);
    }
    mData->mCurrentState = name;
  } else if (event == GameStates::kActionRaised) {
    for (auto& track : mData->mTracks) track.second.ExecuteActions(name, track.second.mOnRaisedAction);
  }
}

}  // namespace qoz::game

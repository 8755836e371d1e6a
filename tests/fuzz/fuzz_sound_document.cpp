// The sound document (players, default player, music tracks and their rules) and the saved volumes
// may come with downloaded packages and the profile save: whatever they hold, reading them must stay
// in bounds and leave no volume that is not a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "FuzzResDocument.h"
#include "Modules/Sound/CMusicGameModule.h"
#include "Modules/Sound/CSoundGameModule.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  const resLock document(&resource);

  // Without a sound device no player gets voices: the document is read and every player refused.
  CSoundGameModule sound;
  sound.GetData()->LoadDocument(document.DictFind("sound_manager"));
  sound.GetData()->Load(document.DictFind("volumes"));
  if (!std::isfinite(sound.GetMasterVolume()) || !std::isfinite(sound.GetFxVolume()) ||
      !std::isfinite(sound.GetMusicVolume()))
    std::abort();
  sound.GetData()->ChoosePlayer(qot::HashStringNS("music"));
  sound.GetData()->ChoosePlayer(qot::HashStringNS("shot"));

  CMusicGameModule music;
  music.LoadMusic(document.DictFind("music"));
  for (auto& track : music.GetData()->mTracks)
    if (!std::isfinite(track.second.mVolume)) std::abort();
  music.OnStatesEvent(GameStates::kStateEntered, qot::HashStringNS("Arena"));
  music.OnStatesEvent(GameStates::kActionRaised, qot::HashStringNS("TARVOCK_ReadyToPlay"));
  return 0;
}

#pragma once
// What the game sends the sound game module on its channel "SoundManager", and the device-volume
// factor the application sends on "Application".
#include "qot/strings/HashString.h"
#include "res/resFileId.h"
#include "snd/snd.h"

namespace qoz::game {

// Plays the file on the player that serves the tag; the played sound goes to mPlayed when given.
struct TMsgPlaySound {
  resFileId mFile;
  qot::HashStringNS mTag;
  float mRange = 0.0f;
  sndSound* mPlayed = nullptr;
};

// Drops the file from the module's cache (and the bank's).
struct TMsgRemoveSound {
  resFileId mFile;
};

// Scales the device's master volume without changing the stored volumes.
struct TMsgSetSoundDeviceVolume {
  float mFactor = 1.0f;
};

}  // namespace qoz::game

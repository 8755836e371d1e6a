#include "Modules/Sound/CSoundGameModule.h"

#include <cmath>

#include "App/AppInternal.h"
#include "App/AppMessages.h"
#include "Modules/Sound/SoundMessages.h"
#include "Data/CGameParams.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/CLevel.h"
#include "Level/LevelMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const char* const kMasterVolume = "master_volume";
const char* const kFxVolume = "fx_volume";
const char* const kMusicVolume = "music_volume";
const char* const kMuteSound = "mute_sound";
const char* const kPreviousMusicVolume = "previous_music_volume";

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

// This platform has no music player of its own playing beside the game.
bool IsPlatformMusicPlaying() { return false; }

// A saved volume that is not a number keeps the current one.
float ReadVolume(const resLock& cell, float current) {
  const float value = cell.AsFloat(current);
  return std::isfinite(value) ? value : current;
}

bool IsStreamed(const resFileId& file) { return file.GetExtensionId() == NS("ogg"); }

bool SameFile(const resFileId& a, const resFileId& b) { return a == b; }

void OnPlaySoundTrigger(const CPropTable& arguments);

}  // namespace

// ---- players ----

bool CSoundGameModule::TPlayer::Load(const NS& name, const resLock& lock, sndDevice& device) {
  if (lock.IsEmpty()) return false;
  mName = name;
  mChannelCount = lock.DictFind("channel_count").AsUInt(1);
  mChannel = device.CreateChannel(mChannelCount, kQueueTime);
  if (!mChannel.IsValid()) return false;
  if (lock.DictFind("2D").AsBool(false)) mChannel.SetNonPositional();
  const NS policy = lock.DictFind("policy").AsId(NS());
  if (policy == NS("discard_new")) mPolicy = kDiscardNew;
  else if (policy == NS("discard_old")) mPolicy = kDiscardOld;
  else return false;
  const resLock tags = lock.DictFind("tags");
  if (tags.IsValid()) {
    mTags.reserve(tags.GetSize());
    for (u32 i = 0; i < tags.GetSize(); ++i) mTags.push_back(tags.Item(i).AsId(NS()));
  }
  return true;
}

bool CSoundGameModule::TPlayer::HasTag(const NS& tag) const {
  for (const NS& own : mTags)
    if (own == tag) return true;
  return false;
}

// ---- data ----

CSoundGameModule::Data::Data() {
  mMusicPlayer = cfg::CreateObject<TPlayer>(0);
  mGuiSounds = cfg::CreateObject<gui::CGuiSoundManager>(0);
  if (CChannel* application = ApplicationChannel())
    application->RegisterCallback<TMsgSetSoundDeviceVolume>(this, &Data::OnSetDeviceVolume);
}

CSoundGameModule::Data::~Data() {
  cfg::DestroyObject(0, mGuiSounds);
  mGuiSounds = nullptr;
  if (CChannel* application = ApplicationChannel()) application->RemoveAllCallbacks(this);
  for (auto& player : mPlayers) cfg::DestroyObject(0, player.second);
  mPlayers.clear();
  cfg::DestroyObject(0, mMusicPlayer);
  mMusicPlayer = nullptr;
  cfg::DestroyObject(0, mChannel);
  mChannel = nullptr;
}

NS CSoundGameModule::Data::GetName() { return NS("SoundVolumeProvider"); }

float CSoundGameModule::Data::ReadNumber(const NS& key) const {
  if (key == NS(kMasterVolume)) return mMuted ? 0.0f : mMasterVolume;
  if (key == NS(kFxVolume)) return mFxVolume;
  if (key == NS(kMusicVolume)) return mMusicVolume;
  if (key == NS(kMuteSound)) return mMuted ? 0.0f : 1.0f;
  return 0.0f;
}

void CSoundGameModule::Data::ApplyMasterVolume() {
  mDevice.SetVolume(mMuted ? 0.0f : mMasterVolume);
  Touch();
}

void CSoundGameModule::Data::ApplyFxVolume() {
  for (auto& player : mPlayers) player.second->mChannel.SetVolume(mFxVolume);
  Touch();
}

void CSoundGameModule::Data::WriteNumber(const NS& key, float value) {
  if (key == NS(kMasterVolume)) {
    mMasterVolume = value;
    ApplyMasterVolume();
    // Turning the master volume up is the player asking to hear the game again.
    if (value > 0.0f && mMuted) {
      mMuted = false;
      ApplyMasterVolume();
    }
  } else if (key == NS(kFxVolume)) {
    mFxVolume = value;
    ApplyFxVolume();
  } else if (key == NS(kMusicVolume)) {
    SetMusicVolume(value);
  } else if (key == NS(kMuteSound)) {
    const bool muted = value == 0.0f;
    if (muted == mMuted) return;
    mMuted = muted;
    ApplyMasterVolume();
  }
}

float CSoundGameModule::Data::GetFloat(const gui::CGameDataQuery& query) { return ReadNumber(query.mKey); }

void CSoundGameModule::Data::SetFloat(const gui::CGameDataQuery& query, float value) { WriteNumber(query.mKey, value); }

void CSoundGameModule::Data::SetMusicVolume(float volume) {
  if (CSettings* settings = Settings()) {
    if (IsPlatformMusicPlaying()) {
      volume = settings->GetFloat(NS(kPreviousMusicVolume));
      settings->SetFloat(NS(kMusicVolume), volume);
    } else {
      settings->SetFloat(NS(kPreviousMusicVolume), volume);
    }
  }
  mMusicVolume = volume;
  if (mMusicPlayer) mMusicPlayer->mChannel.SetVolume(volume);
  Touch();
}

bool CSoundGameModule::Data::Load(const resLock& dictionary) {
  if (dictionary.IsEmpty()) return false;
  mMasterVolume = ReadVolume(dictionary.DictFind(kMasterVolume), mMasterVolume);
  ApplyMasterVolume();
  mFxVolume = ReadVolume(dictionary.DictFind(kFxVolume), mFxVolume);
  ApplyFxVolume();
  SetMusicVolume(ReadVolume(dictionary.DictFind(kMusicVolume), mMusicVolume));
  const bool muted = dictionary.DictFind(kMuteSound).AsBool(mMuted);
  if (muted != mMuted) {
    mMuted = muted;
    ApplyMasterVolume();
  }
  return true;
}

void CSoundGameModule::Data::Save(res::CEditResRef& dictionary) {
  dictionary.AddPair(NS(kMasterVolume), mMasterVolume);
  dictionary.AddPair(NS(kFxVolume), mFxVolume);
  dictionary.AddPair(NS(kMusicVolume), mMusicVolume);
  dictionary.AddPair(NS(kMuteSound), NS(mMuted ? "true" : "false"));
}

bool CSoundGameModule::Data::LoadDocument(const resLock& lock) {
  if (lock.IsEmpty()) return false;
  u32 neededVoices = 1;  // the music player's
  const resLock players = lock.DictFind("players");
  for (u32 i = 0; players.IsValid() && i < players.GetSize(); ++i) {
    TPlayer* player = cfg::CreateObject<TPlayer>(0);
    if (!player) continue;
    const NS name = players.DictKey(i).AsId(NS());
    if (!player->Load(name, players.DictVal(i), mDevice)) {
      cfg::DestroyObject(0, player);
      continue;
    }
    auto found = mPlayers.find(name);
    if (found != mPlayers.end()) {
      if (mDefaultPlayer == found->second) mDefaultPlayer = nullptr;
      cfg::DestroyObject(0, found->second);
      found->second = player;
    } else {
      mPlayers.insert(name, player);
    }
    neededVoices += player->mChannelCount;
  }
  const NS chosen = lock.DictFind("default_player").AsId(NS());
  if (chosen == NS("music")) {
    mDefaultPlayer = mMusicPlayer;
  } else {
    auto found = mPlayers.find(chosen);
    if (!chosen.IsEmpty() && found != mPlayers.end()) mDefaultPlayer = found->second;
  }
  if (!mDefaultPlayer) return false;
  return mDevice.GetMaxVoices() >= neededVoices;
}

CSoundGameModule::TPlayer* CSoundGameModule::Data::ChoosePlayer(const NS& tag) {
  // The music player is the music's, whatever a document player lists.
  if (tag == NS("music")) return mMusicPlayer;
  for (auto& player : mPlayers)
    if (player.second->HasTag(tag)) return player.second;
  return mDefaultPlayer;
}

sndSoundData CSoundGameModule::Data::GetSndSound(const resFileId& file) {
  if (file.IsEmpty()) return sndSoundData();
  TSound* entry = nullptr;
  for (TSound& sound : mSounds) {
    if (SameFile(sound.mFile, file)) {
      entry = &sound;
      break;
    }
  }
  if (!entry) {
    mSounds.push_back(TSound{file, sndSoundData(), 0});
    entry = &mSounds.back();
  }
  if (!entry->mSound.mPtr) {
    entry->mSound = mBank.GetSound(file);
    // A file that did not load holds nothing: counting it (again at every retry) would push the
    // total past the budget for good and evict every sound that did load.
    if (entry->mSound.mPtr && !IsStreamed(file)) mLoadedSeconds += entry->mSound.GetDuration();
  }
  entry->mLastUse = mUpdateCount;
  return entry->mSound;
}

void CSoundGameModule::Data::ProcessCachedSounds() {
  ++mUpdateCount;
  while (mLoadedSeconds > double(mCacheBudgetSeconds)) {
    TSound* oldest = nullptr;
    for (TSound& sound : mSounds) {
      if (!sound.mSound.mPtr || IsStreamed(sound.mFile)) continue;
      if (!oldest || sound.mLastUse < oldest->mLastUse) oldest = &sound;
    }
    if (!oldest) return;
    mLoadedSeconds -= oldest->mSound.GetDuration();
    if (mLoadedSeconds < 0.0) mLoadedSeconds = 0.0;
    mBank.Release(oldest->mSound);
    oldest->mSound = sndSoundData();
  }
}

void CSoundGameModule::Data::OnPlaySound(const TMsgPlaySound* msg) {
  const sndSoundData sound = GetSndSound(msg->mFile);
  if (!sound.IsValid()) return;
  TPlayer* player = ChoosePlayer(msg->mTag);
  if (!player) return;
  const sndSound played = player->mChannel.Play(sound, player->mPolicy == kDiscardOld, msg->mRange);
  if (played.IsValid() && msg->mPlayed) *msg->mPlayed = played;
}

void CSoundGameModule::Data::OnRemoveSound(const TMsgRemoveSound* msg) {
  for (u32 i = 0; i < mSounds.size(); ++i) {
    TSound& entry = mSounds[i];
    if (!SameFile(entry.mFile, msg->mFile)) continue;
    if (entry.mSound.mPtr) {
      mLoadedSeconds -= entry.mSound.GetDuration();
      if (mLoadedSeconds < 0.0) mLoadedSeconds = 0.0;
      mBank.Release(entry.mSound);
      entry.mSound = sndSoundData();
    }
    mSounds.erase(mSounds.begin() + i);
    return;
  }
}

void CSoundGameModule::Data::OnSetDeviceVolume(const TMsgSetSoundDeviceVolume* msg) {
  mDevice.SetVolume((mMuted ? 0.0f : 1.0f) * mMasterVolume * msg->mFactor);
}

void CSoundGameModule::Data::OnPauseGame(const TMsgPauseGame* msg) {
  // In a multiplayer match the world goes on, and so do its sounds.
  if (msg->mGameMode != GAME_MODE_SINGLEPLAYER) return;
  for (auto& player : mPlayers) {
    if (!player.second->HasTag(NS("pausable"))) continue;
    if (msg->mPaused) player.second->mChannel.Pause();
    else player.second->mChannel.Resume();
  }
}

void CSoundGameModule::Data::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus != kLevelCreated || !msg->mLevel) return;
  if (CChannel* level = msg->mLevel->GetLevelChannel())
    level->RegisterCallback<TMsgPlayerCreated>(this, &Data::OnPlayerCreated);
}

void CSoundGameModule::Data::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal || !msg->mEntity) return;
  msg->mEntity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &Data::OnEntityMoved);
}

void CSoundGameModule::Data::OnEntityMoved(const TMsgEntityMoved* msg) {
  if (!mDevice.IsValid()) return;
  mDevice.SetListenerDirection(msg->mPlacement.mDirection);
  mDevice.SetListenerPosition(msg->mPlacement.mPosition);
}

// ---- module ----

namespace {

CSoundGameModule::Data* gPlaying = nullptr;  // the started module's data, for "PlaySound"

void OnPlaySoundTrigger(const CPropTable& arguments) {
  const resFileId* given = arguments.FindValue<resFileId>(NS("sound"));
  if (!given || given->IsEmpty() || !gPlaying) return;
  TMsgPlaySound play;
  play.mFile = *given;
  play.mTag = NS("gui_effects");
  gPlaying->OnPlaySound(&play);
}

}  // namespace

CSoundGameModule::CSoundGameModule() { mData = cfg::CreateObject<Data>(0); }

CSoundGameModule::~CSoundGameModule() {
  if (gPlaying == mData) gPlaying = nullptr;
  cfg::DestroyObject(0, mData);
}

int CSoundGameModule::Init() {
  if (!mData) return 0;
  Data& d = *mData;
  // 1-2.
  if (CGameStates* states = GetGameStatesService())
    states->RegisterTrigger(NS("PlaySound"), gut::TTriggerCallback(&OnPlaySoundTrigger));
  gPlaying = mData;
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->RegisterProvider(mData);
  // 3-4.
  if (!d.mChannel) {
    d.mChannel = cfg::CreateObject<CChannel>(0, {}, "SoundManager");
    if (!d.mChannel) return 0;
  }
  d.mChannel->RegisterCallback<TMsgPlaySound>(mData, &Data::OnPlaySound);
  d.mChannel->RegisterCallback<TMsgRemoveSound>(mData, &Data::OnRemoveSound);
  if (CChannel* application = ApplicationChannel()) {
    application->RegisterCallback<TMsgLevelStatusChanged>(mData, &Data::OnLevelStatusChanged);
    application->RegisterCallback<TMsgPauseGame>(mData, &Data::OnPauseGame);
  }
  // 5.
  CGameParams* params = CGameParams::Get();
  const float budget = params->GetParamByName("max_loaded_sounds_duration");
  if (budget > 0.0f && budget < 4294967296.0f) d.mCacheBudgetSeconds = u32(budget);
  // 6.
  d.mSoundSystem = snd::GetSystem();
  d.mDevice = snd::GetDevice();
  d.mBank = sndBank(snd::GetSoundCache());
  if (!d.mSoundSystem.IsValid() || !d.mDevice.IsValid() || !d.mBank.IsValid()) return 0;
  // 7.
  d.mMusicPlayer->mName = NS("music");
  d.mMusicPlayer->mChannel = d.mDevice.CreateChannel(1, kQueueTime);
  d.mMusicPlayer->mPolicy = kDiscardOld;
  d.mMusicPlayer->mChannelCount = 1;
  if (!d.mMusicPlayer->mChannel.IsValid()) return 0;
  d.mMusicPlayer->mChannel.SetNonPositional();
  // 8.
  resFileId file;
  if (CTarvockFileRegistry::Get()->GetFile(kSoundDocumentEntry, &file)) {
    resLock document;
    OpenResLock(document, file);
    if (!d.LoadDocument(document.DictFind("sound_manager"))) return 0;
  }
  // 9.
  if (CSettings* settings = Settings()) settings->SetFloatIfMissing(NS(kPreviousMusicVolume), 1.0f);
  // 10.
  const float nearest = params->GetParamByName("min_sound_attenuation_distance");
  const float farthest = params->GetParamByName("max_sound_attenuation_distance");
  if (0.0f < nearest && nearest < farthest)
    for (auto& player : d.mPlayers) player.second->mChannel.SetRange(nearest, farthest);
  // 12-15.
  d.ApplyMasterVolume();
  d.ApplyFxVolume();
  d.SetMusicVolume(d.mMusicVolume);
  d.mDevice.SetMuteThreshold(params->GetParamByName("sound_cull_volume"));
  // 11. The GUI controls' sounds, once every player is there to play them.
  if (d.mGuiSounds) d.mGuiSounds->Start();
  return 1;
}

void CSoundGameModule::End() {
  if (mData) {
    Data& d = *mData;
    if (d.mGuiSounds) d.mGuiSounds->Stop();
    d.mMusicPlayer->mChannel = sndChannel();
    for (auto& player : d.mPlayers) cfg::DestroyObject(0, player.second);
    d.mPlayers.clear();
    d.mDefaultPlayer = nullptr;
    d.mDevice.ReleaseVoices();
    d.mBank = sndBank();
    d.mDevice = sndDevice();
    d.mSoundSystem = sndSystem();
    cfg::DestroyObject(0, d.mChannel);
    d.mChannel = nullptr;
    if (CChannel* application = ApplicationChannel()) {
      application->RemoveAllCallbacks(mData);
      // The device-volume handler belongs to the data's whole life.
      application->RegisterCallback<TMsgSetSoundDeviceVolume>(mData, &Data::OnSetDeviceVolume);
    }
  }
  if (gui::CGameDataManager* manager = GetGameDataManager()) manager->UnregisterProvider(mData);
}

void CSoundGameModule::Update(u32 ms) {
  (void)ms;
  if (mData) mData->ProcessCachedSounds();
}

}  // namespace qoz::game

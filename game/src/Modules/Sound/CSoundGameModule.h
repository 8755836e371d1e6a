#pragma once
// The game's sound effects and music go through this module: players (groups of the device's voices
// with a discard policy and the tags they serve) read from the sound document, a cache of loaded
// sounds kept within a budget of seconds of decoded sound, the master, effects and music volumes
// with the mute switch (the GUI's "SoundVolumeProvider", saved with the settings), and the listener,
// which follows the local player in a match. Others play and drop sounds on its channel
// "SoundManager"; the states play one with the script function "PlaySound". The GUI controls' sounds
// go through its GUI sound manager (Modules/Sound/CGuiSoundManager.h).
#include "Modules/Sound/CGuiSoundManager.h"
#include "Game/WeakPtr.h"
#include "gut/GuiServices.h"
#include "gut/IGameModule.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/resFileId.h"
#include "res/resLock.h"
#include "snd/snd.h"

namespace qoz::game {

class CChannel;
struct TMsgPlaySound;
struct TMsgRemoveSound;
struct TMsgSetSoundDeviceVolume;
struct TMsgLevelStatusChanged;
struct TMsgPauseGame;
struct TMsgPlayerCreated;
struct TMsgEntityMoved;

class CSoundGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "sound_module";
  static constexpr u32 kSoundDocumentEntry = 12;
  static constexpr u32 kDefaultCacheBudgetSeconds = 30;
  static constexpr float kQueueTime = 0.5f;
  enum EPolicy : s32 { kDiscardNew = 0, kDiscardOld = 1 };

  struct TPlayer {
    qot::HashStringNS mName;
    s32 mPolicy = kDiscardNew;
    sndChannel mChannel;
    dtl::vector<qot::HashStringNS> mTags;
    u32 mChannelCount = 0;

    bool Load(const qot::HashStringNS& name, const resLock& lock, sndDevice& device);
    bool HasTag(const qot::HashStringNS& tag) const;
  };

  struct TSound {
    resFileId mFile;
    sndSoundData mSound;
    u32 mLastUse = 0;
  };

  class Data final : public gui::IGameDataProvider, public CWeakRefTarget {
   public:
    Data();
    ~Data() override;

    qot::HashStringNS GetName() override;
    bool IsPersistent() override { return true; }
    float GetFloat(const gui::CGameDataQuery& query) override;
    void SetFloat(const gui::CGameDataQuery& query, float value) override;
    bool Load(const resLock& dictionary) override;
    void Save(res::CEditResRef& dictionary) override;

    float ReadNumber(const qot::HashStringNS& key) const;
    void WriteNumber(const qot::HashStringNS& key, float value);
    bool LoadDocument(const resLock& lock);
    sndSoundData GetSndSound(const resFileId& file);
    void ProcessCachedSounds();
    void SetMusicVolume(float volume);
    // The player a sound of this tag plays on (null when none serves it).
    TPlayer* ChoosePlayer(const qot::HashStringNS& tag);
    void ApplyMasterVolume();
    void ApplyFxVolume();
    void Stamp() { Touch(); }

    void OnPlaySound(const TMsgPlaySound* msg);
    void OnRemoveSound(const TMsgRemoveSound* msg);
    void OnSetDeviceVolume(const TMsgSetSoundDeviceVolume* msg);
    void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
    void OnPauseGame(const TMsgPauseGame* msg);
    void OnPlayerCreated(const TMsgPlayerCreated* msg);
    void OnEntityMoved(const TMsgEntityMoved* msg);

    CChannel* mChannel = nullptr;
    dtl::vector<TSound> mSounds;
    double mLoadedSeconds = 0.0;
    u32 mUpdateCount = 0;
    sndSystem mSoundSystem;
    sndDevice mDevice;
    sndBank mBank;
    bool mMuted = false;
    float mMusicVolume = 1.0f;
    float mFxVolume = 1.0f;
    float mMasterVolume = 1.0f;
    TPlayer* mMusicPlayer = nullptr;
    TPlayer* mDefaultPlayer = nullptr;
    dtl::map<qot::HashStringNS, TPlayer*> mPlayers;
    u32 mCacheBudgetSeconds = kDefaultCacheBudgetSeconds;
    gui::CGuiSoundManager* mGuiSounds = nullptr;  // owned
  };

  CSoundGameModule();
  ~CSoundGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CSoundGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  bool IsMuted() const { return mData->mMuted; }
  float GetMusicVolume() const { return mData->mMusicVolume; }
  float GetFxVolume() const { return mData->mFxVolume; }
  float GetMasterVolume() const { return mData->mMasterVolume; }
  Data* GetData() const { return mData; }

 private:
  Data* mData = nullptr;
};

}  // namespace qoz::game

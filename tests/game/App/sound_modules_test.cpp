// The sound game module (players chosen by tag, the cache within its budget, the volumes and the
// pause) and the music game module (tracks following the game states), on the sound module's silent
// output with WAVE files written into the scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Sound/CMusicGameModule.h"
#include "Modules/Sound/CSoundGameModule.h"
#include "Modules/Sound/SoundMessages.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/WeakPtr.h"
#include "Level/CEffectSystem.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CPackagerFileSystem.h"
#include "sal/audio_out.h"
#include "snd/snd.h"
#include "support/GutRuntime.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;

// A silent mono 16-bit WAVE file at 1,000 frames a second (small files of long durations).
std::string Wave(float seconds) {
  const uint32_t frames = uint32_t(seconds * 1000.0f);
  std::string s = "RIFF";
  auto put = [&s](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put(36 + frames * 2, 4);
  s += "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(1000, 4), put(2000, 4), put(2, 2), put(16, 2);
  s += "data";
  put(frames * 2, 4);
  s.append(frames * 2, '\x01');
  return s;
}

// Everything sent on "SoundManager", after the sound module has handled it.
class SoundTrace : public CWeakRefTarget {
 public:
  void Attach(CChannel* channel) {
    channel->RegisterCallback<TMsgPlaySound>(this, &SoundTrace::OnPlay);
    channel->RegisterCallback<TMsgRemoveSound>(this, &SoundTrace::OnRemove);
  }
  void OnPlay(const TMsgPlaySound* msg) { lines.push_back(std::string("play ") + msg->mFile.GetNameId().c_str()); }
  void OnRemove(const TMsgRemoveSound* msg) { lines.push_back(std::string("remove ") + msg->mFile.GetNameId().c_str()); }
  std::vector<std::string> lines;
};

const char* const kDocument = R"({
  .sound_manager {
    .players {
      .alpha { .channel_count 1 .policy discard_new .tags [ shot shared music pausable ] }
      .beta { .channel_count 2 .policy discard_old .tags [ shared step ] }
      .broken { .channel_count 1 .tags [ shot ] }
      .odd { .channel_count 1 .policy discard_middle }
    }
    .default_player beta
  }
  .music {
    .volume 0.8
    .tracks {
      .aa { .file @"snd/aa.wav" .tag music .volume 0.5
            .play { .on_enter [ B ] .on_raised_action [ go ] } .stop { .on_leave [ A ] } }
      .bb { .file @"snd/bb.wav" .tag music .loop 0
            .play { .on_enter [ A ] } .stop { .on_leave [ A ] .on_enter [ A ] } }
      .cc { .tag music .play { .on_enter [ A ] } .stop { .on_leave [ A ] } }
    }
  }
})";

class SoundModules : public test::RuntimeTest {
 protected:
  void SetUp() override {
    test::RuntimeTest::SetUp();
    sal::SetSilentAudioOut(true);
    ASSERT_EQ(snd::GetModule()->Init(), 0);
    std::filesystem::create_directories(mTmp / "data/qzb");
    std::filesystem::create_directories(mTmp / "snd");
    for (const char* name : {"aa", "bb", "one"}) WriteFile(std::string("snd/") + name + ".wav", Wave(1.0f));
    WriteFile("snd/twenty.wav", Wave(20.0f));
    WriteFile("snd/fifteen.wav", Wave(15.0f));
    application = new CChannel("Application");
  }
  void TearDown() override {
    delete music;
    delete sound;
    delete application;
    snd::GetDevice().ReleaseVoices();
    snd::GetModule()->Shutdown();
    sal::SetSilentAudioOut(false);
    test::RuntimeTest::TearDown();
  }
  void Start(const std::string& document = kDocument, int expected = 1) {
    WriteFile("data/qzb/sound_config.bin", document);
    sound = new CSoundGameModule();
    ASSERT_EQ(sound->Init(), expected);
  }
  CChannel* Manager() { return CChannelRegistry::Get()->FindChannel("SoundManager"); }
  sndSound Play(const char* file, const char* tag) {
    sndSound played;
    Manager()->SendMessage(TMsgPlaySound{resFileId(file), NS(tag), 0.0f, &played});
    return played;
  }
  CSoundGameModule::TPlayer* Player(const char* name) {
    auto found = sound->GetData()->mPlayers.find(NS(name));
    return found == sound->GetData()->mPlayers.end() ? nullptr : found->second;
  }

  CChannel* application = nullptr;
  CSoundGameModule* sound = nullptr;
  CMusicGameModule* music = nullptr;
};

TEST_F(SoundModules, PlayersComeFromTheDocumentAndSoundsGoToThePlayerOfTheirTag) {
  Start();
  CSoundGameModule::Data* d = sound->GetData();
  // A player without a usable policy is left out; the others load.
  ASSERT_EQ(d->mPlayers.size(), 2u);
  ASSERT_NE(Player("alpha"), nullptr);
  ASSERT_NE(Player("beta"), nullptr);
  EXPECT_EQ(d->mDefaultPlayer, Player("beta"));
  EXPECT_EQ(Player("beta")->mPolicy, CSoundGameModule::kDiscardOld);
  ASSERT_NE(Manager(), nullptr);

  // "music" is always the built-in player's, even though "alpha" lists it.
  EXPECT_EQ(d->ChoosePlayer(NS("music")), d->mMusicPlayer);
  EXPECT_EQ(d->ChoosePlayer(NS("shot")), Player("alpha"));
  EXPECT_EQ(d->ChoosePlayer(NS("step")), Player("beta"));
  EXPECT_EQ(d->ChoosePlayer(NS("nobody")), Player("beta"));  // the default player
  // A tag two players carry goes to the first in the map's order.
  CSoundGameModule::TPlayer* first = nullptr;
  for (auto& p : d->mPlayers)
    if (!first && p.second->HasTag(NS("shared"))) first = p.second;
  EXPECT_EQ(d->ChoosePlayer(NS("shared")), first);

  // alpha has one voice and drops what finds none busy; beta (two voices) replaces.
  EXPECT_TRUE(Play("snd/one.wav", "shot").IsValid());
  EXPECT_FALSE(Play("snd/aa.wav", "shot").IsValid());
  EXPECT_EQ(Player("alpha")->mChannel.GetDroppedCount(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Play("snd/bb.wav", "step").IsValid());
  EXPECT_EQ(Player("beta")->mChannel.GetStolenCount(), 1u);
  // A file that does not load plays nothing.
  EXPECT_FALSE(Play("snd/missing.wav", "step").IsValid());
}

TEST_F(SoundModules, DocumentsThatCannotServeRefuseTheStart) {
  struct TCase {
    const char* document;
    int answer;
  };
  const TCase cases[] = {
      // No default player chosen.
      {"{ .sound_manager { .players { .a { .policy discard_new } } } }", 0},
      // A player that finds too few free voices is left out; the others serve.
      {"{ .sound_manager { .players { .a { .channel_count 20 .policy discard_new } "
       ".b { .channel_count 12 .policy discard_new } } .default_player a } }",
       1},
      // The music player can be the default.
      {"{ .sound_manager { .default_player music } }", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.document);
    Start(c.document, c.answer);
    if (c.answer == 1) EXPECT_LE(sound->GetData()->mPlayers.size(), 1u);
    sound->End();
    delete sound;
    sound = nullptr;
  }
}

TEST_F(SoundModules, TheCacheKeepsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  Start();
  CSoundGameModule::Data* d = sound->GetData();
  ASSERT_EQ(d->mCacheBudgetSeconds, 30u);
  for (int i = 0; i < 5; ++i) sound->Update(33);
  Play("snd/twenty.wav", "step");
  Play("snd/twenty.wav", "step");  // loaded and counted once
  EXPECT_NEAR(d->mLoadedSeconds, 20.0, 1e-3);
  for (int i = 0; i < 4; ++i) sound->Update(33);
  Play("snd/fifteen.wav", "step");
  EXPECT_NEAR(d->mLoadedSeconds, 35.0, 1e-3);
  sound->Update(33);
  EXPECT_NEAR(d->mLoadedSeconds, 15.0, 1e-3);
  ASSERT_EQ(d->mSounds.size(), 2u);
  EXPECT_FALSE(d->mSounds[0].mSound.IsValid());  // the entry stays, its sound is gone
  EXPECT_TRUE(d->mSounds[1].mSound.IsValid());
  // Asked again, it loads again.
  EXPECT_TRUE(Play("snd/twenty.wav", "step").IsValid());
  EXPECT_NEAR(d->mLoadedSeconds, 35.0, 1e-3);

  // Dropping: an unknown file does nothing, a cached one leaves the cache and the total.
  Manager()->SendMessage(TMsgRemoveSound{resFileId("snd/aa.wav")});
  EXPECT_EQ(d->mSounds.size(), 2u);
  Manager()->SendMessage(TMsgRemoveSound{resFileId("snd/twenty.wav")});
  EXPECT_EQ(d->mSounds.size(), 1u);
  EXPECT_NEAR(d->mLoadedSeconds, 15.0, 1e-3);
}

TEST_F(SoundModules, FilesThatDoNotLoadNeverCountAgainstTheBudget) {
  Start();
  CSoundGameModule::Data* d = sound->GetData();
  Play("snd/fifteen.wav", "step");
  // Each retry of a missing file once added a second of nothing: past the budget, every update
  // then evicted the sounds that had loaded.
  for (int i = 0; i < 40; ++i) Play("snd/missing.wav", "step");
  sound->Update(33);
  EXPECT_NEAR(d->mLoadedSeconds, 15.0, 1e-3);
  EXPECT_TRUE(d->mSounds[0].mSound.IsValid());
}

TEST_F(SoundModules, VolumesAndTheMuteSwitch) {
  Start();
  CSoundGameModule::Data* d = sound->GetData();
  EXPECT_EQ(d->ReadNumber(NS("mute_sound")), 1.0f);  // 1 while sound plays
  d->WriteNumber(NS("mute_sound"), 0.0f);
  EXPECT_TRUE(sound->IsMuted());
  EXPECT_EQ(d->ReadNumber(NS("mute_sound")), 0.0f);
  EXPECT_EQ(d->ReadNumber(NS("master_volume")), 0.0f);
  EXPECT_EQ(sound->GetMasterVolume(), 1.0f);
  // Turning the master down to 0 keeps it muted; up to 0.5 unmutes.
  d->WriteNumber(NS("master_volume"), 0.0f);
  EXPECT_TRUE(sound->IsMuted());
  d->WriteNumber(NS("master_volume"), 0.5f);
  EXPECT_FALSE(sound->IsMuted());
  EXPECT_EQ(d->ReadNumber(NS("master_volume")), 0.5f);
  d->WriteNumber(NS("mute_sound"), 3.0f);  // any other value is "on"
  EXPECT_FALSE(sound->IsMuted());
  d->WriteNumber(NS("fx_volume"), 0.25f);
  d->WriteNumber(NS("music_volume"), 0.75f);
  EXPECT_EQ(sound->GetFxVolume(), 0.25f);
  EXPECT_EQ(sound->GetMusicVolume(), 0.75f);
  EXPECT_EQ(d->ReadNumber(NS("unknown")), 0.0f);

  // The saved form reads back.
  test::TSampleDoc saved("{ .master_volume 0.3 .fx_volume 0.6 .music_volume 0.1 .mute_sound true }");
  ASSERT_TRUE(d->Load(saved.Lock()));
  EXPECT_TRUE(sound->IsMuted());
  EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.3f);
  EXPECT_FLOAT_EQ(sound->GetFxVolume(), 0.6f);
  EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.1f);
  EXPECT_FALSE(d->Load(resLock()));
}

TEST_F(SoundModules, ASinglePlayerPauseHoldsThePausablePlayersOnly) {
  Start();
  application->SendMessage(TMsgPauseGame{true, GAME_MODE_MULTIPLAYER});
  EXPECT_TRUE(Play("snd/one.wav", "shot").IsValid());  // alpha is pausable, but the match goes on
  Player("alpha")->mChannel = snd::GetDevice().CreateChannel(1, 0.5f);  // a free voice again
  application->SendMessage(TMsgPauseGame{true, GAME_MODE_SINGLEPLAYER});
  EXPECT_FALSE(Play("snd/one.wav", "shot").IsValid());
  EXPECT_TRUE(Play("snd/one.wav", "step").IsValid());  // beta is not pausable
  application->SendMessage(TMsgPauseGame{false, GAME_MODE_SINGLEPLAYER});
  EXPECT_TRUE(Play("snd/one.wav", "shot").IsValid());
}

TEST_F(SoundModules, MusicFollowsTheStatesAndTheActions) {
  Start();
  music = new CMusicGameModule();
  ASSERT_EQ(music->Init(), 1);
  SoundTrace trace;
  trace.Attach(Manager());
  CMusicGameModule::TData* m = music->GetData();
  ASSERT_EQ(m->mTracks.size(), 3u);
  const CMusicGameModule::TTrack& aa = m->mTracks[NS("aa")];
  const CMusicGameModule::TTrack& bb = m->mTracks[NS("bb")];
  EXPECT_FLOAT_EQ(aa.mVolume, 0.4f);  // 0.5 x the music's 0.8
  EXPECT_FALSE(bb.mLoop);
  // Listed under both "play" and "stop" for entering A: stop wins.
  EXPECT_EQ(bb.mOnEnter.find(NS("A"))->second, CMusicGameModule::kStop);
  // A track without a file keeps no rules.
  EXPECT_TRUE(m->mTracks[NS("cc")].mOnEnter.empty());

  music->OnStatesEvent(GameStates::kStateEntered, NS("B"));
  EXPECT_TRUE(aa.mSound.IsValid());
  music->OnStatesEvent(GameStates::kStateEntered, NS("B"));  // the same state: no rules
  music->OnStatesEvent(GameStates::kActionRaised, NS("go"));  // already playing: not restarted
  music->OnStatesEvent(GameStates::kStateEntered, NS("A"));
  music->OnStatesEvent(GameStates::kStateEntered, NS("C"));  // aa stops on leaving A
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"play aa", "remove aa"}));
  music->OnStatesEvent(GameStates::kStateEntered, NS("D"));  // not playing: nothing to stop
  EXPECT_EQ(trace.lines.size(), 2u);
  trace.lines.clear();
  music->OnStatesEvent(GameStates::kStateEntered, NS("A"));
  music->OnStatesEvent(GameStates::kActionRaised, NS("go"));
  music->OnStatesEvent(GameStates::kStateEntered, NS("B"));
  // Leaving A stops aa, and entering B starts it again, track by track in map order.
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"play aa", "remove aa", "play aa"}));
  EXPECT_TRUE(aa.mSound.IsValid());

  trace.lines.clear();
  music->End();
  EXPECT_FALSE(aa.mSound.IsValid());
  EXPECT_EQ(trace.lines.size(), 3u);  // every track's file is dropped, playing or not
}

TEST_F(SoundModules, MusicReachesTheSoundModuleItFindsWhenSending) {
  Start();
  music = new CMusicGameModule();
  ASSERT_EQ(music->Init(), 1);
  // The sound module ends (its channel goes) and starts again with a new channel: the music must
  // not send on the channel it saw at construction.
  sound->End();
  music->OnStatesEvent(GameStates::kStateEntered, NS("B"));
  EXPECT_FALSE(music->GetData()->mTracks[NS("aa")].mSound.IsValid());
  ASSERT_EQ(sound->Init(), 1);
  music->OnStatesEvent(GameStates::kStateEntered, NS("Z"));
  music->OnStatesEvent(GameStates::kStateEntered, NS("B"));
  EXPECT_TRUE(music->GetData()->mTracks[NS("aa")].mSound.IsValid());
}

TEST_F(SoundModules, TheSampleSoundDocumentLoads) {
  test::TSampleDoc doc(test::ReadSampleText("qzb/sound_config.txt"));
  ASSERT_TRUE(doc.ok);
  const resLock manager = doc.Lock().DictFind("sound_manager");
  EXPECT_TRUE(manager.DictFind("players").DictFind("gui").DictFind("2D").AsBool(false));
  Start(test::ReadSampleText("qzb/sound_config.txt"));
  EXPECT_EQ(sound->GetData()->mPlayers.size(), 3u);
  EXPECT_EQ(sound->GetData()->ChoosePlayer(NS("gui_effects")), Player("gui"));
  music = new CMusicGameModule();
  EXPECT_EQ(music->GetData()->mTracks.size(), 3u);
}

// The program's own sounds: the package the build makes (the packed sound document and the sounds the
// build synthesised, carried as they are) mounted as the program mounts it. Every sound the document
// and the arena's effects name decodes with a length and is heard through the silent output.
TEST_F(SoundModules, TheSampleSoundsInThePackageDecodeAndPlay) {
  for (const char* name : {"core.pakh", "core.pakd000"})
    std::filesystem::copy_file(std::filesystem::path(QOZ_SAMPLE_PACKAGE_DIR) / name, mTmp / name);
  const dtl::vector<qot::io::CPath> noFolders;
  qot::io::CPackagerFileSystem* package =
      qot::io::CPackagerFileSystem::Open(qot::io::CFileId("core"), qot::io::CPath::Normalize("sgx"), noFolders);
  ASSERT_NE(package, nullptr);
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 0, package);
  struct Unmount {
    qot::io::CPackagerFileSystem* package;
    ~Unmount() { qot::io::CFileSystem::Instance()->UnmountAndDestroy(package); }
  } unmount{package};

  sound = new CSoundGameModule();
  ASSERT_EQ(sound->Init(), 1);  // the packed document
  EXPECT_EQ(sound->GetData()->mPlayers.size(), 3u);
  music = new CMusicGameModule();
  std::set<std::string> files;
  for (const auto& track : music->GetData()->mTracks) files.insert(track.second.mFile.GetFullPath());
  test::TSampleDoc effectsDoc(test::ReadSampleText("effects/arena_effects.txt"));
  CEffectSystem effects(nullptr, NS("FXManager_sample"));
  ASSERT_TRUE(effects.LoadRoot(effectsDoc.Lock()));
  for (const auto& entry : effects.GetGlobalDescs())
    if (const TSoundDesc* part = entry.second->GetComponent<TSoundDesc>())
      for (const resFileId& file : part->mFiles) files.insert(file.GetFullPath());
  EXPECT_EQ(files, (std::set<std::string>{"data/sounds/arena_theme.wav", "data/sounds/explosion.wav",
                                          "data/sounds/hurry_up.wav", "data/sounds/impact.wav",
                                          "data/sounds/loading_theme.wav", "data/sounds/shot.wav"}));

  auto* out = dynamic_cast<sal::CAudioOutSilent*>(snd::GetDevice().GetOutput());
  ASSERT_NE(out, nullptr);
  for (const std::string& file : files) {
    const bool isMusic = file.find("theme") != std::string::npos;
    sndSound played = Play(file.c_str(), isMusic ? "music" : "weapons");
    ASSERT_TRUE(played.IsValid()) << file;
    const sndSoundData data = sound->GetData()->GetSndSound(resFileId(file.c_str()));
    ASSERT_TRUE(data.IsValid()) << file;
    EXPECT_GT(data.GetDuration(), 0.05f) << file;
    EXPECT_LT(data.GetDuration(), isMusic ? 10.0f : 1.0f) << file;
    std::vector<s16> block(2 * 2048);
    u32 heard = 0;
    for (int i = 0; i < 4; ++i) {
      out->Pull(block.data(), 2048);
      for (s16 v : block) heard += v != 0;
    }
    EXPECT_GT(heard, 1000u) << file;
    played.Stop();
    out->Pull(block.data(), 2048);  // the stopped voice lets go
  }
}

}  // namespace

// The HUD's documents as the game reads them: a HUD resource (its base, layout and masks name files
// that all answer with the same bytes), its element configurations with sprites, sizes and the multi
// control's children, and the saved positions of "HUDDataProvider" from the profile save. The match
// elements among them are fed a match: a time limit and its hurry-up, a score board, a connection, a
// kill and a loss, then drawn.
#include <cstdint>

#include "FuzzResDocument.h"
#include "FuzzResRuntime.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "Hud/CHUD.h"
#include "Hud/CHUDLayoutProvider.h"
#include "Hud/HudMessages.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "Level/NetMessages.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ResFile.h"

using namespace qoz;

namespace {
fuzz::COneFileSystem gFiles;
bool Start() { return fuzz::StartResources(gFiles); }

// The match configuration module's answer: a multiplayer match of the given type (-1 none, 0 team
// deathmatch, 1 deathmatch), so that every arrangement of the scores is reached.
struct TMatchAnswer : game::CWeakRefTarget {
  s32 mMatchType = -1;
  void On(const game::TMsgQueryMatchConfig* msg) {
    msg->mConfig->mGameMode = 1;
    msg->mConfig->mMatchMode = mMatchType;
  }
};

void PlayMatch(game::CChannel& level, game::CChannel& application) {
  application.SendMessage(game::TMsgSetTimeLimit{125});
  game::TMsgUpdateScoreBoard board;
  board.mCount = 0xFFFFFFFFu;  // more than the record holds
  for (u32 i = 0; i < game::TMsgUpdateScoreBoard::kMaxScores; ++i) {
    board.mScores[i].mPlayerId = qotNetInt64(static_cast<unsigned long long>(i));
    board.mScores[i].mFaction = s16(i % 3);
    board.mScores[i].mLocal = i == 2;
    board.mScores[i].mScore = s32(1000 - 300 * s32(i));
  }
  application.SendMessage(board);
  level.SendMessage(game::TMsgPlayerCreated{qotNetInt64(5ull), nullptr, 1});
  game::TMsgPlayerKilled kill;
  kill.mKillerNetId = qotNetInt64(5ull);
  kill.mBodyPart = 0;
  level.SendMessage(kill);
  level.SendMessage(game::TMsgPlayerLost{qotNetInt64(5ull), 1});
  level.SendMessage(game::TMsgRenderHUD{33});
  application.SendMessage(game::TMsgMatchHurryUp{});
  application.SendMessage(game::TMsgSetTimeLimit{0x7FFFFFFF});
  level.SendMessage(game::TMsgRenderHUD{0xFFFFFFFFu});
  level.SendMessage(game::TMsgRenderHUD{500});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  // The game mounts binary resources: a document in the text form is served compiled, so that the
  // readable seeds reach the HUD's elements; any other input is served as it is.
  qot::CDynamicMemOutputStream compiled;
  {
    res::CRes binary, text;
    qot::CMemInputStream in(data, static_cast<u32>(size));
    res::IOReader reader;
    if (!reader.Load(&in, binary) && fuzzres::ReadDocument(data, size, text))
      res::SaveResStream(&compiled, text, res::ECompressionType::NONE);
  }
  if (compiled.mSize > 0)
    gFiles.Set(compiled.mData, compiled.mSize);
  else
    gFiles.Set(data, size);
  {
    game::CChannel level("Level");
    game::CChannel controls("Controls");
    game::CChannel application("Application");
    TMatchAnswer answer;
    answer.mMatchType = s32(size % 3) - 1;
    application.RegisterCallback<game::TMsgQueryMatchConfig>(&answer, &TMatchAnswer::On);
    game::CHUD hud(&level);
    level.SendMessage(game::TMsgSetControlsChannel{&controls});
    hud.Load(qot::HashStringNS("default"), resFileId("mem/hud"));
    level.SendMessage(game::TMsgOnPostUpdateHUD{33});
    // The overlays' fades and bars run with whatever times their configurations gave.
    level.SendMessage(game::TMsgFadeScreen{1, 0.0f, false, GColor<float>(0.0f, 0.0f, 0.0f, 1.0f)});
    level.SendMessage(game::TMsgBlackBars{true});
    level.SendMessage(game::TMsgRenderHUD{33});
    // Touches at the screen's corner and far beyond it, whatever the design resolution.
    for (const s32 at : {3, 2000000000}) {
      qot::input::TInputEventTouch touch;
      touch.mPhase = qot::input::ETouchPhase_Began;
      touch.mX = at;
      touch.mY = -at;
      controls.SendMessage(game::TMsgMouseEvent{touch});
    }
    PlayMatch(level, application);
    controls.SendMessage(game::TMsgHUDSetLayout{qot::HashStringNS("death"), false});
    controls.SendMessage(game::TMsgSetHUDDisplayMode{game::kHUDDisplayEditor});
    level.SendMessage(game::TMsgRenderHUD{2000});
  }
  res::CRes document;
  if (fuzzres::ReadDocument(data, size, document)) {
    game::CHUDLayoutProvider provider;
    provider.Load(resLock(&document));
    res::EditRes edit;
    res::CEditResRef saved = edit.NewCell(res::TYPE_DICT);
    provider.Save(saved);
  }
  return 0;
}

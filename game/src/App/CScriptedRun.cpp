#include "App/CScriptedRun.h"

#include <cstdio>

#include "Modules/Match/CLevelDriverModule.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Data/StatIds.h"
#include "Hud/CPlayerInput.h"
#include "Hud/CTouchControl.h"
#include "Hud/HudMessages.h"
#include "Level/CLevel.h"
#include "Level/CMatchController.h"
#include "Level/CNetAdapter.h"
#include "gut/CEngine.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/DebugCommands.h"
#include "gut/FrameRequest.h"
#include "qot/debug/CTextWriter.h"
#include "qot/input/TInputEvent.h"
#include "qot/mem/memory.h"
#include "qot/screenshot.h"
#include "qot/tick/Screen.h"
#include "sal/crt.h"
#include "shell/GLView.h"

namespace qoz::game {

namespace {

// Digits only, 0 to the limit.
bool ReadCount(const char*& p, u32 limit, u32& out) {
  if (*p < '0' || *p > '9') return false;
  u64 value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if ((value = value * 10 + u64(*p - '0')) > limit) return false;
  out = u32(value);
  return true;
}

// The state's name up to the first comma (1 to kMaxStateName characters), with an optional "#<n>":
// the n-th entry, 1 to kMaxEntry.
bool ReadState(const char*& p, CScriptedRun::TStep& step, char* error, u32 errorSize) {
  u32 n = 0;
  for (; *p && *p != ',' && *p != '#'; ++p) {
    if (n == CScriptedRun::kMaxStateName) {
      sal::SPrintf(error, s32(errorSize), "the state's name is longer than %u characters", CScriptedRun::kMaxStateName);
      return false;
    }
    step.state[n++] = *p;
  }
  step.state[n] = '\0';
  if (*p == '#' && (!ReadCount(++p, CScriptedRun::kMaxEntry, step.entry) || step.entry == 0)) {
    sal::SPrintf(error, s32(errorSize), "the state's visit after \"#\" is not a whole number from 1 to %u",
                 CScriptedRun::kMaxEntry);
    return false;
  }
  if (n == 0 || *p != ',') {
    sal::SPrintf(error, s32(errorSize), "a state's name, then a comma, is missing");
    return false;
  }
  ++p;
  return true;
}

bool ReadTicks(const char*& p, u32& out, char* error, u32 errorSize) {
  if (!ReadCount(p, CScriptedRun::kMaxTicks, out) || (*p && *p != ',')) {
    sal::SPrintf(error, s32(errorSize), "the ticks are not a whole number from 0 to %u", CScriptedRun::kMaxTicks);
    return false;
  }
  return true;
}

bool EndsWithTga(const char* name, u32 length) {
  return length > 4 && sal::StrICmp(name + length - 4, ".tga") == 0;
}

// The local player's position where a level with a player runs: the match's level, else the level
// driver's.
bool PlayerPosition(GVec3<float>& out, float& life) {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return false;
  CLevel* level = nullptr;
  if (const CTarvockGameModule* match = modules->FindModule<CTarvockGameModule>()) level = match->GetLevel();
  if (!level)
    if (const CLevelDriverModule* driver = modules->FindModule<CLevelDriverModule>()) level = driver->GetLevel();
  CEntity* player = level ? level->GetPlayerEntity() : nullptr;
  if (!player) return false;
  TMsgGetEntityPosDesc query;
  query.mEntityId = player->mId;
  player->mChannel.SendMessage(query);
  if (!query.mFound) return false;
  out = query.mPlacement.mPosition;
  life = player->GetStat(STAT_LIFE, 0.0f);
  return true;
}

// A key pressed for a level's local player waits until he is there and alive and, in a match, until
// the HUD shows his controls with the move stick active: the player's input drops keys while the
// layout shown lacks them (at the spawn, and while dead) and moves nobody while the stick is off, and
// a key that went down then does nothing while it is held. Without a level (a menu), or once the
// match has ended (its results take the key, not the player), it goes at once.
bool KeyMayGo() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  if (!modules) return true;
  const CTarvockGameModule* match = modules->FindModule<CTarvockGameModule>();
  const CLevelDriverModule* driver = modules->FindModule<CLevelDriverModule>();
  if (!(match && match->GetLevel()) && !(driver && driver->GetLevel())) return true;
  CLevel* matchLevel = match ? match->GetLevel() : nullptr;
  CMatchController* controller = matchLevel ? matchLevel->GetComponent<CMatchController>() : nullptr;
  if (controller && controller->GetMatchState() == CMatchController::kMatchEnded) return true;
  GVec3<float> at;
  float life = 0.0f;
  if (!PlayerPosition(at, life) || !(life > 0.0f)) return false;
  CPlayerInput* input = match && match->GetLevel() ? match->GetPlayerInput() : nullptr;
  if (!input) return true;
  TMsgFindControlInLayout find;
  find.mControl = input->GetControl(CPlayerInput::kUberControl);
  input->GetControlsChannel()->SendMessage(find);
  const CTouchControl* move = input->GetControl(CPlayerInput::kMove);
  return find.mFound && move && move->IsActive();
}

// A console line waits, while a match runs its level, until the match plays with its local player and
// every device's player in it, each playing in the session: what it makes happen then reaches every
// device. Without a match it
// goes at once.
bool CommandMayGo() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  const CTarvockGameModule* match = modules ? modules->FindModule<CTarvockGameModule>() : nullptr;
  CLevel* level = match ? match->GetLevel() : nullptr;
  CMatchController* controller = level ? level->GetComponent<CMatchController>() : nullptr;
  if (!controller) return true;
  if (controller->GetMatchState() != CMatchController::kMatchRunning) return false;
  const CMatchController::TPlayer* local = controller->GetLocalPlayer();
  if (!local || !local->mEntity.Get()) return false;
  CNetAdapter* adapter = CNetAdapter::Get();
  dtl::vector<qotNetInt64> devices;
  adapter->CollectPlayerIds(&devices);
  for (const qotNetInt64& id : devices) {
    const CMatchController::TPlayer* player = controller->FindPlayer(id);
    if (!player || !player->mEntity.Get()) return false;
    // A host sends the match's messages only to devices its session has playing (a client sends
    // everything through the host).
    if (adapter->IsHost() && id != adapter->GetLocalPlayerId() &&
        !(u32(adapter->GetPlayerState(id)) & CNetAdapter::kMatchStateMask))
      return false;
  }
  return true;
}

void PrintKey(const char* what, s32 key, const char* state) {
  GVec3<float> at;
  float life = 0.0f;
  if (PlayerPosition(at, life))
    std::printf("quillbrawler: key %d %s in state \"%s\", the player at %.3f %.3f %.3f, life %g\n", key, what, state,
                double(at.x), double(at.y), double(at.z), double(life));
  else
    std::printf("quillbrawler: key %d %s in state \"%s\", no player\n", key, what, state);
}

void Advance(bool& started, u32& ticks) {
  if (started) ++ticks;
}

}  // namespace

bool CScriptedRun::ParseFrameDump(const char* text, TFrameDump& out, char* error, u32 errorSize) {
  TFrameDump dump;
  const char* p = text ? text : "";
  if (!ReadState(p, dump, error, errorSize)) return false;
  for (;;) {
    u32 ticks = 0;
    if (!ReadCount(p, kMaxTicks, ticks) || (*p && *p != ',' && *p != ':')) {
      sal::SPrintf(error, s32(errorSize), "the ticks are not whole numbers from 0 to %u", kMaxTicks);
      return false;
    }
    if (dump.count == kMaxFrames) {
      sal::SPrintf(error, s32(errorSize), "more than %u frames", kMaxFrames);
      return false;
    }
    if (dump.count > 0 && ticks <= dump.at[dump.count - 1]) {
      sal::SPrintf(error, s32(errorSize), "the frames' ticks do not ascend");
      return false;
    }
    dump.at[dump.count++] = ticks;
    if (*p != ':') break;
    ++p;
  }
  dump.ticks = dump.at[0];
  if (*p == ',') ++p;
  const u32 length = sal::StrLen(p);
  if (length > kMaxFileName || !EndsWithTga(p, length)) {
    sal::SPrintf(error, s32(errorSize), "the file's name is missing, longer than %u characters or does not end with \".tga\"",
                 kMaxFileName);
    return false;
  }
  sal::StrCopy(dump.file, s32(sizeof dump.file), p);
  dump.set = true;
  out = dump;
  return true;
}

void CScriptedRun::FrameFile(const TFrameDump& dump, u32 index, char* out, u32 outSize) {
  const u32 length = sal::StrLen(dump.file);
  if (dump.count <= 1 || index >= dump.count || length < 4) {
    sal::SPrintf(out, s32(outSize), "%s", dump.file);
    return;
  }
  sal::SPrintf(out, s32(outSize), "%.*s-%u%s", int(length - 4), dump.file, dump.at[index], dump.file + length - 4);
}

bool CScriptedRun::ParseKeyPress(const char* text, TKeyPress& out, char* error, u32 errorSize) {
  TKeyPress key;
  const char* p = text ? text : "";
  if (!ReadState(p, key, error, errorSize) || !ReadTicks(p, key.ticks, error, errorSize)) return false;
  u32 code = 0;
  const bool comma = *p == ',';
  if (comma) ++p;
  // "d<code>": a developer key (modifier bit 0), as the window's function keys send them.
  if (comma && *p == 'd') {
    key.developer = true;
    ++p;
  }
  if (comma && !key.developer && *p == 't') {
    key.touch = true;
    ++p;
    bool read = ReadCount(p, kMaxTouchPoint, key.x) && *p++ == ':' && ReadCount(p, kMaxTouchPoint, key.y);
    if (read && *p == '-') {
      key.drag = true;
      ++p;
      read = ReadCount(p, kMaxTouchPoint, key.toX) && *p++ == ':' && ReadCount(p, kMaxTouchPoint, key.toY);
    }
    if (!read || (*p && *p != ',')) {
      sal::SPrintf(error, s32(errorSize),
                   "the touch is not \"t<x>:<y>\" or \"t<x>:<y>-<x2>:<y2>\" with each from 0 to %u", kMaxTouchPoint);
      return false;
    }
  } else if (!comma || !ReadCount(p, u32(qot::input::kKeyCount) - 1, code) || (*p && *p != ',')) {
    sal::SPrintf(error, s32(errorSize), "the key is not a code of the key table (0 to %d)", qot::input::kKeyCount - 1);
    return false;
  }
  key.key = s32(code);
  if (*p == ',' && (!ReadCount(++p, kMaxTicks, key.held) || *p || key.held == 0)) {
    sal::SPrintf(error, s32(errorSize), "the ticks the key is held are not a whole number from 1 to %u", kMaxTicks);
    return false;
  }
  key.set = true;
  out = key;
  return true;
}

bool CScriptedRun::ParseKeyPresses(const char* text, TKeyList& out, char* error, u32 errorSize) {
  TKeyList list;
  const char* p = text ? text : "";
  // A press is a state (kMaxStateName), "#", three numbers and three commas: far below this.
  char one[kMaxStateName + 64];
  for (;;) {
    const char* end = sal::StrChr(p, ';');
    const u32 length = end ? u32(end - p) : sal::StrLen(p);
    if (list.count == kMaxKeys) {
      sal::SPrintf(error, s32(errorSize), "more than %u keys", kMaxKeys);
      return false;
    }
    if (length >= sizeof one) {
      sal::SPrintf(error, s32(errorSize), "key %u is longer than %u characters", list.count + 1, u32(sizeof one) - 1);
      return false;
    }
    sal::SPrintf(one, s32(sizeof one), "%.*s", int(length), p);
    char reason[160] = {};
    if (!ParseKeyPress(one, list.keys[list.count], reason, u32(sizeof reason))) {
      sal::SPrintf(error, s32(errorSize), "key %u: %s", list.count + 1, reason);
      return false;
    }
    ++list.count;
    if (!end) break;
    p = end + 1;
  }
  out = list;
  return true;
}

void CScriptedRun::SetKeyPress(const TKeyPress& key) {
  TKeyList list;
  list.keys[0] = key;
  list.count = key.set ? 1 : 0;
  SetKeyPresses(list);
}

void CScriptedRun::SetKeyPresses(const TKeyList& keys) {
  mKeyCount = keys.count < kMaxKeys ? keys.count : kMaxKeys;
  for (u32 i = 0; i < kMaxKeys; ++i) mKeys[i] = TKeyRun();
  for (u32 i = 0; i < mKeyCount; ++i) mKeys[i].key = keys.keys[i];
}

bool CScriptedRun::ParseCommand(const char* text, TCommand& out, char* error, u32 errorSize) {
  TCommand command;
  const char* p = text ? text : "";
  if (!ReadState(p, command, error, errorSize) || !ReadTicks(p, command.ticks, error, errorSize)) return false;
  if (*p == ',') ++p;
  const u32 length = sal::StrLen(p);
  if (length == 0 || length > kMaxCommand) {
    sal::SPrintf(error, s32(errorSize), "the console line is missing or longer than %u characters", kMaxCommand);
    return false;
  }
  sal::StrCopy(command.line, s32(sizeof command.line), p);
  command.set = true;
  out = command;
  return true;
}

void CScriptedRun::Enter(const TStep& step, TClock& clock, const char* state) {
  if (!step.set || clock.started || sal::StrICmp(state, step.state) != 0) return;
  if (++clock.entries == step.entry) clock.started = true;
}

void CScriptedRun::OnStateEntered(const char* state) {
  if (!state) return;
  Enter(mCommand, mCommandClock, state);
  Enter(mDump, mDumpClock, state);
  for (u32 i = 0; i < mKeyCount; ++i) Enter(mKeys[i].key, mKeys[i].clock, state);
}

void CScriptedRun::Tick() {
  bool keyDue = false;
  for (u32 i = 0; i < mKeyCount && !keyDue; ++i) keyDue = mKeys[i].clock.started && !mKeys[i].pressed;
  // Asking the running level costs a look at its player: only when a press is due.
  Tick(keyDue ? KeyMayGo() : true, !mCommand.set || mCommandRun || CommandMayGo());
}

void CScriptedRun::TickKey(TKeyRun& run, bool mayGo) {
  if (!run.clock.started || run.released) return;
  if (run.key.touch) {
    sal::TTouchPoint finger;
    finger.x = float(run.key.x);
    finger.y = float(run.key.y);
    finger.id = &run;
    if (!run.pressed && run.clock.ticks >= run.key.ticks && mayGo) {
      std::printf("quillbrawler: touch at %u %u in state \"%s\"\n", run.key.x, run.key.y, run.key.state);
      sal::PushTouchEvent(sal::ETouchReport_Began, &finger, 1);
      run.pressed = true;
      run.pressedAt = run.clock.ticks;
    } else if (run.pressed) {
      const u32 since = run.clock.ticks - run.pressedAt;
      const bool lift = since >= run.key.held;
      if (run.key.drag) {
        // Along the line, a step each tick; the whole way by the lift.
        const u32 step = lift ? run.key.held : since;
        const auto along = [&](u32 from, u32 to) {
          return float(from) + (float(to) - float(from)) * float(step) / float(run.key.held);
        };
        finger.x = along(run.key.x, run.key.toX);
        finger.y = along(run.key.y, run.key.toY);
        sal::PushTouchEvent(sal::ETouchReport_Moved, &finger, 1);
      }
      if (lift) {
        if (run.key.drag)
          std::printf("quillbrawler: touch lifted at %u %u in state \"%s\"\n", run.key.toX, run.key.toY, run.key.state);
        sal::PushTouchEvent(sal::ETouchReport_Ended, &finger, 1);
        run.released = true;
      }
    }
    return;
  }
  if (!run.pressed && run.clock.ticks >= run.key.ticks && mayGo) {
    PrintKey("pressed", run.key.key, run.key.state);
    sal::PushKeyEvent(run.key.key, true, run.key.developer);
    run.pressed = true;
    run.pressedAt = run.clock.ticks;
  } else if (run.pressed && run.clock.ticks - run.pressedAt >= run.key.held) {
    sal::PushKeyEvent(run.key.key, false, run.key.developer);
    PrintKey("released", run.key.key, run.key.state);
    run.released = true;
  }
}

void CScriptedRun::Tick(bool keyMayGo, bool commandMayGo) {
  for (u32 i = 0; i < mKeyCount; ++i) TickKey(mKeys[i], keyMayGo);
  if (mCommand.set && mCommandClock.started && !mCommandRun && mCommandClock.ticks >= mCommand.ticks && commandMayGo)
    RunCommand();
  if (FramePending() && mDumpClock.started && mDumpClock.ticks >= mDump.at[mFramesWritten]) WriteFrame();
  for (u32 i = 0; i < mKeyCount; ++i) Advance(mKeys[i].clock.started, mKeys[i].clock.ticks);
  Advance(mCommandClock.started, mCommandClock.ticks);
  Advance(mDumpClock.started, mDumpClock.ticks);
  // The next tick's frame is the one read back: it is drawn whole, whatever a run spares itself.
  if (FramePending() && mDumpClock.started && mDumpClock.ticks == mDump.at[mFramesWritten]) gut::RequestFrame();
}

void CScriptedRun::RunCommand() {
  mCommandRun = true;
  qot::CTextWriter reply;
  char line[kMaxCommand + 1];
  for (const char* p = mCommand.line; *p;) {
    const char* end = sal::StrChr(p, ';');
    const u32 length = end ? u32(end - p) : sal::StrLen(p);
    sal::SPrintf(line, s32(sizeof line), "%.*s", int(length), p);
    p += length + (end ? 1 : 0);
    char* text = line;
    while (*text == ' ') ++text;
    if (!*text) continue;
    reply.Begin();
    const bool known = gut::RunCommandLine(text, reply);
    std::printf("quillbrawler: command \"%s\" in state \"%s\"%s\n", text, mCommand.state,
                known ? ":" : ": no such command");
    for (u32 i = 0; i < reply.GetLineCount(); ++i) {
      const qot::CTextWriter::TLineInfo& reported = reply.GetLine(i);
      std::printf("quillbrawler:   %s%s\n", reported.mKind == qot::CTextWriter::kLineError ? "error: " : "",
                  reported.mText ? reported.mText : "");
    }
    reply.End();
  }
}

void CScriptedRun::WriteFrame() {
  CGameApp* app = CGameApp::GetInstance();
  CEngine* engine = app ? app->GetEngine() : nullptr;
  u16 width = 0, height = 0;
  const s32 screenWidth = qot::GetScreenWidth(), screenHeight = qot::GetScreenHeight();
  // Sides the capture takes (16 bits each) whose pixels a 32-bit length holds.
  const bool sized = screenWidth > 0 && screenHeight > 0 && screenWidth <= 0xFFFF && screenHeight <= 0xFFFF &&
                     u64(screenWidth) * u64(screenHeight) * 3 <= 0xFFFFFFFFull;
  const u32 length = sized ? u32(screenWidth) * u32(screenHeight) * 3 : 0;
  void* pixels = engine && sized ? qot::mem::Alloc(length, 0, nullptr) : nullptr;
  const bool drawn = pixels && engine->RenderToBuffer(pixels, length, width, height, 0, 0, 0, 0, CEngine::kFormatRGB);
  char file[kMaxFileName + 16];
  FrameFile(mDump, mFramesWritten, file, u32(sizeof file));
  // The engine's rows come bottom first, as a TGA file keeps them.
  const bool saved = drawn && qot::SaveTGA(file, s32(width), s32(height), pixels, 0, qot::ETgaFormat_RGB);
  qot::mem::Free(pixels, nullptr);
  if (saved) {
    std::printf("quillbrawler: frame written to %s (%u x %u, %u ticks into state \"%s\")\n", file, u32(width),
                u32(height), mDump.at[mFramesWritten], mDump.state);
    ++mFramesWritten;
  } else {
    mFrameFailed = true;
    std::fprintf(stderr, "quillbrawler: the frame for %s could not be %s\n", file,
                 !engine ? "drawn: no engine" : (drawn ? "written" : "drawn"));
  }
  if (app && !FramePending()) app->RequestQuit();
}

void CScriptedRun::ReportMissingFrame() const {
  if (FrameDone() || mFrameFailed) return;
  char file[kMaxFileName + 16];
  FrameFile(mDump, mFramesWritten, file, u32(sizeof file));
  if (!mDumpClock.started && mDumpClock.entries == 0)
    std::fprintf(stderr, "quillbrawler: no frame written to %s: state \"%s\" was never entered\n", file, mDump.state);
  else if (!mDumpClock.started)
    std::fprintf(stderr, "quillbrawler: no frame written to %s: state \"%s\" was entered %u times, not %u\n", file,
                 mDump.state, mDumpClock.entries, mDump.entry);
  else
    std::fprintf(stderr, "quillbrawler: no frame written to %s: the run ended %u ticks into state \"%s\"\n", file,
                 mDumpClock.ticks, mDump.state);
}

}  // namespace qoz::game

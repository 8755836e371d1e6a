#pragma once
// CDebugDrawerModule: the developers' overlays of a match. Gameplay code hands it debug lines and
// spheres, watches entities with debug flags (an actions-debugger layout is shown while a watched
// entity asks for it) and writes text log windows, one of which records every hit a watched entity
// takes ("EntityDamage").
//
// It is reached through gDebugDrawerModule; every user tests the pointer and skips its debug output
// while it is null. The module exists only when a developer activates the application's "DebugDrawer"
// set (the configuration's "ActiveSets", or the console's "CfgSets"); the application then draws it
// each tick: the lines and spheres in the world, each log window's newest texts on the screen. The
// lists are bounded.
#include "Entities/ComponentMessages.h"
#include "Game/WeakPtr.h"
#include "gfx/api/DebugDrawer.h"
#include "gui/guiAPI.h"
#include "numeric/GColor.h"
#include "numeric/GVec.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CEntity;

// A weak-reference target: the channels it registered on drop its callbacks when it goes.
class CDebugDrawerModule : public CWeakRefTarget {
 public:
  static constexpr u32 kMaxLines = 32;
  static constexpr u32 kMaxSpheres = 256;
  // A window keeps its newest texts only: a long match with a watched entity would otherwise grow
  // its damage log without end.
  static constexpr u32 kMaxLogTexts = 256;
  static constexpr u32 kTextSize = 128;
  static constexpr float kLineSpacing = 20.0f;

  enum EEntityFlag : u32 { kFlagProjectileInfo = 2, kFlagActionsDebugger = 4, kFlagDamageLog = 64 };

  struct TDebugLine {
    GVec3<float> mFrom;
    GVec3<float> mTo;
    GColor<float> mColour;
  };
  struct TDebugSphere {
    GVec3<float> mCentre;
    float mRadius;
    u32 mSegments1;
    u32 mSegments2;
    GColor<float> mColour1;
    GColor<float> mColour2;
  };
  struct TWatchedEntity {
    WeakPtr<CEntity> mEntity;
    u32 mFlags = 0;
  };
  struct TText {
    char mText[kTextSize];
    float mX;
    float mY;
    u8 mFlag;
    float mColour[4];
    float mFactor;
    u32 mTime;
  };
  struct TLogWindow {
    qot::HashStringNS mName;
    int mLineCount = 0;
    GVec2<float> mPosition;
    dtl::vector<TText> mTexts;  // newest first
  };

  CDebugDrawerModule() = default;
  ~CDebugDrawerModule();
  CDebugDrawerModule(const CDebugDrawerModule&) = delete;
  CDebugDrawerModule& operator=(const CDebugDrawerModule&) = delete;

  void AddLine(const GVec3<float>& from, const GVec3<float>& to, const GColor<float>& colour);
  void AddSphere(const GVec3<float>& centre, float radius, u32 segments1, u32 segments2, const GColor<float>& colour1,
                 const GColor<float>& colour2);
  // Flags not 0 watch (or re-flag) the entity; 0 forgets it and its damage registrations.
  void SetEntityDebugFlags(CEntity* entity, u32 flags);
  // The window of that name (emptied) or a new one; position in design units.
  u32 OpenLogWindow(const char* name, const GVec2<float>& position, int lineCount);
  void AddLogText(u32 id, const char* text, u32 time, u8 flag, const float colour[4], float factor);
  void OnMsgDamageDoneExtraInfo(const TMsgDamageDoneExtraInfo* msg);
  void UpdateActionsDebugger();
  // Lines and spheres (first colour the outline, second the fill) into the world drawer; the texts of
  // every log window, at most its line count of the newest, into the screen drawer.
  void Draw(const gfxDebugDrawer& world, const gfxDebugDrawer& screen) const;

  const dtl::vector<TDebugLine>& GetLines() const { return mLines; }
  const dtl::vector<TDebugSphere>& GetSpheres() const { return mSpheres; }
  const dtl::vector<TWatchedEntity>& GetWatched() const { return mWatched; }
  const TLogWindow* FindLogWindow(u32 id) const;
  bool IsActionsDebuggerLoaded() const { return mActionsDebugger.IsValid(); }
  const guiLayout& GetActionsDebugger() const { return mActionsDebugger; }
  int GetDamageLogWindow() const { return mDamageLogWindow; }

 private:
  dtl::vector<TDebugLine> mLines;
  dtl::vector<TDebugSphere> mSpheres;
  dtl::vector<TWatchedEntity> mWatched;
  dtl::map<u32, TLogWindow> mLogWindows;
  guiLayout mActionsDebugger;
  int mDamageLogWindow = -1;
  u32 mNextLogWindow = 0;
};

// Null unless a debug configuration installs a module.
extern CDebugDrawerModule* gDebugDrawerModule;

}  // namespace qoz::game

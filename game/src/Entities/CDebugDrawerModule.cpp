#include "Entities/CDebugDrawerModule.h"

#include <cstdio>

#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "qot/tick/Screen.h"

namespace qoz::game {

CDebugDrawerModule* gDebugDrawerModule = nullptr;

namespace {

const qot::HashStringConst kDebugDrawerLayer("DebugDrawer");
const char* const kActionsDebuggerFile = "data/gui/ui/actions_debugger.ui";

}  // namespace

CDebugDrawerModule::~CDebugDrawerModule() {
  for (TWatchedEntity& w : mWatched)
    if (CEntity* e = w.mEntity.Get()) e->mChannel.RemoveAllCallbacks(this);
  mWatched.clear();
  if (mActionsDebugger.IsValid()) {
    guiAPI::Get().UnloadLayout(mActionsDebugger);
    mActionsDebugger.Destroy();
  }
  if (gDebugDrawerModule == this) gDebugDrawerModule = nullptr;
}

void CDebugDrawerModule::AddLine(const GVec3<float>& from, const GVec3<float>& to, const GColor<float>& colour) {
  mLines.push_back(TDebugLine{from, to, colour});
  if (mLines.size() > kMaxLines) mLines.erase(mLines.begin());
}

void CDebugDrawerModule::AddSphere(const GVec3<float>& centre, float radius, u32 segments1, u32 segments2,
                                   const GColor<float>& colour1, const GColor<float>& colour2) {
  mSpheres.push_back(TDebugSphere{centre, radius, segments1, segments2, colour1, colour2});
  if (mSpheres.size() > kMaxSpheres) mSpheres.erase(mSpheres.begin());
}

void CDebugDrawerModule::SetEntityDebugFlags(CEntity* entity, u32 flags) {
  TWatchedEntity* entry = nullptr;
  u32 index = 0;
  for (; index < mWatched.size(); ++index)
    if (entity && mWatched[index].mEntity.Get() == entity) {
      entry = &mWatched[index];
      break;
    }
  if (flags == 0) {
    if (!entry) return;
    if (entity) entity->mChannel.RemoveAllCallbacks(this);
    mWatched.erase(mWatched.begin() + index);
    UpdateActionsDebugger();
    return;
  }
  if (!entity) return;
  if (!entry) {
    if (!mWatched.push_back(TWatchedEntity())) return;
    entry = &mWatched.back();
    entry->mEntity = entity;
  }
  entry->mFlags = flags;
  UpdateActionsDebugger();
  if (flags & kFlagDamageLog) {
    if (mDamageLogWindow == -1)
      mDamageLogWindow =
          int(OpenLogWindow("EntityDamage", GVec2<float>(5.0f, float(qot::GetSurfaceHeight() / 2)), 10));
    // Once per call: asking again adds another registration, as the channel allows.
    entity->mChannel.RegisterCallback<TMsgDamageDoneExtraInfo>(this, &CDebugDrawerModule::OnMsgDamageDoneExtraInfo);
  }
}

void CDebugDrawerModule::UpdateActionsDebugger() {
  for (const TWatchedEntity& w : mWatched) {
    if (!(w.mFlags & kFlagActionsDebugger)) continue;
    if (mActionsDebugger.IsValid()) return;
    const guiAPI gui = guiAPI::Get();
    mActionsDebugger = gui.LoadLayout(kDebugDrawerLayer.Get(), resFileId(kActionsDebuggerFile));
    if (gfxGuiLayer layer = gui.GetLayer(kDebugDrawerLayer.Get())) layer.MoveToTop();
    return;
  }
  if (mActionsDebugger.IsValid()) {
    guiAPI::Get().UnloadLayout(mActionsDebugger);
    mActionsDebugger.Destroy();
  }
}

u32 CDebugDrawerModule::OpenLogWindow(const char* name, const GVec2<float>& position, int lineCount) {
  const qot::HashStringNS interned(name ? name : "");
  TLogWindow* window = nullptr;
  u32 id = 0;
  for (u32 i = 0; i < mLogWindows.size(); ++i)
    if (mLogWindows.at_index(i).second.mName == interned) {
      id = mLogWindows.at_index(i).first;
      window = &mLogWindows.at_index(i).second;
      window->mTexts.clear();
      break;
    }
  if (!window) {
    id = mNextLogWindow++;
    TLogWindow created;
    created.mName = interned;
    window = &mLogWindows.insert(id, created).first->second;
  }
  window->mLineCount = lineCount;
  const qot::TScreenPointF device = qot::VirtualToScreen(qot::TScreenPointF{position.x, position.y});
  window->mPosition = GVec2<float>(device.x, device.y);
  return id;
}

void CDebugDrawerModule::AddLogText(u32 id, const char* text, u32 time, u8 flag, const float colour[4],
                                    float factor) {
  TLogWindow* window = mLogWindows.get(id);
  if (!window) return;
  TText entry = {};
  std::snprintf(entry.mText, sizeof(entry.mText), "%s", text ? text : "");
  entry.mFlag = flag;
  for (u32 c = 0; c < 4; ++c) entry.mColour[c] = colour ? colour[c] : 1.0f;
  entry.mFactor = factor;
  entry.mTime = time;
  if (window->mTexts.size() >= kMaxLogTexts) window->mTexts.resize(kMaxLogTexts - 1);
  if (!window->mTexts.insert(window->mTexts.begin(), entry)) return;
  for (u32 i = 0; i < window->mTexts.size(); ++i) {
    window->mTexts[i].mX = window->mPosition.x;
    window->mTexts[i].mY = window->mPosition.y + kLineSpacing * float(i);
  }
}

void CDebugDrawerModule::OnMsgDamageDoneExtraInfo(const TMsgDamageDoneExtraInfo* msg) {
  if (!msg) return;
  const CEntity* victim = nullptr;
  for (const TWatchedEntity& w : mWatched) {
    const CEntity* e = w.mEntity.Get();
    if (e && e->mId == msg->mVictimId) {
      victim = e;
      break;
    }
  }
  if (!victim) return;
  // The source: the description that dealt the damage. (Shop items carry no names until the shop's
  // catalogue is read, so the description's name stands for the item's.)
  const char* source = "unknown";
  if (const CEntityDescLibrary* library = CEntityDescLibrary::Get())
    if (const CEntityDesc* desc = library->GetDesc(msg->mSourceIndex))
      if (desc->GetName()) source = desc->GetName();
  char line[kTextSize];
  // A long name is cut at the window's line length; only a failed format drops the line.
  if (std::snprintf(line, sizeof(line), "[%s]-> %g %s from %s <%g * %g * (1 - %g)>", victim->mName,
                    double(msg->mDamage), msg->mExplosion ? "explosive damage" : "damage", source,
                    double(msg->mRawDamage), double(msg->mAmplification), double(msg->mReduction)) < 0)
    return;
  const float white[4] = {1, 1, 1, 1};
  AddLogText(u32(mDamageLogWindow), line, 5000, 0, white, 1.0f);
}

const CDebugDrawerModule::TLogWindow* CDebugDrawerModule::FindLogWindow(u32 id) const { return mLogWindows.get(id); }

void CDebugDrawerModule::Draw(const gfxDebugDrawer& world, const gfxDebugDrawer& screen) const {
  for (const TDebugLine& l : mLines) world.DrawLine(l.mFrom, l.mTo, l.mColour, 0);
  for (const TDebugSphere& s : mSpheres)
    world.DrawSphereAt(s.mCentre, s.mRadius, s.mColour1, s.mColour2, 0, s.mSegments1);
  for (u32 w = 0; w < mLogWindows.size(); ++w) {
    const TLogWindow& window = mLogWindows.at_index(w).second;
    const u32 count = window.mTexts.size();
    const u32 shown = window.mLineCount > 0 && u32(window.mLineCount) < count ? u32(window.mLineCount) : count;
    for (u32 i = 0; i < shown; ++i) {
      const TText& t = window.mTexts[i];
      screen.DrawText2D(GVec2<float>(t.mX, t.mY), t.mText, 0,
                        GColor<float>(t.mColour[0], t.mColour[1], t.mColour[2], t.mColour[3]), t.mFactor);
    }
  }
}

}  // namespace qoz::game

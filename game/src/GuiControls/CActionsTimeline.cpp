#include "GuiControls/CActionsTimeline.h"

#include "Actions/CActionLogMgr.h"
#include "Data/DataReaders.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "GuiControls/GuiControlMessages.h"
#include "Level/LevelMessages.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

using NS = qot::HashStringNS;

gui::CCustomControlBase* CActionsTimeline::Create() { return cfg::CreateObject<CActionsTimeline>(0); }

CActionsTimeline::~CActionsTimeline() { StopListening(); }

void CActionsTimeline::StopListening() {
  if (CChannel* level = mLevelChannel.Get()) level->RemoveAllCallbacks(this);
  if (CChannel* app = mAppChannel.Get()) app->RemoveAllCallbacks(this);
  mLevelChannel = nullptr;
  mAppChannel = nullptr;
}

void CActionsTimeline::OnLoad(const resLock&) {
  mActionLog = CActionLogMgr::Get();
  // A second load listens once, on the channels that exist now.
  StopListening();
  CChannelRegistry* channels = CChannelRegistry::Get();
  if (CChannel* level = channels ? channels->FindChannel("Level") : nullptr) {
    level->RegisterCallback<TMsgOnTick>(this, &CActionsTimeline::OnTick);
    mLevelChannel = level;
  }
  if (CChannel* app = channels ? channels->FindChannel("Application") : nullptr) {
    app->RegisterCallback<TMsgActionsTimelineEvents>(this, &CActionsTimeline::OnTimelineEvent);
    mAppChannel = app;
  }
}

void CActionsTimeline::OnRegisterProperties() {
  RegisterProperty(PROP_TICK_SIZE, NS("tick_size"), 10.0f);
  RegisterProperty(PROP_RED_COLOR, NS("red_color"), GColor<float>(1, 0, 0, 1));
  RegisterProperty(PROP_BLACK_COLOR, NS("black_color"), GColor<float>(0, 0, 0, 1));
  RegisterProperty(PROP_GREY_COLOR, NS("grey_color"), GColor<float>(0, 1, 0, 1));
}

void CActionsTimeline::FollowCurrentTick() {
  // A tick size of 0 or below (or not a number) from a layout gives no window rather than a
  // conversion the language leaves undefined.
  const u32 visible = ClampFloatToUInt(GetSize().x / GetFloat(PROP_TICK_SIZE));
  if (visible < mCurrentTick) {
    mFirstTick = mCurrentTick - visible;
    mLastTick = mCurrentTick;
  } else {
    mLastTick = visible;
  }
}

void CActionsTimeline::OnTick(const TMsgOnTick* msg) {
  if (!msg) return;
  mCurrentTick = msg->mTick;
  if (!mPaused) FollowCurrentTick();
}

void CActionsTimeline::Move(s32 ticks) {
  mPaused = true;
  mFirstTick += u32(ticks);
  mLastTick += u32(ticks);
}

void CActionsTimeline::OnTimelineEvent(const TMsgActionsTimelineEvents* msg) {
  if (!msg || msg->mControl != GetName()) return;
  switch (msg->mCommand) {
    case COMMAND_TOGGLE_PAUSE:
      mPaused = !mPaused;
      if (!mPaused) FollowCurrentTick();
      break;
    case COMMAND_NEXT: Move(1); break;
    case COMMAND_PREVIOUS: Move(-1); break;
    case COMMAND_NEXT_10: Move(10); break;
    case COMMAND_PREVIOUS_10: Move(-10); break;
    default: break;
  }
}

}  // namespace qoz::game

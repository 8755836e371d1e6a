#pragma once
// qoz::CAnimEventDispatcher: the game module "AnimEventDispatcher" that turns events of scene
// animations into callbacks. An event subscription fires once; an update subscription is called at
// every step while it answers true. Time events of the scene graph's players fire each time their
// playing entry passes the time, until the entry stops; while the module runs, scene events reach it
// through gfx::SetScnEventDispatch.
#include "gfx/api/CScnAction.h"
#include "gfx/api/CScnAnimPlayer.h"
#include "gut/AnimEvents.h"
#include "gut/IGameModule.h"
#include "qot/dtl/any.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"

namespace qoz {

class CAnimEventDispatcher : public IGameModule {
 public:
  using TEventDelegate = dtl::delegate<void(const gut::TAnimHandle&, const gut::TAnimFiredEvent&, dtl::any*)>;
  using TUpdateDelegate = dtl::delegate<bool(const gut::TAnimHandle&, u32, dtl::any*)>;

  struct TEventInfo {
    u32 mEvent = 0;
    s32 mId = 0;
    TEventDelegate mDelegate;
    dtl::any mUserData;
  };
  struct TListener {
    gut::TAnimHandle mAnimation;
    dtl::vector<TEventInfo> mEvents;
  };
  struct TUpdateEventInfo {
    u32 mEvent = 0;
    TUpdateDelegate mDelegate;
    dtl::any mUserData;
  };
  struct TUpdateListener {
    gut::TAnimHandle mAnimation;
    dtl::vector<TUpdateEventInfo> mEvents;
  };

  CAnimEventDispatcher() = default;

  // The subscription id; 0 (nothing kept) for an empty animation or delegate, an event the
  // animation does not have, or an animation without a player.
  s32 AddListener(const gut::TAnimHandle& animation, const TEventDelegate& callback, u32 event, s32 parameter,
                  const dtl::any& userData);
  // 0 always; nothing is kept for an empty animation or delegate or an unknown event.
  s32 AddUpdateListener(const gut::TAnimHandle& animation, const TUpdateDelegate& callback, u32 event,
                        const dtl::any& userData);

  using TTimeCall = gfx::TScnEventDispatch::TTimeCall;
  using TTickCall = gfx::TScnEventDispatch::TTickCall;
  // The player's event id; 0 (nothing kept) for an empty call, an animation without a player, or an
  // entry that does not play.
  s32 AddTimeEvent(const gfxAnimation& animation, s32 entry, s32 time, const TTimeCall& call, const dtl::any& payload);
  // Called with the elapsed milliseconds at every update until it answers false or only this module
  // still holds the animation; false (nothing kept) for an empty call or animation.
  bool AddTickCallback(const gfxAnimation& animation, const TTickCall& call, const dtl::any& payload);
  u32 GetSceneAnimCount() const { return mSceneAnims.size(); }

  // Offers scene events this module's calls; End takes them back.
  int Init() override;
  void End() override;
  ~CAnimEventDispatcher() override;
  // Fired events, then the purge, then the update subscriptions.
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CAnimEventDispatcher>::Id(); }
  qot::HashStringNS GetName() override;

  u32 GetListenerCount() const { return mListeners.size(); }
  u32 GetUpdateListenerCount() const { return mUpdateListeners.size(); }

 private:
  void DispatchFired();
  void Purge();
  void RunUpdates(u32 ms);
  void DispatchSceneEvents();
  void RunSceneTicks(u32 ms);
  void PurgeSceneAnims();
  u32 FindOrAddScene(const gfxAnimation& animation);

  struct TSceneTime {
    s32 mEntry = 0;
    s32 mEventId = 0;
    TTimeCall mCall;
    dtl::any mPayload;
  };
  struct TSceneTick {
    TTickCall mCall;
    dtl::any mPayload;
  };
  struct TSceneAnim {
    gfxAnimation mAnimation;
    dtl::vector<TSceneTime> mTimes;
    dtl::vector<TSceneTick> mTicks;
  };
  dtl::vector<TSceneAnim> mSceneAnims;

  dtl::vector<TListener> mListeners;
  dtl::vector<TUpdateListener> mUpdateListeners;
  bool mUpdating = false;
};

}  // namespace qoz

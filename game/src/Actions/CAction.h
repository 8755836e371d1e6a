#pragma once
// An action: a small state machine bound to one entity, driven by messages. A type implements
// OnState, which handles one message in one state; HandleMessage gives a message to the current
// state, then to GLOBAL_STATE when the current state left it unhandled, then carries out the state
// changes asked for as leave and enter passes.
#include "Actions/ActionMessages.h"
#include "Actions/CActionInfo.h"
#include "Actions/CActionManager.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/string.h"
#include "qot/types.h"

namespace qoz::game {

class CChannel;
class CEntity;

class CAction : public CWeakRefTarget {
 public:
  // Sees every message the current state left unhandled, enter and leave excepted; never current.
  static constexpr s32 GLOBAL_STATE = -1;
  // A state change that never settles is spread over the messages that follow.
  static constexpr u32 kMaxStatePasses = 10;

  CAction() = default;
  CAction(const CAction&) = delete;
  CAction& operator=(const CAction&) = delete;
  virtual ~CAction() = default;

  // True exactly when both are given; then the per-tick update is subscribed on the entity's channel
  // and the time to live drawn.
  virtual bool Init(s32 id, const CActionInfo* info, CActionManager* manager);
  virtual void Shutdown();
  virtual void SetFinished(bool finished) { mFinished = finished; }
  // Through the manager, and only for a cancellable description.
  virtual void Cancel();
  virtual void Describe(dtl::string& out) const;
  // Removes every subscription the type made in Init.
  virtual void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel);
  virtual void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) = 0;

  // The callback every type subscribes with, for each message type it handles.
  void HandleMessage(unsigned int messageType, const void* message, CChannel* channel);
  void OnUpdateState(const TMsgActionUpdateState* message, CChannel* channel);
  void ChangeState(s32 state, bool force = false);

  // The owning entity; null without a manager or once the entity is gone.
  CEntity* GetEntity() const { return mManager ? mManager->GetEntity() : nullptr; }
  s32 GetTick() const { return mManager ? mManager->GetTick() : -1; }
  const char* GetName() const { return mInfo ? mInfo->GetName() : "UNKNOWN ACTION"; }
  s32 GetEntityId() const { return mManager ? mManager->GetEntityId() : -1; }
  s32 GetId() const { return mId; }
  s32 GetState() const { return mState; }
  bool IsFinished() const { return mFinished; }
  bool IsStateChangePending() const { return mStateChangePending; }
  s32 GetLastChangeTick() const { return mLastChangeTick; }
  s32 GetTicksToLive() const { return mTicksToLive; }
  const CActionInfo* GetInfo() const { return mInfo; }
  CActionManager* GetManager() const { return mManager; }

  // "OnEnter", "OnLeave", "OnUpdate" and "OnCancel" for the dispatch's own messages; null for any
  // other, which a type names "OnMsg " and the message's type name.
  static const char* GetHandlerName(u32 messageType);

  // Whether the dispatched message is of type T.
  template <class T>
  static bool Is(u32 messageType) {
    return messageType == dtl::TypeId<T>::Id();
  }

 protected:
  // What an OnState reports to the action log: built on entry (clears the handled flag and selects
  // the entity), Handled for the message it handles (logs it and sets the flag), deselects on return,
  // or, for a handler run from inside another one (a message it sent), gives that one its entity
  // back, so the outer handler's report is not lost.
  class CStateLog {
   public:
    explicit CStateLog(CAction& action);
    ~CStateLog();
    CStateLog(const CStateLog&) = delete;
    CStateLog& operator=(const CStateLog&) = delete;
    void Handled(const char* stateName, const char* handlerName);

   private:
    CAction& mAction;
    bool mHadSelection;
    u32 mPreviousId;
  };

  // Set by OnState when it handled the current message, cleared on its entry.
  bool mHandled = false;

 private:
  const CActionInfo* mInfo = nullptr;
  CActionManager* mManager = nullptr;
  s32 mId = -1;
  s32 mState = 0;
  s32 mNextState = 0;
  bool mStateChangePending = false;
  bool mFinished = false;
  s32 mLastChangeTick = -1;
  s32 mTicksToLive = -1;
};

}  // namespace qoz::game

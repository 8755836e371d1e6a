#pragma once
// The game's flow as data: a state graph holds the states of a states file (what each shows, which
// game modules run while it is current, which settings it sets, which actions lead where) and the
// triggers (script functions) that actions run. States may hold nested graphs loaded from further
// states files.
//
// States files are outside data: nested files are refused when they would close a cycle, nest deeper
// than kMaxNestedDepth or make one load read more than kMaxFilesPerLoad files; entries that enter
// states and run actions re-entrantly stop at kMaxNesting levels. Each refusal is reported.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/io/CFileId.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz {

class CGameStates;

namespace GameStates {
enum EEventType : s32 {
  kTransitionTaken = 0,  // an action matched
  kStateEntered = 1,
  kTriggerRun = 2,
  kActionRaised = 3,
};
}  // namespace GameStates

namespace gut {

class CStateGraph;
class CStateGraphNode;
class IGuiSystem;

// The body of a script function: without arguments or with the action's argument table.
class TTriggerCallback {
 public:
  using TPlain = dtl::delegate<void()>;
  using TWithTable = dtl::delegate<void(const CPropTable&)>;

  TTriggerCallback() = default;
  TTriggerCallback(const TPlain& plain) : mPlain(plain) {}
  TTriggerCallback(const TWithTable& withTable) : mWithTable(withTable) {}
  TTriggerCallback(void (*plain)()) : mPlain(plain) {}
  TTriggerCallback(void (*withTable)(const CPropTable&)) : mWithTable(withTable) {}

  // The table form when set, else the plain one, else nothing.
  void Invoke(const CPropTable& arguments) const {
    if (mWithTable) mWithTable(arguments);
    else if (mPlain) mPlain();
  }
  bool IsEmpty() const { return !mPlain && !mWithTable; }

 private:
  TPlain mPlain;
  TWithTable mWithTable;
};

// One entry of an action: a trigger or state name, and the arguments handed to a trigger.
struct TTriggerExecute {
  qot::HashStringNS mTarget;
  CPropTable mArguments;
};

struct TAction {
  qot::HashStringNS mName;  // "clock" for a clock action
  dtl::vector<TTriggerExecute> mEntries;
  u32 mSeconds = 0;  // clock actions only
};

struct TSetting {
  qot::HashStringNS mName;
  qot::HashStringNS mText;
  float mNumber = 0.0f;
  bool mIsText = false;
};

class CScreen {
 public:
  struct TLayerOrder {
    qot::HashStringNS mLayer;
    s32 mPosition = -1;  // the index of the last layout listed before the layer, -1 for none
  };

  dtl::vector<qot::HashStringNS> mModules;
  dtl::vector<qot::io::CFileId> mLayouts;
  dtl::vector<TLayerOrder> mLayerOrders;
  bool mPropagateInput = false;
  CStateGraphNode* mOwner = nullptr;
};

// A state of a states file, or a trigger registered by code.
class CStateGraphNode : public dtl::CRefCount {
 public:
  CStateGraphNode(CStateGraph* owner, const qot::HashStringNS& name) : mOwner(owner), mName(name) {}
  // Destroys the screen and the nested graph.
  ~CStateGraphNode() override;

  CScreen* mScreen = nullptr;
  CStateGraph* mNested = nullptr;
  TTriggerCallback mBody;
  dtl::vector<TAction> mActions;
  dtl::vector<TSetting> mSettings;
  CStateGraph* mOwner;
  qot::HashStringNS mName;
};

class CStateGraph {
 public:
  using TListener = dtl::delegate<void(GameStates::EEventType, const qot::HashStringNS&)>;
  using TNodeRef = dtl::CRefPtr<CStateGraphNode>;

  static constexpr u32 kMaxNestedDepth = 16;
  static constexpr u32 kMaxFilesPerLoad = 256;
  static constexpr u32 kMaxNesting = 32;

  CStateGraph() = default;
  ~CStateGraph();
  CStateGraph(const CStateGraph&) = delete;
  CStateGraph& operator=(const CStateGraph&) = delete;

  // Replaces the states by those of the file; triggers, listeners and common actions stay (the
  // file's common actions are appended). The first state becomes current without being entered.
  void Load(const qot::io::CFileId& file);
  // The same from a document already locked, read as the file named (for nested files' cycle check).
  void LoadDocument(const resLock& root, const qot::io::CFileId& file);
  // Enters a state of this graph or an enclosing one, else runs a trigger of that name. 1 when the
  // current state changed (or the trigger ran).
  int SetState(const qot::HashStringNS& name);
  // Offers the action to the current state, its nested graph first unless forced, then to the
  // common actions. 1 when handled.
  int ProcessAction(const qot::HashStringNS& action, bool force);
  // The first trigger of that name here or in an enclosing graph; 1 when one ran.
  int ExecuteTrigger(const qot::HashStringNS& name, const CPropTable& arguments);
  void AddTrigger(const qot::HashStringNS& name, const TTriggerCallback& body);
  // The first trigger of that name that has a body.
  void RemoveTrigger(const qot::HashStringNS& name);
  // The innermost current state's name; empty without a current state.
  qot::HashStringNS GetCurrentNodeName() const;

  // Empty delegates are ignored; an equal delegate may be added twice. Remove takes every equal one.
  void AddListener(const TListener& listener);
  void RemoveListener(const TListener& listener);
  // The parent's listeners first, up to the root, then this graph's.
  void NotifyListeners(GameStates::EEventType event, const qot::HashStringNS& name);

  bool IsWaitingForGui() const { return mWaitingForGui; }
  void SetWaitingForGui(bool waiting) { mWaitingForGui = waiting; }
  // The service clock actions and module activation go to (the root's); found through the
  // application when not set.
  void SetGameStates(CGameStates* states) { mGameStates = states; }

  CStateGraph* GetParent() const { return mParent; }
  u32 GetStateCount() const { return mStates.size(); }
  CStateGraphNode* GetState(u32 i) const { return mStates[i].get(); }
  s32 GetCurrentIndex() const { return mCurrent; }
  CStateGraphNode* GetCurrentNode() const {
    return mCurrent >= 0 && u32(mCurrent) < mStates.size() ? mStates[u32(mCurrent)].get() : nullptr;
  }
  u32 GetTriggerCount() const { return mTriggers.size(); }
  const dtl::vector<TAction>& GetCommonActions() const { return mCommonActions; }
  const qot::io::CFileId& GetFile() const { return mFile; }

 private:
  struct TLoadContext;

  CStateGraph* Root();
  CGameStates* GetGameStates();
  CStateGraphNode* FindState(const qot::HashStringNS& name) const;
  CStateGraphNode* FindTrigger(const qot::HashStringNS& name) const;
  bool ChainHasState(const qot::HashStringNS& name) const;
  bool ChainHasTrigger(const qot::HashStringNS& name) const;
  int SetState(const qot::HashStringNS& name, const CPropTable& arguments);
  int Enter(CStateGraphNode* state, const CPropTable& arguments);
  void RunEntries(const TAction& action);
  void ReportUnknown(const qot::HashStringNS& name);
  // Whether the current state here, an enclosing graph's current state or a graph's common actions
  // take the action.
  bool ChainAnswers(const qot::HashStringNS& action) const;
  // Names, once each, every action a layout of the state entered can send that nothing takes.
  void ReportUnansweredActions(const CStateGraphNode& state, IGuiSystem& gui);
  // Counts one level of re-entrant work; false (reported) beyond kMaxNesting.
  bool EnterNesting();
  void LeaveNesting() { --Root()->mNesting; }

  void LoadFrom(const qot::io::CFileId& file, TLoadContext& context);
  void LoadRoot(const resLock& root, const qot::io::CFileId& file, TLoadContext& context);
  void ReadState(CStateGraphNode* node, const resLock& value, TLoadContext& context);
  CScreen* ReadScreen(CStateGraphNode* node, const resLock& value);
  void ReadUi(CScreen& screen, const resLock& ui, bool allowFile);
  static void ReadActions(const resLock& actions, dtl::vector<TAction>& out);
  static void ReadEntry(const resLock& entry, TAction& action);

  dtl::vector<TNodeRef> mStates;
  dtl::vector<TNodeRef> mTriggers;
  s32 mCurrent = -1;
  CStateGraph* mParent = nullptr;
  CGameStates* mGameStates = nullptr;
  dtl::vector<TListener> mListeners;
  qot::io::CFileId mFile;
  bool mWaitingForGui = true;
  dtl::vector<TAction> mCommonActions;
  // The node that owns this nested graph; a call on the graph keeps it alive.
  CStateGraphNode* mOwnerNode = nullptr;
  // On the root: the depth of re-entrant work, and the names already reported as unknown.
  u32 mNesting = 0;
  dtl::vector<qot::HashStringNS> mReported;
  // On the root: the layouts and actions already reported as unanswered, as "layout|action".
  dtl::vector<qot::HashStringNS> mReportedActions;
};

}  // namespace gut
}  // namespace qoz

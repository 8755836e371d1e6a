#include "gut/CStateGraph.h"

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/GuiServices.h"
#include "qot/bindings/CExpose.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "res/CResLock.h"
#include "res/CResManager.h"
#include "res/ResToPropTable.h"
#include "sal/crt.h"

namespace qoz::gut {
namespace {

using qot::HashStringNS;
using NS = HashStringNS;

constexpr const char* kNames[] = {"VirtualUIs", "CommonActions",   "settings", "states", "ui",    "file", "Modules",
                                  "Actions",    "propagate_input", "trigger",  "clock",  "START", "INIT", "FINISH"};

// Made on each use: a name kept in a static would outlive a restart of the string tables.
NS Name(int which) { return NS(kNames[which]); }

// Keys are looked up by text: a text resource keys its dictionaries with strings, a binary one with
// ids, and the lookup by text finds either.
resLock Find(const resLock& dict, int which) { return dict.DictFind(kNames[which]); }
enum {
  kVirtualUIs,
  kCommonActions,
  kSettings,
  kStates,
  kUi,
  kFile,
  kModules,
  kActions,
  kPropagateInput,
  kTrigger,
  kClock,
  kStart,
  kInit,
  kFinish,
};

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// The resource of a states file through the engine when there is one, else the resource manager.
resLock LockFile(const qot::io::CFileId& file) {
  const resFileId id(file);
  CGameApp* app = CGameApp::GetInstance();
  if (app && app->GetEngine()) return app->GetEngine()->LockResource(id);
  res::CResManager* manager = qot::GetResManager();
  return manager && !id.IsEmpty() ? resLock(manager->Load(id)) : resLock();
}

// The argument table of an action entry: one value per pair, named by the key (an id, or a string in
// a text resource), with string values as case-sensitive hashed names and dictionaries as nested
// tables (no deeper than the resource reader's own bound); arrays stay locks on the resource.
void ToArguments(const resLock& dict, CPropTable& table, u32 depth) {
  for (u32 i = 0; i < dict.GetSize(); ++i) {
    const NS name = dict.DictKey(i).AsId(NS());
    if (name.IsEmpty()) continue;
    const resLock value = dict.DictVal(i);
    switch (value.GetType()) {
      case res::TYPE_UINT:
        table.Add<u32>(name, value.GetUInt());
        break;
      case res::TYPE_INT:
        table.Add<s32>(name, value.GetInt());
        break;
      case res::TYPE_FLOAT:
        table.Add<float>(name, value.GetFloat());
        break;
      case res::TYPE_STRING:
        table.Add<qot::HashStringCS>(name, qot::HashStringCS(value.AsString("")));
        break;
      case res::TYPE_ID:
        table.Add<NS>(name, value.GetId());
        break;
      case res::TYPE_FILEID:
        table.Add<resFileId>(name, value.AsFileId(resFileId()));
        break;
      case res::TYPE_ARRAY:
        table.Add<res::CResLock>(name, res::CResLock(value));
        break;
      case res::TYPE_DICT:
        if (depth < res::kMaxResToPropTableDepth) {
          CPropTable nested;
          nested.CreateBody();
          ToArguments(value, nested, depth + 1);
          table.Add<CPropTable>(name, nested);
        }
        break;
      default:
        break;
    }
  }
}

// Calls the listeners present when the pass starts, each while it is still registered.
void CallListeners(const dtl::vector<CStateGraph::TListener>& live, GameStates::EEventType event, const NS& name) {
  const dtl::vector<CStateGraph::TListener> snapshot = live;
  for (u32 i = 0; i < snapshot.size(); ++i) {
    bool present = false;
    for (u32 j = 0; j < live.size() && !present; ++j) present = live[j] == snapshot[i];
    if (present) snapshot[i](event, name);
  }
}

}  // namespace

struct CStateGraph::TLoadContext {
  dtl::vector<qot::io::CFileId> mOpen;  // the files being loaded, outermost first
  u32 mFiles = 0;
};

CStateGraphNode::~CStateGraphNode() {
  cfg::DestroyObject(0, mScreen);
  cfg::DestroyObject(0, mNested);
}

CStateGraph::~CStateGraph() {
  // A node that outlives the graph (held by a call in progress or a debug selection) no longer
  // refers to it.
  for (u32 i = 0; i < mStates.size(); ++i) mStates[i]->mOwner = nullptr;
  for (u32 i = 0; i < mTriggers.size(); ++i) mTriggers[i]->mOwner = nullptr;
}

CStateGraph* CStateGraph::Root() {
  CStateGraph* g = this;
  while (g->mParent) g = g->mParent;
  return g;
}

CGameStates* CStateGraph::GetGameStates() {
  CStateGraph* root = Root();
  if (!root->mGameStates) {
    CGameApp* app = CGameApp::GetInstance();
    root->mGameStates = app ? app->GetService<CGameStates>() : nullptr;
  }
  return root->mGameStates;
}

bool CStateGraph::EnterNesting() {
  CStateGraph* root = Root();
  if (root->mNesting >= kMaxNesting) {
    QOZ_ASSERT_MSG(false, "game states: actions and state entries nest deeper than %u levels; refused", kMaxNesting);
    return false;
  }
  ++root->mNesting;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

void CStateGraph::Load(const qot::io::CFileId& file) {
  TLoadContext context;
  LoadFrom(file, context);
}

void CStateGraph::LoadDocument(const resLock& root, const qot::io::CFileId& file) {
  TLoadContext context;
  LoadRoot(root, file, context);
}

void CStateGraph::LoadFrom(const qot::io::CFileId& file, TLoadContext& context) {
  LoadRoot(LockFile(file), file, context);
}

void CStateGraph::LoadRoot(const resLock& root, const qot::io::CFileId& file, TLoadContext& context) {
  mStates.clear();
  mCurrent = -1;
  mFile = file;
  ++context.mFiles;
  context.mOpen.push_back(file);
  IGuiSystem* gui = GetGuiSystem();
  for (u32 i = 0; i < root.GetSize() && root.GetType() == res::TYPE_DICT; ++i) {
    const NS key = root.DictKey(i).AsId(NS());
    const resLock value = root.DictVal(i);
    if (key == Name(kVirtualUIs)) {
      if (gui) gui->RegisterVirtualUIs(value);
    } else if (key == Name(kCommonActions)) {
      ReadActions(value, mCommonActions);
    } else {
      TNodeRef node(Create<CStateGraphNode>(this, key));
      if (!node) continue;
      mStates.push_back(node);
      ReadState(node.get(), value, context);
    }
  }
  context.mOpen.pop_back();
  mCurrent = mStates.empty() ? -1 : 0;
}

void CStateGraph::ReadState(CStateGraphNode* node, const resLock& value, TLoadContext& context) {
  const resLock settings = Find(value, kSettings);
  for (u32 i = 0; i < settings.GetSize() && settings.GetType() == res::TYPE_DICT; ++i) {
    TSetting setting;
    setting.mName = settings.DictKey(i).AsId(NS());
    const resLock cell = settings.DictVal(i);
    const u32 type = cell.GetType();
    setting.mIsText = type == res::TYPE_ID || type == res::TYPE_STRING;
    if (type == res::TYPE_ID) setting.mText = cell.GetId();
    else if (type == res::TYPE_STRING) setting.mText = NS(cell.AsString(""));
    else setting.mNumber = cell.AsFloat(0.0f);
    node->mSettings.push_back(setting);
  }
  const resLock nested = Find(value, kStates);
  if (nested.IsValid()) {
    const qot::io::CFileId file = resFileId(nested.AsFileId(resFileId())).GetFileId();
    bool refused = false;
    for (u32 i = 0; i < context.mOpen.size() && !refused; ++i) refused = context.mOpen[i] == file;
    if (refused) {
      QOZ_ASSERT_MSG(false, "states file \"%s\" includes itself through state \"%s\"; refused",
                     file.GetFullPathString().c_str(), node->mName.c_str());
    } else if (context.mOpen.size() >= kMaxNestedDepth) {
      refused = true;
      QOZ_ASSERT_MSG(false, "states files nest deeper than %u levels at state \"%s\"; refused", kMaxNestedDepth,
                     node->mName.c_str());
    } else if (context.mFiles >= kMaxFilesPerLoad) {
      refused = true;
      QOZ_ASSERT_MSG(false, "a states file loads more than %u nested files; \"%s\" refused", kMaxFilesPerLoad,
                     file.GetFullPathString().c_str());
    }
    CStateGraph* graph = Create<CStateGraph>();
    if (graph) {
      node->mNested = graph;
      graph->mParent = this;
      graph->mOwnerNode = node;
      // A refused file leaves the nested graph empty: its state enters nothing.
      if (!refused) graph->LoadFrom(file, context);
    }
  }
  node->mScreen = ReadScreen(node, value);
}

CScreen* CStateGraph::ReadScreen(CStateGraphNode* node, const resLock& value) {
  CScreen* screen = Create<CScreen>();
  if (!screen) return nullptr;
  screen->mOwner = node;
  ReadUi(*screen, Find(value, kUi), true);
  ReadActions(Find(value, kActions), node->mActions);
  const resLock modules = Find(value, kModules);
  for (u32 i = 0; i < modules.GetSize() && modules.GetType() == res::TYPE_ARRAY; ++i) {
    const NS name = modules.Item(i).AsId(NS());
    if (!name.IsEmpty()) screen->mModules.push_back(name);
  }
  screen->mPropagateInput = Find(value, kPropagateInput).AsBool(false);
  return screen;
}

void CStateGraph::ReadUi(CScreen& screen, const resLock& ui, bool allowFile) {
  const u32 type = ui.GetType();
  if (type == res::TYPE_FILEID || type == res::TYPE_ID) {
    screen.mLayouts.push_back(resFileId(ui.AsFileId(resFileId())).GetFileId());
  } else if (type == res::TYPE_ARRAY) {
    IGuiSystem* gui = GetGuiSystem();
    for (u32 i = 0; i < ui.GetSize(); ++i) {
      const resLock item = ui.Item(i);
      if (item.GetType() == res::TYPE_FILEID) {
        screen.mLayouts.push_back(resFileId(item.AsFileId(resFileId())).GetFileId());
      } else if (item.GetType() == res::TYPE_ID && gui) {
        const NS name = item.GetId();
        const qot::io::CFileId file(name.c_str());
        if (gui->IsVirtualUI(file)) {
          screen.mLayouts.push_back(file);
        } else if (gui->HasLayer(name)) {
          CScreen::TLayerOrder order;
          order.mLayer = name;
          order.mPosition = s32(screen.mLayouts.size()) - 1;
          screen.mLayerOrders.push_back(order);
        }
      }
    }
  } else if (type == res::TYPE_DICT && allowFile) {
    // The file's own "ui" is read in place of this one; it may not name a file again.
    const resLock file = LockFile(resFileId(Find(ui, kFile).AsFileId(resFileId())).GetFileId());
    ReadUi(screen, Find(file, kUi), false);
  }
}

void CStateGraph::ReadActions(const resLock& actions, dtl::vector<TAction>& out) {
  for (u32 i = 0; i < actions.GetSize() && actions.GetType() == res::TYPE_DICT; ++i) {
    TAction action;
    const resLock key = actions.DictKey(i);
    if (key.GetType() == res::TYPE_UINT) {
      action.mName = Name(kClock);
      action.mSeconds = key.GetUInt();
    } else if (key.GetType() == res::TYPE_ID || key.GetType() == res::TYPE_STRING) {
      action.mName = key.AsId(NS());
    }
    const resLock value = actions.DictVal(i);
    if (value.GetType() == res::TYPE_ARRAY) {
      for (u32 e = 0; e < value.GetSize(); ++e) ReadEntry(value.Item(e), action);
    } else {
      ReadEntry(value, action);
    }
    out.push_back(action);
  }
}

void CStateGraph::ReadEntry(const resLock& entry, TAction& action) {
  TTriggerExecute execute;
  if (entry.GetType() == res::TYPE_ID) {
    execute.mTarget = entry.GetId();
  } else if (entry.GetType() == res::TYPE_DICT) {
    execute.mTarget = Find(entry, kTrigger).AsId(NS());
    execute.mArguments.CreateBody();
    ToArguments(entry, execute.mArguments, 0);
  } else {
    return;
  }
  action.mEntries.push_back(execute);
}

// ---------------------------------------------------------------------------------------------
// Triggers and listeners

void CStateGraph::AddTrigger(const NS& name, const TTriggerCallback& body) {
  TNodeRef node(Create<CStateGraphNode>(this, name));
  if (!node) return;
  node->mBody = body;
  mTriggers.push_back(node);
}

void CStateGraph::RemoveTrigger(const NS& name) {
  for (u32 i = 0; i < mTriggers.size(); ++i) {
    if (mTriggers[i]->mName != name || mTriggers[i]->mBody.IsEmpty()) continue;
    mTriggers[i]->mOwner = nullptr;
    mTriggers.erase(mTriggers.begin() + i);
    return;
  }
}

void CStateGraph::AddListener(const TListener& listener) {
  if (listener) mListeners.push_back(listener);
}

void CStateGraph::RemoveListener(const TListener& listener) {
  if (!listener) return;
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CStateGraph::NotifyListeners(GameStates::EEventType event, const NS& name) {
  if (mParent) mParent->NotifyListeners(event, name);
  CallListeners(mListeners, event, name);
}

NS CStateGraph::GetCurrentNodeName() const {
  const CStateGraphNode* node = GetCurrentNode();
  if (!node) return NS();
  if (node->mNested && node->mNested->GetCurrentNode()) return node->mNested->GetCurrentNodeName();
  return node->mName;
}

CStateGraphNode* CStateGraph::FindState(const NS& name) const {
  for (u32 i = 0; i < mStates.size(); ++i)
    if (mStates[i]->mName == name) return mStates[i].get();
  return nullptr;
}

CStateGraphNode* CStateGraph::FindTrigger(const NS& name) const {
  for (u32 i = 0; i < mTriggers.size(); ++i)
    if (mTriggers[i]->mName == name) return mTriggers[i].get();
  return nullptr;
}

bool CStateGraph::ChainHasState(const NS& name) const {
  for (const CStateGraph* g = this; g; g = g->mParent)
    if (g->FindState(name)) return true;
  return false;
}

bool CStateGraph::ChainHasTrigger(const NS& name) const {
  for (const CStateGraph* g = this; g; g = g->mParent) {
    const CStateGraphNode* trigger = g->FindTrigger(name);
    if (trigger && !trigger->mBody.IsEmpty()) return true;
  }
  return false;
}

void CStateGraph::ReportUnknown(const NS& name) {
  if (name.IsEmpty()) return;
  dtl::vector<NS>& reported = Root()->mReported;
  for (u32 i = 0; i < reported.size(); ++i)
    if (reported[i] == name) return;
  reported.push_back(name);
  QOZ_ASSERT_MSG(false, "game states: \"%s\" names no state and no registered script function; nothing runs",
                 name.c_str());
}

bool CStateGraph::ChainAnswers(const NS& action) const {
  for (const CStateGraph* g = this; g; g = g->mParent) {
    if (const CStateGraphNode* node = g->GetCurrentNode())
      for (u32 a = 0; a < node->mActions.size(); ++a)
        if (node->mActions[a].mName == action) return true;
    for (u32 a = 0; a < g->mCommonActions.size(); ++a)
      if (g->mCommonActions[a].mName == action) return true;
  }
  return false;
}

void CStateGraph::ReportUnansweredActions(const CStateGraphNode& state, IGuiSystem& gui) {
  constexpr u32 kMaxReported = 1024;
  dtl::vector<NS>& reported = Root()->mReportedActions;
  for (u32 l = 0; l < state.mScreen->mLayouts.size(); ++l) {
    const qot::io::CFileId& layout = state.mScreen->mLayouts[l];
    dtl::vector<NS> actions;
    gui.CollectLayoutActions(layout, actions);
    for (u32 i = 0; i < actions.size(); ++i) {
      const NS& action = actions[i];
      if (action.IsEmpty() || ChainAnswers(action)) continue;
      char pair[600];
      sal::SPrintf(pair, s32(sizeof pair), "%.400s|%.180s", layout.GetFullPath(), action.c_str());
      const NS key(pair);
      bool known = false;
      for (u32 r = 0; r < reported.size() && !known; ++r) known = reported[r] == key;
      if (known || reported.size() >= kMaxReported || !reported.push_back(key)) continue;
      char line[700];
      sal::SPrintf(line, s32(sizeof line),
                   "game states: the layout \"%.400s\" of state \"%.120s\" sends \"%.120s\", which no state answers",
                   layout.GetFullPath(), state.mName.c_str(), action.c_str());
      sal::PrintLine(line);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Running

int CStateGraph::ExecuteTrigger(const NS& name, const CPropTable& arguments) {
  for (CStateGraph* g = this; g; g = g->mParent) {
    TNodeRef trigger(g->FindTrigger(name));
    if (!trigger || trigger->mBody.IsEmpty()) continue;
    if (!EnterNesting()) return 0;
    // The body may unregister its own trigger: the copy keeps what runs.
    const TTriggerCallback body = trigger->mBody;
    g->NotifyListeners(GameStates::kTriggerRun, name);
    body.Invoke(arguments);
    LeaveNesting();
    return 1;
  }
  return 0;
}

int CStateGraph::SetState(const NS& name) { return SetState(name, CPropTable()); }

int CStateGraph::SetState(const NS& name, const CPropTable& arguments) {
  for (CStateGraph* g = this; g; g = g->mParent) {
    if (CStateGraphNode* state = g->FindState(name)) return g->Enter(state, arguments);
  }
  return ExecuteTrigger(name, arguments);
}

int CStateGraph::Enter(CStateGraphNode* stateNode, const CPropTable& arguments) {
  if (!EnterNesting()) return 0;
  // Entering runs game code that may reload the graph: the nodes in use stay alive until the end,
  // and so does this graph when it is a nested one.
  const TNodeRef keepOwner(mOwnerNode);
  const TNodeRef state(stateNode);
  int answer = 0;
  qot::GetSelection("GameStates", true).Clear();
  CGameApp* app = CGameApp::GetInstance();
  if (CSettings* settings = app ? app->GetService<CSettings>() : nullptr) {
    for (u32 i = 0; i < state->mSettings.size(); ++i) {
      const TSetting& s = state->mSettings[i];
      if (s.mIsText) settings->SetString(s.mName, s.mText.c_str());
      else settings->SetFloat(s.mName, s.mNumber);
    }
  }
  if (!state->mBody.IsEmpty()) {
    const s32 before = mCurrent;
    NotifyListeners(GameStates::kTriggerRun, state->mName);
    state->mBody.Invoke(arguments);
    LeaveNesting();
    return mCurrent != before ? 1 : 0;
  }

  // Leaving the current state.
  const TNodeRef current(GetCurrentNode());
  if (current && current != state) {
    if (current->mNested) current->mNested->ProcessAction(Name(kFinish), true);
    for (u32 a = 0; a < current->mActions.size(); ++a) {
      if (current->mActions[a].mName != Name(kFinish)) continue;
      const TAction& finish = current->mActions[a];
      for (u32 e = 0; e < finish.mEntries.size(); ++e)
        if (ChainHasTrigger(finish.mEntries[e].mTarget))
          ExecuteTrigger(finish.mEntries[e].mTarget, finish.mEntries[e].mArguments);
    }
  }

  auto makeCurrent = [&] {
    for (u32 i = 0; i < mStates.size(); ++i)
      if (mStates[i] == state) mCurrent = s32(i);
  };
  if (state->mNested) {
    NotifyListeners(GameStates::kStateEntered, state->mName);
    makeCurrent();
    const int entered = state->mNested->SetState(Name(kStart), arguments);
    const int started = ProcessAction(Name(kStart), true);
    LeaveNesting();
    return entered | started;
  }

  const qotBindedObj bound = qotBindedObj::Make(state.get(), state.get());
  qot::GetSelection("GameStates", true).Select(bound);
  qot::GetSelection("CurrentStateGraphNode", true).Select(bound);
  if (!state->mScreen) {
    LeaveNesting();
    return 0;
  }
  NotifyListeners(GameStates::kStateEntered, state->mName);
  const TNodeRef previous(GetCurrentNode());
  makeCurrent();

  CGameStates* states = GetGameStates();
  if (states) {
    dtl::vector<NS> modules;
    dtl::vector<const CStateGraph*> chain;
    for (const CStateGraph* g = mParent; g; g = g->mParent) chain.push_back(g);
    for (u32 i = chain.size(); i-- > 0;) {
      const CStateGraphNode* outer = chain[i]->GetCurrentNode();
      if (!outer || !outer->mScreen) continue;
      for (u32 m = 0; m < outer->mScreen->mModules.size(); ++m) modules.push_back(outer->mScreen->mModules[m]);
    }
    for (u32 m = 0; m < state->mScreen->mModules.size(); ++m) modules.push_back(state->mScreen->mModules[m]);
    states->ActivateModules(modules);
    states->ResetClock();
  }
  ProcessAction(Name(kInit), true);

  if (IGuiSystem* gui = GetGuiSystem()) {
    dtl::vector<qot::io::CFileId> layouts;
    const CStateGraphNode* outer = mParent ? mParent->GetCurrentNode() : nullptr;
    if (outer && outer->mScreen)
      for (u32 i = 0; i < outer->mScreen->mLayouts.size(); ++i) layouts.push_back(outer->mScreen->mLayouts[i]);
    const u32 inherited = layouts.size();
    for (u32 i = 0; i < state->mScreen->mLayouts.size(); ++i) layouts.push_back(state->mScreen->mLayouts[i]);
    gui->SetLayouts(layouts, state->mScreen->mPropagateInput ? 0 : inherited);
    for (u32 i = 0; i < state->mScreen->mLayerOrders.size(); ++i)
      gui->SetLayerPosition(state->mScreen->mLayerOrders[i].mLayer, state->mScreen->mLayerOrders[i].mPosition);
    ReportUnansweredActions(*state, *gui);
  }
  Root()->mWaitingForGui = true;
  ProcessAction(Name(kStart), true);
  answer = previous != state ? 1 : 0;
  LeaveNesting();
  return answer;
}

int CStateGraph::ProcessAction(const NS& action, bool force) {
  const TNodeRef current(GetCurrentNode());
  if (!current) return 0;
  if (!EnterNesting()) return 0;
  const TNodeRef keepOwner(mOwnerNode);
  int handled = 0;
  NotifyListeners(GameStates::kActionRaised, action);
  if (current->mNested && !force && current->mNested->ProcessAction(action, false)) handled = 1;
  const bool isClock = action == Name(kClock);
  for (u32 a = 0; a < current->mActions.size() && !handled; ++a) {
    const TAction& candidate = current->mActions[a];
    if (candidate.mName != action) continue;
    if (isClock) {
      CGameStates* states = GetGameStates();
      if (!states || s64(candidate.mSeconds) != s64(states->GetLastSecond())) continue;
    } else {
      NotifyListeners(GameStates::kTransitionTaken, action);
    }
    RunEntries(candidate);
    handled = 1;
  }
  for (u32 a = 0; a < mCommonActions.size() && !handled; ++a) {
    if (mCommonActions[a].mName != action) continue;
    // The list may grow while the entries run (a trigger that loads a states file): run a copy.
    const TAction common = mCommonActions[a];
    NotifyListeners(GameStates::kTransitionTaken, action);
    RunEntries(common);
    handled = 1;
  }
  LeaveNesting();
  return handled;
}

void CStateGraph::RunEntries(const TAction& action) {
  for (u32 e = 0; e < action.mEntries.size(); ++e) {
    const TTriggerExecute& entry = action.mEntries[e];
    if (ChainHasTrigger(entry.mTarget)) {
      ExecuteTrigger(entry.mTarget, entry.mArguments);
    } else if (ChainHasState(entry.mTarget)) {
      SetState(entry.mTarget);
    } else {
      ReportUnknown(entry.mTarget);
    }
  }
}

}  // namespace qoz::gut

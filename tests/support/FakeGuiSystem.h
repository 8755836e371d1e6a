#pragma once
// A GUI system for tests of the application framework: it records what it is asked (scheduled calls,
// input, layouts, layer moves, virtual UIs) and lets the test send listener events and set answers.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "gut/GuiServices.h"

namespace qoz::test {

class FakeGuiSystem : public gut::IGuiSystem {
 public:
  FakeGuiSystem() { gut::SetGuiSystem(this); }
  ~FakeGuiSystem() override {
    if (gut::GetGuiSystem() == this) gut::SetGuiSystem(nullptr);
  }

  void UpdateScheduled(u32 ms) override { updates.push_back(ms); }
  void RenderScheduled(u32) override { ++renders; }
  bool ProcessInput(qot::input::TInputEvent& event) override {
    inputs.push_back(event.mKind);
    if (trace) trace->push_back("gui");
    return consumeInput;
  }
  void AddListener(const TListener& listener) override {
    for (const TListener& l : listeners)
      if (l == listener) return;
    listeners.push_back(listener);
  }
  void RemoveListener(const TListener& listener) override {
    for (size_t i = 0; i < listeners.size(); ++i)
      if (listeners[i] == listener) {
        listeners.erase(listeners.begin() + long(i));
        return;
      }
  }
  bool SetLayouts(const dtl::vector<qot::io::CFileId>& list, u32 firstInput) override {
    layouts.clear();
    for (u32 i = 0; i < list.size(); ++i) {
      const char* path = list[i].GetFullPath();
      layouts.push_back(path ? path : "");
    }
    firstInputLayout = firstInput;
    ++setLayoutsCalls;
    return true;
  }
  void SetLayerPosition(const qot::HashStringNS& layer, s32 position) override {
    layerMoves.push_back(std::string(layer.c_str()) + "@" + std::to_string(position));
  }
  void RegisterVirtualUIs(const resLock& description) override {
    // A flat array of pairs: the virtual UI's file id, then its layouts.
    for (u32 i = 0; i + 1 < description.GetSize(); i += 2) {
      const char* path = description.Item(i).AsFileId(resFileId()).GetFullPath();
      if (path && path[0]) virtualUIs.push_back(path);
    }
  }
  bool IsVirtualUI(const qot::io::CFileId& id) override {
    const char* path = id.GetFullPath();
    for (const std::string& v : virtualUIs)
      if (path && v == path) return true;
    return false;
  }
  bool HasLayer(const qot::HashStringNS& name) override {
    for (const std::string& l : layers)
      if (qot::HashStringNS(l.c_str()) == name) return true;
    return false;
  }
  gui::CGameDataManager* GetGameDataManager() override { return &dataManager; }
  void CollectLayoutActions(const qot::io::CFileId& layout, dtl::vector<qot::HashStringNS>& names) override {
    std::string path = layout.GetFullPath() ? layout.GetFullPath() : "";
    for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto found = layoutActions.find(path);
    if (found == layoutActions.end()) return;
    for (const std::string& action : found->second) names.push_back(qot::HashStringNS(action.c_str()));
  }

  // Sends a listener event to every listener registered now; the last answer.
  int Send(int kind, const char* name) {
    const std::vector<TListener> now = listeners;
    int answer = 0;
    for (const TListener& l : now) answer = l(kind, qot::HashStringNS(name));
    return answer;
  }
  int SendAction(const char* name) { return Send(kEventAction, name); }
  void DrawFrame() { Send(kEventFrameDrawn, ""); }

  std::vector<u32> updates;
  int renders = 0;
  std::vector<s32> inputs;
  bool consumeInput = false;
  std::vector<std::string>* trace = nullptr;
  std::vector<TListener> listeners;
  std::vector<std::string> layouts;
  u32 firstInputLayout = 0;
  int setLayoutsCalls = 0;
  std::vector<std::string> layerMoves;
  std::vector<std::string> virtualUIs;
  std::vector<std::string> layers;
  // The actions each layout's controls send, by its path in lower case.
  std::map<std::string, std::vector<std::string>> layoutActions;
  gui::CGameDataManager dataManager;
};

}  // namespace qoz::test

#pragma once
// An exposer that writes every call it receives as one line of text, for tests of the exposer core
// and of what reaches the tools.
#include <string>
#include <vector>

#include "qot/bindings/CExpose.h"

namespace qoz::test {

class CExposerRecorder : public IExposer {
 public:
  std::vector<std::string> mCalls;
  int mMsgBoxAnswer = 0;
  bool mInputAnswer = false;
  // The parameters of the last RefreshAttach.
  CPropTable mLastRefresh;
  std::vector<qotBindedObj> mRefreshed;

  void Clear() {
    mCalls.clear();
    mRefreshed.clear();
  }
  void Log(const std::string& text) { mCalls.push_back(text); }
  static std::string Text(const qot::HashStringNS& s) { return s.c_str(); }

  int ShowMsgBox(const qot::HashStringNS& text, const qot::HashStringNS&, int, int) override {
    Log("MsgBox " + Text(text));
    return mMsgBoxAnswer;
  }
  bool QueryUserValue(CPropTable&, const qot::HashStringNS&) override {
    Log("Query");
    return mInputAnswer;
  }
  void RegisterImage(unsigned int w, unsigned int h, const GVec4<unsigned char>*, const qot::HashStringNS& name) override {
    Log("RegisterImage " + Text(name) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void UnRegisterImage(const qot::HashStringNS& name) override { Log("UnRegisterImage " + Text(name)); }
  void Attach(const qotBB_Attach& attach) override { Log("Attach " + Text(attach.GetAttachId())); }
  void Detach(const qot::HashStringNS& id) override { Log("Detach " + Text(id)); }
  void RefreshAttach(const qot::HashStringNS& id, const CPropTable& params, int flag) override {
    mLastRefresh = params;
    Log("RefreshAttach " + Text(id) + " " + std::to_string(flag));
  }
  void SendAttachCmd(const qot::HashStringNS& id, const CPropTable& command) override {
    qot::HashStringNS cmd;
    command.GetValue<qot::HashStringNS>("Command", cmd);
    Log("SendAttachCmd " + Text(id) + " " + Text(cmd));
  }
  void RefreshBinding(const qotBindedObj& object) override {
    mRefreshed.push_back(object);
    Log("RefreshBinding");
  }
  void RefreshBindingsType(u32) override { Log("RefreshBindingsType"); }
  void DeleteBindedObj(const qotBindedObj&) override { Log("DeleteBindedObj object"); }
  void DeleteBindedObj(const void*) override { Log("DeleteBindedObj address"); }
  void FocusAttachedControl(const qot::HashStringNS& id) override { Log("Focus " + Text(id)); }
  void StartLoadingLock(const qotBB&) override { Log("StartLoadingLock"); }
  void StopLoadingLock() override { Log("StopLoadingLock"); }
  void BeginLayoutEdit() override { Log("BeginLayoutEdit"); }
  void EndLayoutEdit() override { Log("EndLayoutEdit"); }
  bool IsInsideLayoutEdit() override { return false; }
  qotBindedObj GetFileSystemRoot() override { return qotBindedObj(); }
  void SetFileSystemRoot(const qotBindedObj& root) override {
    Log(root.IsValid() ? "SetFileSystemRoot" : "SetFileSystemRoot empty");
  }
  qot::HashStringNS GetExposerName() override { return qot::HashStringNS(); }

  // The calls without the core's notices about itself.
  std::vector<std::string> WithoutNotices() const {
    std::vector<std::string> out;
    for (const std::string& call : mCalls)
      if (call.rfind("RefreshBinding", 0) != 0) out.push_back(call);
    return out;
  }
};

}  // namespace qoz::test

#pragma once
// Records the names of the GL functions the graphics back end calls, through its dispatch hook, for
// the life of the object. Include only from suites that link the graphics module.
#include <algorithm>
#include <string>
#include <vector>

#include "gal/gles20/GLDispatch.h"

namespace qoz::test {

class GLCallLog {
 public:
  GLCallLog() : mPrevious(gal::gles20::gGLCallHook) {
    Current() = this;
    gal::gles20::gGLCallHook = &Note;
  }
  ~GLCallLog() {
    gal::gles20::gGLCallHook = mPrevious;
    Current() = nullptr;
  }
  GLCallLog(const GLCallLog&) = delete;
  GLCallLog& operator=(const GLCallLog&) = delete;

  const std::vector<std::string>& Calls() const { return mCalls; }
  size_t Count(const std::string& name) const { return std::count(mCalls.begin(), mCalls.end(), name); }
  // Calls other than the error and string queries, which many steps make only to check themselves.
  size_t StateCalls() const {
    return std::count_if(mCalls.begin(), mCalls.end(), [](const std::string& c) { return c != "glGetError"; });
  }
  void Clear() { mCalls.clear(); }

 private:
  static GLCallLog*& Current() {
    static GLCallLog* current = nullptr;
    return current;
  }
  static void Note(const char* name) {
    if (GLCallLog* log = Current()) log->mCalls.emplace_back(name);
  }

  gal::gles20::TGLCallHook mPrevious;
  std::vector<std::string> mCalls;
};

}  // namespace qoz::test

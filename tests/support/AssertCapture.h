#pragma once
// Collects engine assertion reports for the life of the object, then restores the previous handler.
#include <string>
#include <vector>

#include "qot/debug/assert.h"

namespace qoz::test {

struct TAssertReport {
  std::string expression;
  std::string message;
};

class AssertCapture {
 public:
  AssertCapture() : mPrevious(qot::dbg::GetAssertHandler()) {
    Current() = this;
    qot::dbg::SetAssertHandler(&Handle);
  }
  ~AssertCapture() {
    qot::dbg::SetAssertHandler(mPrevious);
    Current() = nullptr;
  }
  AssertCapture(const AssertCapture&) = delete;
  AssertCapture& operator=(const AssertCapture&) = delete;

  const std::vector<TAssertReport>& Reports() const { return mReports; }
  void Clear() { mReports.clear(); }

 private:
  static AssertCapture*& Current() {
    static AssertCapture* current = nullptr;
    return current;
  }
  static void Handle(u8*, int, int, u32, const char*, int, const char* expression, const char* message) {
    if (AssertCapture* c = Current()) c->mReports.push_back({expression ? expression : "", message ? message : ""});
  }

  qot::dbg::TAssertHandler mPrevious;
  std::vector<TAssertReport> mReports;
};

}  // namespace qoz::test

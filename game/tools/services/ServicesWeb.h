#pragma once
// The plain web server as the program plays it, under /web/: GET and HEAD of the files of one
// folder (the content server the game's download fetches from), with their length and
// "Last-Modified"; a GET whose "If-Modified-Since" is not older than the file answers 304 without
// the file; 404 for anything else. A
// request never reaches outside the folder: "." and ".." segments, a segment holding a "/" or "\"
// (sent encoded) and a file that resolves (through symbolic links) outside the folder are refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Services.h"

namespace quill::services {

// "Sun, 06 Nov 1994 08:49:37 GMT" to Unix seconds; false for any other text.
bool ParseHttpDate(const std::string& text, int64_t& seconds);
std::string FormatHttpDate(int64_t seconds);

class CWebService {
 public:
  // The largest file served; a larger one answers 404 like a missing one.
  static constexpr size_t kMaxFileBytes = 64u << 20;

  // The folder served; false (nothing served) when it is not a folder. Empty: nothing is served.
  bool SetRoot(const std::string& folder, std::string& error);
  bool HasRoot() const { return !mRoot.empty(); }
  THttpReply Handle(const THttpRequest& request) const;

 private:
  std::string mRoot;  // resolved, without a trailing "/"
};

}  // namespace quill::services

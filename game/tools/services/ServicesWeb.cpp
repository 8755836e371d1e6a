#include "ServicesWeb.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace quill::services {
namespace {

THttpReply NotFound() {
  THttpReply reply;
  reply.status = 404;
  reply.body = "{\"SERVER_ERROR\":\"no such file\"}";
  return reply;
}

bool Resolve(const std::string& path, std::string& out) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  out = resolved;
  return true;
}

bool IsPlainSegment(const std::string& segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  for (char c : segment)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

bool CWebService::SetRoot(const std::string& folder, std::string& error) {
  mRoot.clear();
  if (folder.empty()) return true;
  std::string resolved;
  struct stat info {};
  if (!Resolve(folder, resolved) || stat(resolved.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "\"" + folder + "\" is not a folder";
    return false;
  }
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  mRoot = resolved;
  return true;
}

THttpReply CWebService::Handle(const THttpRequest& request) const {
  const auto& seg = request.segments;
  if (mRoot.empty() || request.method != "GET" || seg.size() < 2 || seg[0] != "web") return NotFound();
  std::string path = mRoot;
  for (size_t i = 1; i < seg.size(); ++i) {
    if (!IsPlainSegment(seg[i])) return NotFound();
    path += "/" + seg[i];
  }
  // Symbolic links inside the folder are followed only while they stay inside it.
  std::string resolved;
  const std::string inside = mRoot == "/" ? mRoot : mRoot + "/";
  if (!Resolve(path, resolved) || resolved.compare(0, inside.size(), inside) != 0) return NotFound();
  struct stat info {};
  if (stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > kMaxFileBytes)
    return NotFound();
  FILE* file = std::fopen(resolved.c_str(), "rb");
  if (!file) return NotFound();
  THttpReply reply;
  reply.contentType = "application/octet-stream";
  reply.body.resize(size_t(info.st_size));
  const size_t read = reply.body.empty() ? 0 : std::fread(&reply.body[0], 1, reply.body.size(), file);
  std::fclose(file);
  // A file that shrank while it was read is not served cut.
  if (read != reply.body.size()) return NotFound();
  return reply;
}

}  // namespace quill::services

#include "ServicesWeb.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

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

bool ParseHttpDate(const std::string& text, int64_t& seconds) {
  // The one form HTTP/1.1 senders use: "Sun, 06 Nov 1994 08:49:37 GMT".
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char weekday[4] = {}, month[4] = {}, zone[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  if (text.size() != 29 ||
      std::sscanf(text.c_str(), "%3[A-Za-z], %d %3s %d %d:%d:%d %3s%n", weekday, &day, month, &year, &hour, &minute,
                  &second, zone, &used) != 8 ||
      used != 29 || std::string(zone) != "GMT")
    return false;
  int m = -1;
  for (int i = 0; i < 12; ++i)
    if (std::string(month) == kMonths[i]) m = i;
  if (m < 0 || day < 1 || day > 31 || year < 1970 || year > 9999 || hour > 23 || minute > 59 || second > 60 ||
      hour < 0 || minute < 0 || second < 0)
    return false;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = m;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  seconds = int64_t(timegm(&t));
  return true;
}

std::string FormatHttpDate(int64_t seconds) {
  const std::time_t t = std::time_t(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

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
  if (mRoot.empty() || (request.method != "GET" && request.method != "HEAD") || seg.size() < 2 || seg[0] != "web")
    return NotFound();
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
  // A file not changed since the stamp the client holds is not sent again.
  const std::string lastModified = FormatHttpDate(int64_t(info.st_mtime));
  int64_t since = 0;
  if (request.method == "GET" && ParseHttpDate(request.Header("if-modified-since"), since) &&
      int64_t(info.st_mtime) <= since) {
    THttpReply reply;
    reply.status = 304;
    reply.contentType = "application/octet-stream";
    reply.headers = "Last-Modified: " + lastModified + "\r\n";
    return reply;
  }
  // The file is sent as it is read (the server's writer), so its first bytes go out at once and a
  // large one is never held whole.
  std::shared_ptr<std::FILE> file(std::fopen(resolved.c_str(), "rb"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file) return NotFound();
  THttpReply reply;
  reply.contentType = "application/octet-stream";
  reply.file = file;
  reply.fileBytes = size_t(info.st_size);
  reply.headers = "Last-Modified: " + lastModified + "\r\n";
  return reply;
}

}  // namespace quill::services

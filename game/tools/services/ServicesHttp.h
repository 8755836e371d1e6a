#pragma once
// The services program's HTTP/1.1 reader and writer. Requests come from whoever reaches the port,
// so the reader bounds everything: the header block, the body (only with Content-Length; chunked
// bodies are refused), the number and length of path segments. Path segments are split at "/"
// first and then percent-decoded, so an encoded "/" stays inside its segment.
#include <cstddef>
#include <string>
#include <vector>

namespace quill::services {

constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr size_t kMaxBodyBytes = 1024 * 1024;
constexpr size_t kMaxSegments = 16;
constexpr size_t kMaxSegmentBytes = 512;

struct THttpRequest {
  std::string method;
  std::string path;  // as sent, without the query
  std::string query;
  std::vector<std::string> segments;  // decoded, empty ones dropped
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  bool keepAlive = true;
  // The caller's address as text ("a.b.c.d"), as the connection tells it.
  std::string peer;

  // The value of a header (name in lower case), "" when absent.
  const std::string& Header(const char* name) const;
};

enum class EHttpParse { Incomplete, Complete, Bad };

struct THttpParseResult {
  EHttpParse state = EHttpParse::Incomplete;
  size_t consumed = 0;  // bytes of the input the complete request took
  int status = 0;       // for Bad: the status to answer with (400, 413, 431, 501)
  std::string error;
};

// Reads one request from the front of the bytes. Empty lines before the request line are skipped
// (a client may end a body with an extra line end).
THttpParseResult ParseHttpRequest(const char* data, size_t size, THttpRequest& out);

// Decodes %XX escapes; false for a malformed escape or a decoded NUL.
bool PercentDecode(const std::string& in, std::string& out);
// Escapes everything but unreserved characters.
std::string PercentEncode(const std::string& in);

// The response text: status line, content type (JSON unless given), length, connection header and body.
// Extra header lines (each ending in CR LF) go before the empty line; a head-only answer keeps the
// body's length but not its bytes (the answer to HEAD).
std::string HttpResponse(int status, const std::string& body, bool keepAlive, const std::string& contentType = "",
                         const std::string& extraHeaders = "", bool headOnly = false);
// The same answer's header block alone, for a body of that length sent after it.
std::string HttpResponseHead(int status, size_t bodyBytes, bool keepAlive, const std::string& contentType = "",
                             const std::string& extraHeaders = "");
const char* HttpReason(int status);

}  // namespace quill::services

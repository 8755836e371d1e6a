#include "ServicesHttp.h"

#include <cstring>

namespace quill::services {

namespace {

THttpParseResult Bad(int status, const char* error) {
  THttpParseResult r;
  r.state = EHttpParse::Bad;
  r.status = status;
  r.error = error;
  return r;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'*+-.^_`|~", c);
}

}  // namespace

const std::string& THttpRequest::Header(const char* name) const {
  static const std::string kEmpty;
  for (const auto& h : headers)
    if (h.first == name) return h.second;
  return kEmpty;
}

bool PercentDecode(const std::string& in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = char(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

std::string PercentEncode(const std::string& in) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : in) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

THttpParseResult ParseHttpRequest(const char* data, size_t size, THttpRequest& out) {
  THttpParseResult result;
  size_t start = 0;
  while (start + 1 < size && data[start] == '\r' && data[start + 1] == '\n') start += 2;
  if (start < size && data[start] == '\n') ++start;
  // Blank lines count against the header's bound: an endless run of them is no request.
  if (start > kMaxHeaderBytes) return Bad(400, "no request line");
  // The header ends at the first blank line; it must come within the bound.
  const size_t limit = size - start < kMaxHeaderBytes ? size - start : kMaxHeaderBytes;
  size_t end = std::string::npos;
  for (size_t i = start; i < start + limit && i + 3 < size; ++i)
    if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n') {
      end = i;
      break;
    }
  if (end == std::string::npos || end - start > kMaxHeaderBytes) {
    if (size - start > kMaxHeaderBytes) return Bad(431, "request header too large");
    return result;
  }
  const std::string head(data + start, end - start);
  for (unsigned char c : head)
    if ((c < 32 && c != '\r' && c != '\n' && c != '\t') || c == 127) return Bad(400, "control character in header");

  out = THttpRequest();
  size_t lineEnd = head.find("\r\n");
  const std::string line = head.substr(0, lineEnd);
  const size_t s1 = line.find(' ');
  const size_t s2 = s1 == std::string::npos ? std::string::npos : line.find(' ', s1 + 1);
  if (s1 == std::string::npos || s2 == std::string::npos || line.find(' ', s2 + 1) != std::string::npos)
    return Bad(400, "malformed request line");
  out.method = line.substr(0, s1);
  const std::string target = line.substr(s1 + 1, s2 - s1 - 1);
  const std::string version = line.substr(s2 + 1);
  if (out.method.empty()) return Bad(400, "malformed request line");
  for (char c : out.method)
    if (!IsTokenChar(c)) return Bad(400, "malformed method");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Bad(400, "unsupported protocol");
  if (target.empty() || target[0] != '/') return Bad(400, "request target must be a path");
  const size_t q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) out.query = target.substr(q + 1);
  size_t from = 1;
  while (from <= out.path.size()) {
    size_t slash = out.path.find('/', from);
    if (slash == std::string::npos) slash = out.path.size();
    if (slash > from) {
      if (slash - from > kMaxSegmentBytes * 3) return Bad(400, "path segment too long");
      std::string decoded;
      if (!PercentDecode(out.path.substr(from, slash - from), decoded)) return Bad(400, "malformed escape in path");
      if (decoded.size() > kMaxSegmentBytes) return Bad(400, "path segment too long");
      if (out.segments.size() >= kMaxSegments) return Bad(400, "too many path segments");
      out.segments.push_back(std::move(decoded));
    }
    from = slash + 1;
  }

  out.keepAlive = version == "HTTP/1.1";
  bool hasLength = false;
  size_t length = 0;
  while (lineEnd != std::string::npos) {
    const size_t next = head.find("\r\n", lineEnd + 2);
    const std::string h = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    lineEnd = next;
    if (h.empty()) continue;
    const size_t colon = h.find(':');
    if (colon == std::string::npos || colon == 0) return Bad(400, "malformed header line");
    std::string name = h.substr(0, colon);
    for (char& c : name) {
      if (!IsTokenChar(c)) return Bad(400, "malformed header name");
      c = Lower(c);
    }
    std::string value = Trim(h.substr(colon + 1));
    if (out.headers.size() >= 64) return Bad(431, "too many headers");
    if (name == "content-length") {
      if (value.empty() || value.size() > 10 || hasLength) return Bad(400, "bad content length");
      size_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') return Bad(400, "bad content length");
        n = n * 10 + size_t(c - '0');
      }
      if (n > kMaxBodyBytes) return Bad(413, "request body too large");
      hasLength = true;
      length = n;
    } else if (name == "transfer-encoding") {
      return Bad(501, "chunked request bodies are not taken");
    } else if (name == "connection") {
      std::string v = value;
      for (char& c : v) c = Lower(c);
      if (v == "close") out.keepAlive = false;
      if (v == "keep-alive") out.keepAlive = true;
    }
    out.headers.emplace_back(std::move(name), std::move(value));
  }
  const size_t bodyAt = end + 4;
  if (size - bodyAt < length) return result;
  out.body.assign(data + bodyAt, length);
  result.state = EHttpParse::Complete;
  result.consumed = bodyAt + length;
  return result;
}

const char* HttpReason(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

std::string HttpResponseHead(int status, size_t bodyBytes, bool keepAlive, const std::string& contentType,
                             const std::string& extraHeaders) {
  return "HTTP/1.1 " + std::to_string(status) + " " + HttpReason(status) + "\r\nContent-Type: " +
         (contentType.empty() ? std::string("application/json") : contentType) +
         "\r\nContent-Length: " + std::to_string(bodyBytes) + "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") +
         "\r\n" + extraHeaders + "\r\n";
}

std::string HttpResponse(int status, const std::string& body, bool keepAlive, const std::string& contentType,
                         const std::string& extraHeaders, bool headOnly) {
  std::string out = HttpResponseHead(status, body.size(), keepAlive, contentType, extraHeaders);
  if (!headOnly) out += body;
  return out;
}

}  // namespace quill::services

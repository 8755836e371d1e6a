// The answer of a web server as the URL services read it, arriving in pieces whose sizes the first
// bytes choose: whatever it holds, the reader ends waiting, complete, refused or over its bound,
// and never holds a body larger than its bound. A download hands its body on as it comes (the third
// bit of the first byte), and past its header receives it into its own storage: the bound and the
// length then hold for what was handed on and kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Social/url/CHttpAnswer.h"

using qoz::social::url::CHttpAnswer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint32_t maxBody = 1u + (data[0] % 2 ? 64u : 65536u);
  const bool head = data[1] & 1;
  const uint32_t piece = 1u + data[1] / 2u;
  const bool streamed = data[0] & 4;
  CHttpAnswer answer;
  answer.Reset(maxBody, head);
  CHttpAnswer::EResult result = CHttpAnswer::kWaiting;
  for (size_t at = 2; at < size && result == CHttpAnswer::kWaiting;) {
    const uint32_t n = uint32_t(size - at < piece ? size - at : piece);
    // A download past its header receives the body into its own storage: only the count arrives.
    const bool direct = streamed && answer.GetStatus() == 200 && answer.TakesBodyDirect();
    const int64_t kept = direct ? answer.TakeDirect(n) : 0;
    if (kept > int64_t(n)) std::abort();
    if (direct ? kept < 0 : !answer.Feed(data + at, n)) result = CHttpAnswer::kTooLarge;
    else result = answer.Parse(false);
    if (streamed && result == CHttpAnswer::kWaiting && answer.GetHeaderEnd() >= 0 && answer.GetStatus() == 200)
      answer.TakeBody();
    at += n;
  }
  if (result == CHttpAnswer::kWaiting) result = answer.Parse(true);
  if (answer.GetBody().size() > maxBody || answer.GetBodyTotal() > maxBody) std::abort();
  if (result == CHttpAnswer::kComplete && answer.GetStatus() < 100) std::abort();
  if (result == CHttpAnswer::kComplete && answer.GetContentLength() >= 0 && !answer.IsChunked() &&
      answer.GetStatus() != 304 && answer.GetStatus() != 204 && !head &&
      int64_t(answer.GetBodyTotal()) != answer.GetContentLength())
    std::abort();
  return 0;
}

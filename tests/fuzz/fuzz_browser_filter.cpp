// The in-game browser's navigation filter sees every address a page asks for, and its configuration
// may come with downloaded content: whatever the address and lists, the answer is one of the three,
// "qoz:close" and over-long addresses are refused, and only what the filter sends outside is a web
// address the platform would open. The configuration section yields bounded names and frames.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <strings.h>

#include "Social/CBrowser.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"
#include "res/resLock.h"
#include "sal/open_url.h"

using namespace qoz;
using namespace qoz::social::url;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input: address, then prefix and full entries, separated by newlines; the first byte's low
  // bit is the "open outside" flag.
  if (size == 0) return 0;
  const bool outside = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TTexts parts[3];
  size_t start = 0;
  for (u32 part = 0; start <= text.size();) {
    const size_t end = text.find('\n', start);
    const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    parts[part].push_back(TText(piece.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
    part = part == 0 ? 1 : (part == 1 ? 2 : 1);
  }
  const char* address = parts[0].empty() ? "" : parts[0][0].c_str();
  const ENavigation answer = FilterNavigation(address, parts[1], parts[2], outside);
  if (answer > kNavigationOpenOutside) abort();
  if (std::string(address) == "qoz:close" && answer != kNavigationRefuse) abort();
  if (std::string(address).size() > kMaxNavigationURL && answer != kNavigationRefuse) abort();
  if (answer == kNavigationOpenOutside && !outside) abort();
  // Only web addresses may leave the game, whatever a page asks for.
  if (sal::IsOpenableURL(address) && strncasecmp(address, "http", 4) != 0) abort();

  // The same bytes as a configuration document.
  qot::CMemInputStream in(reinterpret_cast<const char*>(data), u32(size));
  res::CRes document;
  if (res::ParseTextToRes(&in, document)) {
    CBrowser browser;
    browser.LoadConfiguration(resLock(&document));
    const TBrowserFrames frames = ComputeBrowserFrames(browser, 480, 320);
    if (frames.mWebView[2] < 0 || frames.mWebView[3] < 0) abort();
    if (browser.mWhenToCallPopUp > CBrowser::kPopUpWhenExecuted) abort();
  }
  return 0;
}

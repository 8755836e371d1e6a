#pragma once
// The page loader this desktop's web view borrows (sal::SetWebPageLoader): each address the view's
// owner lets load is fetched with the engine's HTTP client, a redirect's address goes back to the
// owner's navigation callback, and a page that cannot be fetched ends the view through its close
// path. Nothing is drawn: the view's owner learns where the page went, which is what the Twitter
// window and the in-game browser act on. Main thread; the network update moves the fetches on.
#include "qot/dtl/string.h"
#include "sal/types.h"

namespace qoz::social::url {

class CWebPageLoader {
 public:
  // A page and its headers are read up to this many bytes; a larger one is a page that failed.
  static constexpr u32 kMaxPageBytes = 1024 * 1024;
  static constexpr u32 kMaxAddress = 4096;

  // Installs the loader into the platform's web view (again after a Remove); idempotent.
  static void Install();
  // Cancels every fetch and takes the loader out of the web view.
  static void Remove();
  static bool IsInstalled();
  // Fetches under way (tests).
  static u32 GetLoadCount();

  // The address a redirect names, resolved against the page's address: an absolute address as it
  // is, "/path" on the page's scheme and host, "//host/path" on its scheme; empty for anything else
  // (no Location, too long, control characters). Public for the tests and the fuzz target.
  static dtl::string ResolveLocation(const char* header, u32 headerSize, const char* pageAddress);
  // The status of a response header ("HTTP/1.x NNN ..."); -1 when there is none.
  static s32 ReadStatus(const u8* header, u32 size);
};

}  // namespace qoz::social::url

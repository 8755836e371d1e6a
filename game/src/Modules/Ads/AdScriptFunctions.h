#pragma once
// What the free-gold script functions make of outside texts: a URL-table entry with its argument,
// and the page the web view shows.
#include "qot/types.h"

namespace qoz::game::script {

// A page's address holds at most 255 characters; a longer one is cut.
constexpr u32 kPageAddressSize = 256;
// The page text read back from the web view is searched only up to this size (the page loader's own
// bound); a larger one is not read at all.
constexpr u32 kMaxPageTextBytes = 1024 * 1024;

// The entry with its first "%s" replaced by the argument; any other '%' is kept as it stands.
void FormatPageAddress(const char* entry, const char* argument, char (&out)[kPageAddressSize]);
// The feedback form has been sent: the page's text is not empty, within the bound, and has no submit
// control any more (neither 'type="submit"' nor 'name="submit"').
bool IsFeedbackSent(const char* page, u32 length);

}  // namespace qoz::game::script

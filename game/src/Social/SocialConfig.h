#pragma once
// Readers of the publishers' configuration dictionaries ("FacebookConfiguration" and the ones of
// later publishers) in the community document. The document may come by content download: a cell
// of another kind reads as absent, names and texts are bounded, and nothing is reported.
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::social::config {

// Names longer than this name nothing; texts longer than kMaxText read as absent.
constexpr u32 kMaxName = 256;
constexpr u32 kMaxText = 4096;

// The dictionary under the key, or an empty lock.
resLock Dict(const resLock& parent, const char* key);
// An id or string cell as a name; def for any other cell or a text too long.
qot::HashStringNS ReadId(const resLock& cell, const qot::HashStringNS& def = qot::HashStringNS());
// A string (letters as written) or id cell as text; false (out untouched) otherwise.
bool ReadText(const resLock& cell, dtl::basic_string<char>& out);
// A whole number that is not negative; false (out untouched) otherwise.
bool ReadUnsigned(const resLock& cell, u32& out);
// Seconds as milliseconds, the largest value where the product would not fit.
u32 SecondsToMs(u32 seconds);

// "WhenToCallPopUp": "WhenQueued" 1, "WhenExecuted" 2, "Never" 0; any other cell leaves current.
s32 ReadPopUpTiming(const resLock& cell, s32 current);
// A publisher's waiting pop-up: opened only when closed and its layout file exists, closed only when
// open; open says which.
void OpenPopUp(const qot::HashStringNS& layout, bool& open);
void ClosePopUp(const qot::HashStringNS& layout, bool& open);
// The text cut to at most room bytes, at the start of a UTF-8 character.
dtl::basic_string<char> CutText(const char* text, u32 room);

}  // namespace qoz::social::config

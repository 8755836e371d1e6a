#pragma once
// What the game's online modules share: reading numbers of a server's answer, checking a server's
// address before anything is sent to it, and the texts they put into URLs.
#include "qot/dtl/string.h"
#include "qot/types.h"

namespace qoz {
class resLock;
}
namespace qoz::res {
class CEditResRef;
}

namespace qoz::game::online {

// A whole number from 0 to 4,294,967,295 (an integer cell, or a float cell holding one); false,
// out untouched, for anything else: a negative, fractional or non-finite number is no time.
bool ReadUnsigned(const res::CEditResRef& cell, u32& out);
bool ReadUnsigned(const resLock& cell, u32& out);

// Whether requests may go to the address: "https://" anywhere, "http://" only to this machine. An
// empty address is simply not configured; any other refusal is printed with what it is for.
bool CheckServerUrl(const char* url, const char* what);

// Appends the text with every byte outside the unreserved set percent-encoded.
void AppendQueryValue(dtl::string& out, const char* text);

// An id a server gave (or a file holds) that may go into a path, a file or the keychain: 1 to 128
// printable ASCII characters.
bool IsUsableId(const char* id);

}  // namespace qoz::game::online

#pragma once
// The readers of what LAN devices send during UPnP discovery and port mapping: URLs from SSDP
// answers and device descriptions, and the elements of descriptions and SOAP replies as the XML
// reader lays them out (an element is a dictionary under its name holding "Attributes" and
// "Value"; "Value" holds the text or the child elements). All of it is unauthenticated input.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::res {
class CEditResRef;
class CResLock;
}

namespace qoz::qot {

// An absolute "http://" URL whose host is a dotted IPv4 literal.
struct TUPnPUrl {
  u32 mAddress = 0;  // host order: 192.168.1.1 is 0xC0A80101
  u16 mPort = 80;
  dtl::string mHost;  // the address, dotted without leading zeros
  dtl::string mPath;  // from the first "/" after the host, "" when none
};

constexpr u32 kUPnPMaxUrl = 512;

// True only for "http://" (any case), a dotted IPv4 host of four numbers 0..255, an optional
// ":port" of 1..65535 and nothing or a path beginning with "/"; texts of kUPnPMaxUrl characters
// or more, and texts with control characters or blanks, are refused.
bool ParseUPnPUrl(const char* text, TUPnPUrl& out);
// "http://host:port" of a parsed URL.
dtl::string UPnPUrlOrigin(const TUPnPUrl& url);
// Whether the address shares its first three numbers with one of the machine's own IPv4
// addresses (at most 10 of its list are read).
bool IsOnLocalSubnet(u32 address);
// The machine's own addresses that begin with the host's first three numbers and their dots, in
// list order (at most 10 read); none when the host is not a dotted IPv4 address.
void LocalAddressesOnSubnet(const char* host, dtl::vector<dtl::string>& out);

// The non-empty "LOCATION" values of the collected SSDP answers (the "Responses" list of a
// multicast result), in the order recorded, at most maxCount; nothing is checked here.
void ReadSearchLocations(const res::CResLock& answers, u32 maxCount, dtl::vector<dtl::string>& out);

// The text of the first element of that name (names compared ignoring case, depth first in
// dictionary order): a text element as it is, a number element in decimal. False when there is
// none or its text does not fit the buffer with its terminator (the buffer is left unchanged).
bool FindElementText(const res::CEditResRef& tree, const char* name, char* buffer, u32 size);
// Every element of that name, not searching inside a match.
void FindElements(const res::CEditResRef& tree, const char* name, dtl::vector<res::CEditResRef>& out);

// What a device description offers: its "URLBase" and its WAN connection services.
struct TUPnPService {
  char mServiceType[128] = {};
  char mControlUrl[128] = {};
};
struct TUPnPDescription {
  char mUrlBase[128] = {};
  dtl::vector<TUPnPService> mServices;
};
// At most maxServices services are taken.
void ReadDeviceDescription(const res::CEditResRef& tree, u32 maxServices, TUPnPDescription& out);

// A SOAP reply to one of the port actions.
struct TUPnPReply {
  u16 mErrorCode = 0xFFFF;  // 0xFFFF: no "errorCode"
  s32 mInternalPort = -1;
  bool mHasClient = false;
  char mInternalClient[64] = {};
  char mConnectionStatus[64] = {};
};
void ReadSoapReply(const res::CEditResRef& tree, TUPnPReply& out);

}  // namespace qoz::qot

#pragma once
// Ports named by configuration, each of which an environment variable may replace: two runs, two
// tests, or a test beside a player's running game then each take their own ports.
//
// The variables the program reads (every one optional; a decimal 1 to 65535):
//   QOZ_ROOM_SERVER_PORT   the room server's "Port" and the port game clients find it on
//                          ("Develop_ServerTable"/"ServerPort", "DYNDNS_ROOMS"/"Port")
//   QOZ_SERVICES_PORT      quillbrawler_services' HTTP port: every "Port" and "Host" of the online
//                          settings, the content-delivery and dynamic-DNS "Server" texts, the content
//                          download's "BaseUrl", the status message's "URL_HTTPMsgs", the URL file
//                          services' "HTTPGetPort"; and, where they name this machine, the game's
//                          pages (the game parameters' "url_config") and the feedback page and its
//                          blocked prefixes ("FeedbackSettings")
//   QOZ_GAME_SERVICE_PORT  the platform game service's port ("GameCenter"/"Port")
//   QOZ_TIME_SERVER_PORT   the network time servers' UDP port ("NTPServersByContinent"/"Port" of the
//                          community document)
#include "sal/types.h"

namespace qoz::sal {

constexpr const char* kRoomServerPortVariable = "QOZ_ROOM_SERVER_PORT";
constexpr const char* kServicesPortVariable = "QOZ_SERVICES_PORT";
constexpr const char* kGameServicePortVariable = "QOZ_GAME_SERVICE_PORT";
constexpr const char* kTimeServerPortVariable = "QOZ_TIME_SERVER_PORT";

// The port the variable holds, or 0 when it is unset. A value that is no port is reported once on
// the error stream and counts as unset.
u16 PortFromEnvironment(const char* variable);
// The variable's port in place of the configured one, which stays when the variable is unset.
u32 OverridePort(const char* variable, u32 configured);

// The address with its port replaced by the variable's (or added after the host when it named
// none), written to out: "http://host:port/path", "host:port/path", "host:port". False, and out
// left as it is, when the variable is unset, the text has no host or the result does not fit.
bool OverrideAddressPort(const char* variable, const char* address, char* out, u32 size);

// Whether the address ("http://host:port/path", "host:port/path" or a bare host) names this machine:
// the host 127.0.0.1 or localhost.
bool IsLocalAddress(const char* address);
// OverrideAddressPort for an address on this machine only, where the outside-services program runs:
// the pages the configuration names on it follow it to the variable's port. Any other address (an
// outside page) stays as it is: false.
bool OverrideLocalAddressPort(const char* variable, const char* address, char* out, u32 size);

}  // namespace qoz::sal

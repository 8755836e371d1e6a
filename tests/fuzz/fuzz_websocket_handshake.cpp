// The opening request of a WebSocket client comes from whoever reaches the port: parsing it must
// stay within the bytes, keep every field terminated within its room, and an accepted request must
// give an answer that fits.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WebSockets/WebSocketProtocol.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kWsMaxRequest) return 0;
  const char* request = reinterpret_cast<const char*>(data);
  const u32 end = ws_request_length(request, u32(size));
  if (end > size) abort();
  static TWsHandshake sHandshake;
  const int kind = ws_parse_handshake(request, u32(size), sHandshake);
  if (std::strlen(sHandshake.key1) > kWsMaxKey || std::strlen(sHandshake.host) >= sizeof sHandshake.host) abort();
  char answer[256];
  u32 room = sizeof answer;
  const int answered = ws_get_handshake_answer(sHandshake, answer, room);
  if (kind == kWsOpeningFrame && (answered != kWsOpeningFrame || room >= sizeof answer)) abort();
  char token[64];
  if (ws_query_value(sHandshake.resource, "token", token, sizeof token) && std::strlen(token) >= sizeof token) abort();
  return 0;
}

#include "Social/notifications/PushPayload.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sal/net/socket.h"

namespace qoz::social::notifications {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void AppendEscaped(dtl::string& out, const char* text) {
  out.append("\"", 1);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    char escaped[8];
    switch (*p) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      default:
        if (*p < 0x20) {
          std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(*p));
          out.append(escaped, 6);
        } else {
          out.append(reinterpret_cast<const char*>(p), 1);
        }
    }
  }
  out.append("\"", 1);
}

bool AppendValue(dtl::string& out, const cJSON* value, u32 depth) {
  if (!value || depth > kMaxCustomDepth) return false;
  if (cJSON_IsObject(value) || cJSON_IsArray(value)) {
    const bool object = cJSON_IsObject(value);
    const u32 start = out.size();
    out.append(object ? "{" : "[", 1);
    bool first = true;
    for (const cJSON* child = value->child; child; child = child->next) {
      dtl::string converted;
      if (cJSON_IsNull(child) || cJSON_IsInvalid(child)) continue;
      if (!AppendValue(converted, child, depth + 1)) {
        // Too deep below: the whole value is refused, not cut.
        if (cJSON_IsObject(child) || cJSON_IsArray(child)) {
          out.resize(start);
          return false;
        }
        continue;
      }
      if (!first) out.append(",", 1);
      first = false;
      if (object) {
        AppendEscaped(out, child->string ? child->string : "");
        out.append(":", 1);
      }
      out.append(converted.c_str(), converted.size());
    }
    out.append(object ? "}" : "]", 1);
    return true;
  }
  if (cJSON_IsString(value)) {
    AppendEscaped(out, value->valuestring ? value->valuestring : "");
    return true;
  }
  if (cJSON_IsBool(value)) {
    out.append(cJSON_IsTrue(value) ? "1" : "0", 1);
    return true;
  }
  if (cJSON_IsNumber(value)) {
    const double v = value->valuedouble;
    if (!std::isfinite(v)) return false;
    char text[40];
    if (v == std::floor(v) && std::fabs(v) < 9.0e15) std::snprintf(text, sizeof text, "%.0f", v);
    else std::snprintf(text, sizeof text, "%.17g", v);
    out.append(text);
    return true;
  }
  return false;
}

}  // namespace

bool TPushMessage::BuildPayload(dtl::string& out, const char** why) const {
  out.clear();
  cJSON* root = cJSON_CreateObject();
  cJSON* aps = cJSON_AddObjectToObject(root, "aps");
  cJSON* alert = cJSON_AddObjectToObject(aps, "alert");
  cJSON_AddStringToObject(alert, "body", mBody.c_str());
  cJSON_AddStringToObject(alert, "action-loc-key", mButtonText.c_str());
  if (!mImage.empty()) cJSON_AddStringToObject(alert, "launch-image", mImage.c_str());
  cJSON_AddNumberToObject(aps, "badge", double(mBadge));
  if (!mSound.empty()) cJSON_AddStringToObject(aps, "sound", mSound.c_str());
  if (!mCustomData.empty()) {
    cJSON* data = cJSON_ParseWithLength(mCustomData.c_str(), mCustomData.size());
    if (!data) {
      if (why) *why = "the custom data is not JSON";
      cJSON_Delete(root);
      return false;
    }
    cJSON_AddItemToObject(root, "d", data);
  }
  char* text = cJSON_PrintUnformatted(root);
  cJSON_Delete(root);
  if (!text) {
    if (why) *why = "the payload could not be written";
    return false;
  }
  out = text;
  cJSON_free(text);
  return true;
}

bool TPushMessage::BuildFrame(const char** why) {
  mFrameLength = 0;
  u8 token[kTokenBytes];
  if (!ParseDeviceToken(mDeviceToken.c_str(), token)) {
    if (why) *why = "the device token is not 64 to 70 hexadecimal digits";
    return false;
  }
  dtl::string payload;
  if (!BuildPayload(payload, why)) return false;
  if (payload.size() > kMaxPayloadBytes) {
    if (why) *why = "the payload is longer than 259 bytes";
    return false;
  }
  mFrame[0] = 0;
  mFrame[1] = 0;
  mFrame[2] = u8(kTokenBytes);
  std::memcpy(mFrame + 3, token, kTokenBytes);
  mFrame[35] = u8(payload.size() >> 8);
  mFrame[36] = u8(payload.size() & 0xFF);
  std::memcpy(mFrame + kFrameHeaderBytes, payload.c_str(), payload.size());
  mFrameLength = s32(kFrameHeaderBytes + payload.size());
  return true;
}

bool ParseDeviceToken(const char* text, u8 token[kTokenBytes]) {
  std::memset(token, 0, kTokenBytes);
  if (!text) return false;
  const size_t length = std::strlen(text);
  if (length < 2 * kTokenBytes || length > 70) return false;
  u32 filled = 0;
  const char* p = text;
  while (*p && filled < kTokenBytes) {
    if (IsBlank(*p)) {
      ++p;
      continue;
    }
    const int high = HexValue(p[0]);
    if (high < 0) return false;
    if (!p[1] || IsBlank(p[1])) {
      token[filled++] = u8(high);
      ++p;
      continue;
    }
    const int low = HexValue(p[1]);
    if (low < 0) return false;
    token[filled++] = u8(high * 16 + low);
    p += 2;
  }
  for (; *p; ++p)
    if (!IsBlank(*p) && HexValue(*p) < 0) return false;
  return true;
}

void FormatDeviceToken(const u8 token[kTokenBytes], char out[2 * kTokenBytes + 1]) {
  static const char kDigits[] = "0123456789abcdef";
  for (u32 i = 0; i < kTokenBytes; ++i) {
    out[2 * i] = kDigits[token[i] >> 4];
    out[2 * i + 1] = kDigits[token[i] & 15];
  }
  out[2 * kTokenBytes] = '\0';
}

bool AppendJSONText(dtl::string& out, const cJSON* value) { return AppendValue(out, value, 0); }

void CustomDataOfPayload(const char* payload, u32 length, dtl::string& out) {
  out.clear();
  if (!payload) return;
  cJSON* parsed = cJSON_ParseWithLength(payload, length);
  if (!parsed) return;
  const cJSON* data = cJSON_IsObject(parsed) ? cJSON_GetObjectItemCaseSensitive(parsed, "d") : nullptr;
  if (data && !AppendJSONText(out, data)) out.clear();
  cJSON_Delete(parsed);
}

bool IsPrivateOrLoopback(u32 a) {
  return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168);
}

bool ParseAddressToken(const char* token, char host[kMaxHostLength + 1], u16& port) {
  host[0] = '\0';
  port = 0;
  if (!token) return false;
  // Three dots, then the colon after the third.
  const char* dot = token;
  for (int i = 0; i < 3; ++i) {
    dot = std::strchr(i == 0 ? dot : dot + 1, '.');
    if (!dot) return false;
  }
  const char* colon = std::strchr(dot + 1, ':');
  if (!colon) return false;
  const size_t hostLength = size_t(colon - token);
  if (hostLength == 0 || hostLength > kMaxHostLength) return false;
  char text[kMaxHostLength + 1];
  std::memcpy(text, token, hostLength);
  text[hostLength] = '\0';
  u32 address = 0;
  if (!sal::ParseIPv4(text, &address)) return false;
  const u32 hostOrder = (u32(reinterpret_cast<const u8*>(&address)[0]) << 24) |
                        (u32(reinterpret_cast<const u8*>(&address)[1]) << 16) |
                        (u32(reinterpret_cast<const u8*>(&address)[2]) << 8) | reinterpret_cast<const u8*>(&address)[3];
  if (!IsPrivateOrLoopback(hostOrder)) return false;
  u32 value = 0;
  const char* p = colon + 1;
  if (!*p) return false;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + u32(*p - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  std::memcpy(host, text, hostLength + 1);
  port = u16(value);
  return true;
}

void SSharedDataToRegisterPNWindows::SetField(u32 field, const char* text) {
  if (field >= kPNFieldCount) return;
  mFields[field][0] = '\0';
  if (!text) return;
  const size_t length = std::strlen(text);
  if (length >= kPNFieldBytes) return;
  std::memcpy(mFields[field], text, length + 1);
}

bool ReadPNWindows(const u8* bytes, u32 size, SSharedDataToRegisterPNWindows& out) {
  if (!bytes || size != kPNRecordBytes) return false;
  for (u32 f = 0; f < kPNFieldCount; ++f)
    if (!std::memchr(bytes + f * kPNFieldBytes, 0, kPNFieldBytes)) return false;
  std::memcpy(out.mFields, bytes, kPNRecordBytes);
  return true;
}

}  // namespace qoz::social::notifications

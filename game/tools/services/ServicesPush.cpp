#include "ServicesPush.h"

#include "ServicesServer.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace quill::services {

namespace {

constexpr uint8_t kRegister = 0xD0;
constexpr uint8_t kNotification = 0xD1;

std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

template <class... A>
void Say(const char* format, A... values) {
  std::printf(format, values...);
  std::printf("\n");
  std::fflush(stdout);
}

// Reads at least one byte into pending; false at the end, on an error or after the time-out.
bool ReadMore(SSL* ssl, std::string& pending) {
  char buffer[512];
  const int n = SSL_read(ssl, buffer, sizeof buffer);
  if (n <= 0) return false;
  pending.append(buffer, size_t(n));
  return true;
}

bool WriteAll(SSL* ssl, int fd, const std::string& bytes) {
  size_t sent = 0;
  for (int tries = 0; sent < bytes.size() && tries < 200; ++tries) {
    const int n = SSL_write(ssl, bytes.data() + sent, int(bytes.size() - sent));
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    const int error = SSL_get_error(ssl, n);
    if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
    pollfd p{fd, short(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    poll(&p, 1, 50);
  }
  return sent == bytes.size();
}

}  // namespace

int ReadGatewayFrame(const uint8_t* bytes, size_t size, TPushFrameView& out, std::string& why) {
  out = TPushFrameView();
  if (size < 1) return 0;
  if (bytes[0] != 0) {
    why = "the command is not 0";
    return -1;
  }
  if (size < 3) return 0;
  if (bytes[1] != 0 || bytes[2] != kPushTokenBytes) {
    why = "the token length is not 32";
    return -1;
  }
  if (size < kPushHeaderBytes) return 0;
  const uint32_t length = (uint32_t(bytes[35]) << 8) | bytes[36];
  if (length == 0 || length > kPushMaxPayload) {
    why = "the payload length is 0 or more than 259";
    return -1;
  }
  if (size < kPushHeaderBytes + length) return 0;
  const char* payload = reinterpret_cast<const char*>(bytes + kPushHeaderBytes);
  cJSON* parsed = cJSON_ParseWithLength(payload, length);
  const bool ok = parsed && cJSON_IsObject(parsed) && cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(parsed, "aps"));
  cJSON_Delete(parsed);
  if (!ok) {
    why = "the payload is not a JSON object with \"aps\"";
    return -1;
  }
  out.token = bytes + 3;
  out.payload = payload;
  out.payloadLength = length;
  out.length = kPushHeaderBytes + length;
  return 1;
}

bool CPushGateway::Open(const std::string& db, std::string& error) {
  if (sqlite3_open(db.c_str(), &mDb) != SQLITE_OK) {
    error = mDb ? sqlite3_errmsg(mDb) : "cannot open";
    return false;
  }
  sqlite3_busy_timeout(mDb, 5000);
  char* message = nullptr;
  if (sqlite3_exec(mDb, "CREATE TABLE IF NOT EXISTS push_devices (device TEXT PRIMARY KEY, token TEXT NOT NULL)",
                   nullptr, nullptr, &message) != SQLITE_OK) {
    error = message ? message : "push_devices not made";
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool CPushGateway::Start(uint16_t port, const std::string& cert, const std::string& key, const std::string& authority,
                         std::string& error) {
  mTls = NewServerTls(cert, key, error);
  if (!mTls) return false;
  // Peers connect once per send; tickets they would not read only risk a reset of their frame.
  SSL_CTX_set_num_tickets(mTls, 0);
  if (SSL_CTX_load_verify_locations(mTls, authority.c_str(), nullptr) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    error = std::string("authority refused: ") + text;
    return false;
  }
  // Every peer shows a certificate the authority signed: senders and devices alike.
  SSL_CTX_set_verify(mTls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(authority.c_str())) SSL_CTX_set_client_CA_list(mTls, names);
  mFd = ListenOn(port, mPort, error);
  if (mFd < 0) return false;
  mStop = false;
  mThread = std::thread([this] { Run(); });
  return true;
}

void CPushGateway::Stop() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
  Reap(true);
  if (mFd >= 0) close(mFd);
  mFd = -1;
  if (mTls) SSL_CTX_free(mTls);
  mTls = nullptr;
  if (mDb) sqlite3_close(mDb);
  mDb = nullptr;
}

void CPushGateway::Reap(bool all) {
  for (auto it = mPeers.begin(); it != mPeers.end();) {
    TPeer* peer = it->get();
    if (all && !peer->done) shutdown(peer->fd, SHUT_RDWR);
    if (all || peer->done) {
      peer->thread.join();
      it = mPeers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPushGateway::Run() {
  while (!mStop) {
    Reap(false);
    pollfd p{mFd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    const int fd = accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (int(mPeers.size()) >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto peer = std::make_unique<TPeer>();
    peer->fd = fd;
    TPeer* raw = peer.get();
    mPeers.push_back(std::move(peer));
    raw->thread = std::thread([this, raw] { Serve(raw); });
  }
}

void CPushGateway::Serve(TPeer* peer) {
  const int fd = peer->fd;
  timeval timeout{kIdleMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  SSL* ssl = SSL_new(mTls);
  if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    std::string pending;
    if (ReadMore(ssl, pending)) {
      if (uint8_t(pending[0]) == kRegister) ServeDevice(ssl, fd, pending);
      else ServeSender(ssl, pending);
    }
    SSL_shutdown(ssl);
  } else {
    Say("push gateway: a peer without an accepted certificate is closed%s", "");
  }
  ERR_clear_error();
  if (ssl) SSL_free(ssl);
  close(fd);
  peer->done = true;
}

void CPushGateway::ServeSender(SSL* ssl, std::string pending) {
  while (!mStop) {
    TPushFrameView frame;
    std::string why;
    const int result = ReadGatewayFrame(reinterpret_cast<const uint8_t*>(pending.data()), pending.size(), frame, why);
    if (result < 0) {
      Say("push gateway: a frame refused: %s", why.c_str());
      return;
    }
    if (result == 0) {
      if (!ReadMore(ssl, pending)) return;
      continue;
    }
    Deliver(frame.token, frame.payload, frame.payloadLength);
    pending.erase(0, frame.length);
    if (pending.empty() && !ReadMore(ssl, pending)) return;
  }
}

bool CPushGateway::TokenFor(const std::string& deviceId, uint8_t token[kPushTokenBytes]) {
  if (RAND_bytes(token, int(kPushTokenBytes)) != 1) return false;
  if (deviceId.empty()) return true;
  std::lock_guard<std::mutex> hold(mDbLock);
  sqlite3_stmt* find = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(mDb, "SELECT token FROM push_devices WHERE device = ?", -1, &find, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(find, 1, deviceId.data(), int(deviceId.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(find, 0);
      const std::string stored = text ? reinterpret_cast<const char*>(text) : "";
      if (stored.size() == 2 * kPushTokenBytes) {
        for (uint32_t i = 0; i < kPushTokenBytes; ++i) token[i] = uint8_t(std::stoul(stored.substr(2 * i, 2), nullptr, 16));
        found = true;
      }
    }
  }
  sqlite3_finalize(find);
  if (found) return true;
  sqlite3_stmt* insert = nullptr;
  const std::string hex = Hex(token, kPushTokenBytes);
  bool ok = sqlite3_prepare_v2(mDb, "INSERT OR REPLACE INTO push_devices (device, token) VALUES (?, ?)", -1, &insert,
                               nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_text(insert, 1, deviceId.data(), int(deviceId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, hex.data(), int(hex.size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE;
  }
  sqlite3_finalize(insert);
  return ok;
}

void CPushGateway::ServeDevice(SSL* ssl, int fd, std::string pending) {
  while (pending.size() < 3)
    if (!ReadMore(ssl, pending)) return;
  const uint32_t length = (uint32_t(uint8_t(pending[1])) << 8) | uint8_t(pending[2]);
  if (length > kMaxDeviceId) {
    Say("push gateway: a registration refused: the device id is longer than 128 bytes%s", "");
    return;
  }
  while (pending.size() < 3 + length)
    if (!ReadMore(ssl, pending)) return;
  const std::string deviceId = pending.substr(3, length);
  for (char c : deviceId)
    if (c < 0x20 || c > 0x7E) {
      Say("push gateway: a registration refused: the device id is not printable%s", "");
      return;
    }
  if (pending.size() > 3 + length) {
    Say("push gateway: a device spoke past its registration; closed%s", "");
    return;
  }
  uint8_t token[kPushTokenBytes];
  if (!TokenFor(deviceId, token)) {
    Say("push gateway: no token could be made%s", "");
    return;
  }
  const std::string key(reinterpret_cast<const char*>(token), kPushTokenBytes);
  auto device = std::make_shared<TDevice>();
  {
    std::lock_guard<std::mutex> hold(mDevicesLock);
    mDevices[key] = device;  // a device registering again replaces its earlier link
  }
  std::string answer;
  answer += char(kRegister);
  answer += char(0);
  answer += char(kPushTokenBytes);
  answer += key;
  bool open = WriteAll(ssl, fd, answer);
  size_t devices = 0;
  {
    std::lock_guard<std::mutex> hold(mDevicesLock);
    devices = mDevices.size();
  }
  if (open) Say("push gateway: a device registered (%u connected)", unsigned(devices));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  while (open && !mStop) {
    std::deque<std::string> out;
    {
      std::lock_guard<std::mutex> hold(device->lock);
      out.swap(device->outbox);
    }
    for (const std::string& payload : out) {
      std::string message;
      message += char(kNotification);
      message += char(payload.size() >> 8);
      message += char(payload.size() & 0xFF);
      message += payload;
      if (!WriteAll(ssl, fd, message)) open = false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char byte;
      const int n = SSL_read(ssl, &byte, 1);
      // A device says nothing after registering: anything but a pause ends its link.
      if (n > 0 || (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ && SSL_get_error(ssl, n) != SSL_ERROR_WANT_WRITE))
        open = false;
    }
  }
  std::lock_guard<std::mutex> hold(mDevicesLock);
  auto it = mDevices.find(key);
  if (it != mDevices.end() && it->second == device) mDevices.erase(it);
}

void CPushGateway::Deliver(const uint8_t* token, const char* payload, uint32_t length) {
  std::shared_ptr<TDevice> device;
  {
    std::lock_guard<std::mutex> hold(mDevicesLock);
    auto it = mDevices.find(std::string(reinterpret_cast<const char*>(token), kPushTokenBytes));
    if (it != mDevices.end()) device = it->second;
  }
  if (!device) {
    Say("push gateway: a %u-byte notification for a token with no device connected is dropped", unsigned(length));
    return;
  }
  std::lock_guard<std::mutex> hold(device->lock);
  if (device->outbox.size() >= kMaxOutbox) {
    Say("push gateway: a device's notifications are not read; one is dropped%s", "");
    return;
  }
  device->outbox.emplace_back(payload, length);
  Say("push gateway: a %u-byte notification is delivered to its device", unsigned(length));
}

}  // namespace quill::services

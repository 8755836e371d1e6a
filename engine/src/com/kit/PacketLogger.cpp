#include "com/kit/PacketLogger.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "qot/io/CFileId.h"
#include "sal/paths.h"

namespace qoz::com::kit {
namespace {

constexpr u32 kLineBytes = 30000;
// The id-to-text table of this build covers ids 0 to 153.
constexpr u8 kLastNamedId = ID_CLOUD_SERVER_TO_SERVER_RESPONSE_NO_SOY_UN_LEADER;

void FormatUtc(std::time_t seconds, char (&out)[64]) {
  std::tm t{};
  gmtime_r(&seconds, &t);
  std::snprintf(out, sizeof(out), "%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
}

// The clock column, formed once a second per thread.
const char* Clock() {
  thread_local std::time_t last = -1;
  thread_local char text[64];
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    FormatUtc(now, text);
    last = now;
  }
  return text;
}

struct TAddresses {
  char local[48];
  char remote[48];
  TAddresses(const SystemAddress& l, const SystemAddress& r) {
    l.ToString(true, local, sizeof(local));
    r.ToString(true, remote, sizeof(remote));
  }
};

void Keep255(char (&out)[256], const char* text) { std::snprintf(out, sizeof(out), "%s", text ? text : ""); }

}  // namespace

namespace {
s64 NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PacketLogger::PacketLogger() { SetConsole(stdout); }

PacketLogger::~PacketLogger() {
  if (GetRakPeerInterface()) GetRakPeerInterface()->DetachPlugin(this);
  std::lock_guard<std::mutex> hold(mFileLock);
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
  mFileOpen = false;
}

void PacketLogger::SetPrefix(const char* text) { Keep255(mPrefix, text); }
void PacketLogger::SetSuffix(const char* text) { Keep255(mSuffix, text); }

void PacketLogger::SetConsole(std::FILE* console) {
  std::lock_guard<std::mutex> hold(mConsoleLock);
  mConsole = console;
}

const char* PacketLogger::IdName(u8 id) {
  const char* name = id <= kLastNamedId ? GetMessageIdName(id) : nullptr;
  return name ? name : "UNDEF";
}

const char* PacketLogger::ReliabilityName(u32 reliability) {
  static const char* const kNames[8] = {"UNRELIABLE",       "UNRELIABLE_SEQUENCED",        "RELIABLE",
                                        "RELIABLE_ORDERED", "RELIABLE_SEQUENCED",          "UNRELIABLE_WITH_ACK_RECEIPT",
                                        "RELIABLE_WITH_ACK_RECEIPT", "RELIABLE_ORDERED_WITH_ACK_RECEIPT"};
  return reliability < 8 ? kNames[reliability] : "Unknow";
}

void PacketLogger::MakeFileName(const char* part, char* out, u32 capacity) {
  if (!out || !capacity) return;
  const char* plain = part ? part : "";
  for (const char* c = plain; *c; ++c)
    if (*c == '/' || *c == '\\') plain = c + 1;
  while (*plain == '.') ++plain;
  const int instance = qot::io::GetGameInstance();
  if (instance >= 0) std::snprintf(out, capacity, "Raknet_traffic_%s_(%d).csv", plain, instance);
  else std::snprintf(out, capacity, "Raknet_traffic_%s.csv", plain);
}

void PacketLogger::OpenFile() {
  std::lock_guard<std::mutex> hold(mFileLock);
  if (mFile) return;
  char date[64];
  FormatUtc(std::time(nullptr), date);
  char name[128];
  MakeFileName(date, name, sizeof(name));
  const char* folder = sal::GetSavePath();
  std::snprintf(mPath, sizeof(mPath), "%s%s", folder ? folder : "", name);
  mFile = std::fopen(mPath, "w");
  if (!mFile) {
    std::fprintf(stderr, "PacketLogger: cannot write the traffic log \"%s\"\n", mPath);
    mPath[0] = 0;
    return;
  }
  std::fprintf(mFile, "%s\n\n", kHeader);
  std::fflush(mFile);
  mFileOpen.store(true, std::memory_order_release);
}

void PacketLogger::SetLogLevel(s32 level) {
  mLevel = level;
  if (level >= 1) OpenFile();
}

void PacketLogger::WriteLog(const char* line) {
  if (!line) return;
  // Whoever reads the console, a terminal or a pipe into another tool, sees each line as it happens.
  std::lock_guard<std::mutex> hold(mConsoleLock);
  if (!mConsole) return;
  std::fputs(line, mConsole);
  std::fflush(mConsole);
}

void PacketLogger::Emit(const char* line, bool print, bool flush) {
  if (FileOpen()) {
    // The file is flushed a few times a second (and at once for an error), so that what a server
    // that dies wrote last is there without a system call per line.
    const s64 now = NowMs();
    std::lock_guard<std::mutex> hold(mFileLock);
    if (mFile) {
      std::fputs(line, mFile);
      if (flush || now - mFlushed >= kFlushMs) {
        std::fflush(mFile);
        mFlushed = now;
      }
    }
  }
  if (print) WriteLog(line);
}

void PacketLogger::Extra(const u8* data, u32 length, char (&out)[512]) const {
  out[0] = ';';
  out[1] = 0;
  if (!mExtra) return;
  char text[512] = {};
  mExtra(data, length, text, sizeof(text) - 2);
  text[sizeof(text) - 3] = 0;
  // A CSV line keeps its columns: one ";" between the two, no line break.
  u32 n = 0;
  bool separated = false;
  for (const char* c = text; *c && n < sizeof(out) - 2; ++c) {
    char ch = *c;
    if (ch == '\n' || ch == '\r') ch = ' ';
    if (ch == ';') {
      if (separated) ch = ',';
      separated = true;
    }
    out[n++] = ch;
  }
  if (!separated) out[n++] = ';';
  out[n] = 0;
}

void PacketLogger::FormatRaw(const char* direction, const u8* data, u32 bitsUsed, const SystemAddress& remote,
                             const SystemAddress& local) {
  if (Filtered(remote) || !mLogDirect.load()) return;
  const s32 level = mLevel.load();
  if (!FileOpen() && level < 2) return;
  const u32 bytes = bitsUsed / 8;
  char extra[512];
  Extra(data, bytes, extra);
  const TAddresses a(local, remote);
  char line[kLineBytes];
  char number[8];
  const char* id = "UNDEF";
  if (bytes && data) {
    if (mPrintId) {
      id = IdName(data[0]);
    } else {
      std::snprintf(number, sizeof(number), "%5u", unsigned(data[0]));
      id = number;
    }
  }
  std::snprintf(line, sizeof(line), "%s;%s;%s;%s;%s;%d;%s;%s;%u;%u;%llu;%s;%s;%i;%i;%i;%i;%s;\n", Clock(), mPrefix, direction, "Raw",
                "Unknow", 0, id, extra, bytes, bytes, static_cast<unsigned long long>(GetTime()), a.local, a.remote, -1, -1, -1, -1,
                mSuffix);
  Emit(line, level > 1);
}

void PacketLogger::OnDirectSocketSend(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
  FormatRaw("Snd", data, bitsUsed, remote, local);
}

void PacketLogger::OnDirectSocketReceive(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
  FormatRaw("Rcv", data, bitsUsed, remote, local);
}

void PacketLogger::OnReliabilityLayerNotification(const char* message, u32 bitsUsed, const SystemAddress& remote,
                                                  const SystemAddress& local, bool isError) {
  if (!isError || Filtered(remote)) return;
  const TAddresses a(local, remote);
  char line[kLineBytes];
  std::snprintf(line, sizeof(line), "%s;%s;%s;%s;%s;%d;%s;%s;%u;%u;%llu;%s;%s;%i;%i;%i;%i;%s;\n", Clock(), mPrefix, "RcvErr",
                message ? message : "", "Unknow", 0, "", ";", bitsUsed / 8, 0u, static_cast<unsigned long long>(GetTime()), a.local,
                a.remote, -1, -1, -1, -1, mSuffix);
  Emit(line, true, true);
}

void PacketLogger::OnInternalPacket(const InternalPacket& packet, u32 frameNumber, const SystemAddress& remote,
                                    const SystemAddress& local, Time time, bool isSend) {
  if (Filtered(remote)) return;
  const u32 bytes = packet.dataBitLength / 8;
  if (!packet.data || !bytes) return;
  const s32 level = mLevel.load();
  if (!FileOpen() && level < 2) return;
  // A time-stamped message names the id after its 8-byte time.
  const bool stamped = packet.data[0] == ID_TIMESTAMP;
  const bool hasId = !stamped || bytes > 1 + 8;
  const u8 id = stamped ? (hasId ? packet.data[1 + 8] : 0xFF) : packet.data[0];
  if (!mLogPings.load() && hasId && (id == ID_CONNECTED_PING || id == ID_CONNECTED_PONG || id == ID_CONNECTED_PONG_NOTHREAD)) return;
  char number[8];
  const char* name;
  if (packet.splitPacketCount > 1 && packet.splitPacketIndex > 0) {
    name = "(SPLIT PACKET)";
  } else if (!hasId) {
    name = "UNDEF";
  } else if (mPrintId) {
    name = IdName(id);
  } else {
    std::snprintf(number, sizeof(number), "%5u", unsigned(id));
    name = number;
  }
  const u32 r = u32(packet.reliability);
  const char* reliability = r == UNRELIABLE || r == UNRELIABLE_SEQUENCED || r == 5 ? "N/A" : ReliabilityName(r);
  char extra[512];
  Extra(packet.data, bytes, extra);
  const TAddresses a(local, remote);
  char line[kLineBytes];
  std::snprintf(line, sizeof(line), "%s;%s;%s;%s;%s;%d;%s;%s;%u;%u;%llu;%s;%s;%i;%i;%i;%i;%s;\n", Clock(), mPrefix,
                isSend ? "Snd" : "Rcv", stamped ? "Tms" : "Nrm", reliability, int(frameNumber), name, extra, bytes, packet.headerBytes,
                static_cast<unsigned long long>(time), a.local, a.remote, packet.splitPacketId, packet.splitPacketIndex,
                packet.splitPacketCount, packet.orderingIndex, mSuffix);
  Emit(line, level > 1);
}

void PacketLogger::OnAck(u32 messageNumber, const SystemAddress& remote, const SystemAddress& local, Time time) {
  if (Filtered(remote)) return;
  const s32 level = mLevel.load();
  if (!FileOpen() && level < 3) return;
  const TAddresses a(local, remote);
  char line[kLineBytes];
  std::snprintf(line, sizeof(line), "%s;;Rcv;Ack;%i;;;;;;;%llu;%s;%s;;;;;;\n", Clock(), int(messageNumber),
                static_cast<unsigned long long>(time), a.local, a.remote);
  Emit(line, level > 2);
}

void PacketLogger::OnPushBackPacket(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) {
  if (Filtered(remote)) return;
  const s32 level = mLevel.load();
  if (!FileOpen() && level < 3) return;
  const TAddresses a(local, remote);
  char line[kLineBytes];
  std::snprintf(line, sizeof(line), "%s;;Lcl;PBP;;;%s;;;%i;;%llu;%s;%s;;;;;;\n", Clock(),
                data && bitsUsed >= 8 ? IdName(data[0]) : "UNDEF", int(bitsUsed), static_cast<unsigned long long>(GetTime()), a.local,
                a.remote);
  Emit(line, level > 2);
}

void PacketLogger::WriteMiscellaneous(const char* type, const char* message) {
  const s32 level = mLevel.load();
  if (!FileOpen() && level <= 1) return;
  const SystemAddress local = GetRakPeerInterface() ? GetRakPeerInterface()->GetMyBoundAddress(0) : UNASSIGNED_SYSTEM_ADDRESS;
  char address[48];
  local.ToString(true, address, sizeof(address));
  char line[kLineBytes];
  std::snprintf(line, sizeof(line), "%s;Lcl;%s;;;;;;;;%llu;%s;;;;;;;%s\n", Clock(), type ? type : "",
                static_cast<unsigned long long>(GetTime()), address, message ? message : "");
  Emit(line, level > 1);
}

}  // namespace qoz::com::kit

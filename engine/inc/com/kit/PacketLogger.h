#pragma once
// The traffic log: a plug-in of the kit peer that writes every packet event as a line of
// semicolon-separated columns, to the console and to the CSV file "Raknet_traffic_<UTC date and
// time>.csv" in the writable data folder (with the game instance's "_(N)" when several run). The
// peer calls it from its network thread; the file and the console each have their own mutex, and a
// line goes out whole, newline included, under it. The console is flushed after every line; the file
// a few times a second and at once for an error line.
//
// Columns of a packet line: Clock;prefix;S|R;Typ;Reliable#;Frm #;PktID;EXTRA1;EXTRA2;ByteLn;
// ByteLn cab;Time;Local IP:Port;RemoteIP:Port;SPID;SPIN;SPCO;OI;suffix; (the file's first line names
// them). Which events make a line, by level (a line always goes to the file when it is open):
//   raw datagrams (with direct messages on) and messages: formed with the file open or level >= 2,
//     printed above 1; messages without data, and pings and pongs unless asked for, make none;
//   acknowledgements and packets pushed back: formed with the file open or level >= 3, printed above 2;
//   the link's errors: always; miscellaneous lines: formed with the file open or above 1, printed above 1.
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

#include "com/kit/PluginInterface2.h"

namespace qoz::com::kit {

class PacketLogger : public PluginInterface2 {
 public:
  static constexpr const char* kName = "PacketLogger";
  static constexpr const char* kHeader =
      "Clock;;S|R;Typ;Reliable#;Frm #;PktID;EXTRA1;EXTRA2;ByteLn;ByteLn cab;Time     ;Local IP:Port   ;RemoteIP:Port;SPID;"
      "SPIN;SPCO;OI;Suffix;Miscellaneous";
  // The text of the two EXTRA columns for a packet's bytes, written into out; it should hold one ";"
  // (the logger makes sure it holds exactly one, and no line break).
  using TExtraText = std::function<void(const u8* data, u32 length, char* out, u32 capacity)>;

  PacketLogger();
  ~PacketLogger() override;
  const char* GetName() const { return kName; }
  bool UsesReliabilityLayer() const override { return true; }

  // A level of 1 or more opens the CSV file (once) and writes its first line, then an empty one.
  void SetLogLevel(s32 level);
  s32 GetLogLevel() const { return mLevel.load(); }
  void SetPrintID(bool printId) { mPrintId = printId; }
  void SetLogDirectMessages(bool log) { mLogDirect = log; }
  void SetLogPings(bool log) { mLogPings = log; }
  // At most 255 characters of each are kept.
  void SetPrefix(const char* text);
  void SetSuffix(const char* text);
  void SetExtraTextCallback(TExtraText callback) { mExtra = std::move(callback); }
  template <class T>
  void SetExtraTextCallback(T* object, void (T::*member)(const u8*, u32, char*, u32)) {
    mExtra = [object, member](const u8* data, u32 length, char* out, u32 capacity) { (object->*member)(data, length, out, capacity); };
  }
  // Unassigned logs every remote system.
  void SetFilterAddress(const SystemAddress& address) { mFilter = address; }
  // Where console lines go (stdout by default).
  void SetConsole(std::FILE* console);

  void WriteMiscellaneous(const char* type, const char* message);
  // Prints the line on the console and flushes it.
  void WriteLog(const char* line);
  // The open CSV file's path; "" when none is open.
  const char* GetFileName() const { return mPath; }
  // "Raknet_traffic_<part>.csv" with the game instance's "_(N)"; the part is cut to a plain file name
  // (no folders, no "..").
  static void MakeFileName(const char* part, char* out, u32 capacity);
  // The name of an id for the PktID column: the kit's name of ids 0 to 153, "UNDEF" for others.
  static const char* IdName(u8 id);
  static const char* ReliabilityName(u32 reliability);

  void OnDirectSocketSend(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) override;
  void OnDirectSocketReceive(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) override;
  void OnReliabilityLayerNotification(const char* message, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local,
                                      bool isError) override;
  void OnInternalPacket(const InternalPacket& packet, u32 frameNumber, const SystemAddress& remote, const SystemAddress& local,
                        Time time, bool isSend) override;
  void OnAck(u32 messageNumber, const SystemAddress& remote, const SystemAddress& local, Time time) override;
  void OnPushBackPacket(const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local) override;

 private:
  bool Filtered(const SystemAddress& remote) const { return mFilter.IsAssigned() && remote != mFilter; }
  bool FileOpen() const { return mFileOpen.load(std::memory_order_acquire); }
  void OpenFile();
  // Sends one formed line to the file (when open) and to the console (when print).
  void Emit(const char* line, bool print, bool flush = false);
  void FormatRaw(const char* direction, const u8* data, u32 bitsUsed, const SystemAddress& remote, const SystemAddress& local);
  void Extra(const u8* data, u32 length, char (&out)[512]) const;

  SystemAddress mFilter;
  std::atomic<s32> mLevel{3};
  std::atomic<bool> mPrintId{true};
  std::atomic<bool> mLogDirect{true};
  std::atomic<bool> mLogPings{false};
  char mPrefix[256] = {};
  char mSuffix[256] = {};
  TExtraText mExtra;
  std::mutex mFileLock;
  std::FILE* mFile = nullptr;
  std::atomic<bool> mFileOpen{false};
  static constexpr s64 kFlushMs = 250;
  s64 mFlushed = 0;
  char mPath[1024] = {};
  std::mutex mConsoleLock;
  std::FILE* mConsole = nullptr;
};

}  // namespace qoz::com::kit

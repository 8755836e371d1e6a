#pragma once
// The network time: one NTP request over UDP to a server drawn per continent from the community
// document ("NTPServersByContinent"), the answer's transmit seconds kept as Unix time and the
// configured action raised. The addresses a server answered under are cached per server and kept
// in "IPsBackup.dat" of the save folder; a server without one is looked up by name off the main
// thread (the platform's resolver). Every call returns at once: the socket never blocks.
//
// Answers come from the network: only a datagram of at least 48 bytes from the address and port
// the request went to, in server mode (4), of stratum 1 to 15 and with a transmit time, is taken.
// Each attempt closes the socket of the one before.
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
class CGameStates;
}  // namespace qoz

namespace qoz::social::ntp {

class CNTP {
 public:
  using TName = qot::HashStringNS;
  using TText = dtl::basic_string<char>;

  enum EContinent : u32 { kAfrica = 0, kAsia, kEurope, kNorthAmerica, kOceania, kSouthAmerica, kContinentCount };
  static constexpr u32 kPacketBytes = 48;
  static constexpr u16 kDefaultPort = 123;
  static constexpr u32 kRetryMs = 1000;
  // At most this many servers per continent and addresses per server are kept: the document and
  // the backup come from outside.
  static constexpr u32 kMaxServers = 64;
  static constexpr u32 kMaxAddresses = 16;
  static constexpr const char* kBackupFile = "save/IPsBackup.dat";

  struct TServer {
    TName mKey;
    TName mHost;
    dtl::vector<TText> mAddresses;
  };

  static CNTP* GetInstance();
  static bool Exists();
  // Writes the backup, then destroys the client.
  static void Shutdown();

  // Reads "data/qzb/<file>" (the community document), then the backup.
  void LoadConfiguration(const char* fileName);
  // The same from a loaded document's root; false when it holds no usable section.
  bool LoadConfiguration(const resLock& root);
  void Update(u32 elapsed);
  // A new request: the time is unknown until the answer.
  void Request() {
    mTime = -1;
    mRequested = true;
  }
  bool SaveBackup() const;
  void LoadBackup();
  // The backup's tree read into the lists (the part LoadBackup takes from the file); false when
  // the tree is not a version 1.1 backup with all six continents.
  bool MergeBackup(const resLock& root);

  s32 GetTime() const { return mTime; }
  bool IsRequested() const { return mRequested; }
  u32 GetStep() const { return mStep; }
  u32 GetDelay() const { return mDelay; }
  const TName& GetActionWhenReady() const { return mActionWhenReady; }
  const dtl::vector<TServer>& GetServers(u32 continent) const { return mServers[continent < kContinentCount ? continent : 0]; }
  u16 GetServerPort() const { return mPort; }
  // The seed of the draws (tests make them repeatable).
  void SetSeed(u32 seed) { mRandom = seed ? seed : 1; }
  // The network test; qoz::IsNetworkAvailable when none is set.
  void SetNetworkProbe(bool (*probe)()) { mProbe = probe; }

  // The answer's time, when the datagram is one the client takes: Unix seconds of its transmit
  // time (modulo 2^32, as 32-bit seconds), else false.
  static bool ReadAnswer(const u8* data, u32 size, s32& unixTime);
  // The request datagram (mode 0, version 1, as the servers have always been asked).
  static void BuildRequest(u8 out[kPacketBytes]);

  // Made and destroyed through GetInstance and Shutdown.
  CNTP() = default;
  ~CNTP();
  CNTP(const CNTP&) = delete;
  CNTP& operator=(const CNTP&) = delete;

 private:
  TServer* PickServer(TText& host);
  TServer* PickServerOfContinent(TText& host, u32 continent);
  bool SendToAddress(const char* address);
  bool ResolveAndSend(const char* host);
  bool OpenSocket();
  void CloseSocket();
  u32 Next();

  s32 mTime = -1;
  bool mRequested = false;
  u32 mDelay = 0;
  u32 mStep = 0;
  // Africa, Asia, Europe, North America, Oceania, South America.
  dtl::vector<TServer> mServers[kContinentCount];
  // The entry of this attempt: continent and index, -1 when a built-in host is used.
  s32 mChosenContinent = -1;
  s32 mChosenIndex = -1;
  s32 mSocket = -1;
  TName mActionWhenReady;
  // Beyond the client's own record: the port asked, the address the request went to, the lookup
  // in flight and its host, the draws.
  u16 mPort = kDefaultPort;
  u32 mAskedAddress = 0;
  u32 mLookup = 0;
  TText mLookupHost;
  u32 mRandom = 0x2545F491u;
  bool (*mProbe)() = nullptr;
};

}  // namespace qoz::social::ntp

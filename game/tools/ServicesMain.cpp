// quillbrawler_services: plays every outside service the game only calls, on 127.0.0.1, its state
// in one SQLite file. See docs/outside-services.md.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/Services.h"
#include "services/ServicesDirectory.h"
#include "services/ServicesGame.h"
#include "services/ServicesGameServer.h"
#include "services/ServicesNtp.h"
#include "services/ServicesPush.h"
#include "services/ServicesServer.h"
#include "services/ServicesStoreKey.h"
#include "services/ServicesWeb.h"

namespace {

using quill::services::CServices;
using quill::services::CServicesServer;

CServicesServer* gServer = nullptr;

void OnSignal(int) {
  if (gServer) gServer->Stop();
}

const char kHelp[] =
    "usage: quillbrawler_services [--db FILE] [--port P] [--tls-cert FILE --tls-key FILE] [--tls-port P]\n"
    "                             [--game-port P] [--game-seed FILE] [--game-idle-ms MS]\n"
    "                             [--directory-port P] [--directory-seed FILE] [--store-key FILE]\n"
    "                             [--web-root DIR] [--ntp-port P]\n"
    "                             [--push-cert FILE --push-key FILE --push-ca FILE] [--push-port P]\n"
    "       quillbrawler_services --db FILE --grant gold|cash|reset-token <profile id> [amount]\n"
    "\n"
    "Plays the outside services the game calls, on 127.0.0.1, its state in one SQLite file.\n"
    "\n"
    "  --db FILE        the database, created on first start (default quillbrawler_services.db)\n"
    "  --port P         the HTTP port of every HTTP service (default 0: a free port)\n"
    "  --tls-cert FILE  with --tls-key: the same services over HTTPS on a second port (PEM files)\n"
    "  --tls-key FILE\n"
    "  --tls-port P     the HTTPS port (default 0: a free port)\n"
    "  --game-port P    the platform game service's port (default 0: a free port)\n"
    "  --game-seed FILE its achievement descriptions and leaderboard categories (JSON; default the\n"
    "                   sample file beside the services' sources)\n"
    "  --game-idle-ms MS how long a game service client that has not authenticated may stay silent\n"
    "                   before it is closed (default 30000)\n"
    "  --directory-port P the directory service's port (default 0: a free port)\n"
    "  --directory-seed FILE the services it lists (JSON; default the sample file beside the\n"
    "                   services' sources)\n"
    "  --store-key FILE the Ed25519 private key (PEM) the store signs its receipts with, made on first\n"
    "                   start when the file does not exist, refused when others may read it (default:\n"
    "                   the database's name followed by \".store-key.pem\"); its public half is printed\n"
    "                   as \"store-receipt-key <hex>\", the value of \"ReceiptKey\" in the game's \"Store\"\n"
    "                   configuration\n"
    "  --web-root DIR   the folder whose files /web/ serves (without it /web/ serves nothing)\n"
    "  --ntp-port P     the time server's UDP port (default 0: a free port)\n"
    "  --push-cert FILE with --push-key and --push-ca: the push gateway (TLS), its certificate and key\n"
    "  --push-key FILE  (PEM); every peer must show a certificate the --push-ca authority signed\n"
    "  --push-ca FILE\n"
    "  --push-port P    the push gateway's port (default 0: a free port)\n"
    "  --grant KIND ID [AMOUNT] queues an order for the player's next stats answer (gold or cash:\n"
    "                   the amount is added to what is queued; reset-token: the primary login\n"
    "                   token is reset) and ends\n"
    "  -h, --help       this text\n"
    "\n"
    "HTTP services, each under its path prefix on the HTTP (and HTTPS) port:\n"
    "  /online/      the game's own services: profiles, reduced profiles, tokens, friends, merges,\n"
    "                stats and orders, registration and unique ids, rental alerts; /online/time gives\n"
    "                the server time, /online/status the status message, /online/announcement,\n"
    "                /online/event and /online/extraContent the game services' documents\n"
    "  /telemetry/   telemetry uploads (POST an array of events), answered by category\n"
    "  /store/       the in-app store: /store/products, /store/buy/<device>/<product>,\n"
    "                /store/restore/<device>\n"
    "  /cdn/         the content-delivery service: POST /cdn/resources uploads a file, GET\n"
    "                /cdn/resources?resource=<name> downloads it, GET /cdn/ip tells the caller's address\n"
    "  /dyndns/      the dynamic-DNS service: POST /dyndns/update points a name at an address (the\n"
    "                first update claims the name with its password), GET /dyndns/resolve?resource=<name>\n"
    "  /web/         GET /web/<path> answers the file of the --web-root folder at that path (404 for\n"
    "                anything else, and for a path leading out of the folder); HEAD too; a GET\n"
    "                whose If-Modified-Since is not older than the file answers 304\n"
    "  /shortener/   the URL-shortening service: /shortener/v3/shorten?longUrl=..., and\n"
    "                /shortener/v3/expand?shortUrl=... (each with login and apiKey), JSON answers;\n"
    "                the links are kept in the database\n"
    "  /social/      the social network: /social/oauth/access_token, /social/me, /social/fql,\n"
    "                /social/<id>/picture, /social/dialog/feed, /social/dialog/requests and\n"
    "                /social/intent/tweet (the tweet pages)\n"
    "  /analytics/   the analytics services: POST /analytics/flurry/events and\n"
    "                /analytics/omniata/events keep the game's events in the database\n"
    "  /ads/         the interstitial ad network: POST /ads/start, /ads/fetch and /ads/show, each\n"
    "                location answering as /admin/ads/script set it (served unless scripted)\n"
    "  /offerwall/   the offer wall: POST /offerwall/connect, /offerwall/points, /offerwall/spend,\n"
    "                /offerwall/offers and /offerwall/fullscreen; the balances are kept in the database\n"
    "  /admin/       test scripting (clock, telemetry answers, store outcomes, products, credits);\n"
    "                every request carries \"Authorization: Bearer <token>\" with the token printed at start\n"
    "\n"
    "The platform game service (players, friends, achievements, leaderboards) speaks the engine's\n"
    "message connection on its own port (\"services game 127.0.0.1:<port>\"), and so does the\n"
    "directory service, which tells the game where its services are (\"services directory\n"
    "127.0.0.1:<port>\").\n"
    "The time server answers NTP over UDP on its own port (\"services ntp 127.0.0.1:<port>\").\n"
    "The push gateway (\"services push 127.0.0.1:<port>\") takes senders' frames and delivers each to\n"
    "the device registered with its token.\n"
    "\n"
    "At start it prints one line per port, \"<service> <protocol> 127.0.0.1:<port>\", then\n"
    "\"store-receipt-key <hex>\" and \"admin-token <token>\". It runs until SIGINT or SIGTERM.\n";

bool ReadPort(const char* text, uint16_t& port) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < 0 || v > 65535) return false;
  port = uint16_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pushCert, pushKey, pushCa;
  uint16_t pushPort = 0;
  std::string db = "quillbrawler_services.db", cert, key, webRoot, gameSeed = QOZ_SERVICES_GAME_SEED,
              directorySeed = QOZ_SERVICES_DIRECTORY_SEED;
  uint16_t port = 0, tlsPort = 0, gamePort = 0, directoryPort = 0, ntpPort = 0;
  long gameIdleMs = quill::services::CGameServiceServer::kIdleMs;
  std::string grantKind, grantProfile, storeKey;
  long long grantAmount = 0;
  bool grant = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--grant") {
      if (i + 2 >= argc) {
        std::fprintf(stderr, "quillbrawler_services: --grant needs a kind (gold, cash, reset-token) and a profile id\n");
        return 2;
      }
      grant = true;
      grantKind = argv[++i];
      grantProfile = argv[++i];
      if (grantKind != "reset-token") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "quillbrawler_services: --grant %s needs an amount\n", grantKind.c_str());
          return 2;
        }
        const char* v = argv[++i];
        char* end = nullptr;
        errno = 0;
        grantAmount = std::strtoll(v, &end, 10);
        if (errno || !end || *end || end == v || grantAmount < 1 || grantAmount > 4294967295LL) {
          std::fprintf(stderr, "quillbrawler_services: the amount is a whole number from 1 to 4294967295, not \"%s\"\n", v);
          return 2;
        }
      }
      continue;
    }
    const bool valued = a == "--db" || a == "--port" || a == "--tls-cert" || a == "--tls-key" || a == "--tls-port" ||
                        a == "--game-port" || a == "--game-seed" || a == "--game-idle-ms" ||
                        a == "--directory-port" || a == "--directory-seed" || a == "--store-key" ||
                        a == "--web-root" || a == "--ntp-port" || a == "--push-cert" || a == "--push-key" ||
                        a == "--push-ca" || a == "--push-port";
    if (!valued) {
      std::fprintf(stderr, "quillbrawler_services: unknown option \"%s\" (--help lists them)\n", a.c_str());
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "quillbrawler_services: %s needs a value\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    if (a == "--db") db = v;
    else if (a == "--tls-cert") cert = v;
    else if (a == "--tls-key") key = v;
    else if (a == "--game-seed") gameSeed = v;
    else if (a == "--directory-seed") directorySeed = v;
    else if (a == "--store-key") storeKey = v;
    else if (a == "--web-root") webRoot = v;
    else if (a == "--push-cert") pushCert = v;
    else if (a == "--push-key") pushKey = v;
    else if (a == "--push-ca") pushCa = v;
    else if (a == "--push-port") {
      if (!ReadPort(v, pushPort)) {
        std::fprintf(stderr, "quillbrawler_services: --push-port takes a port number (0 to 65535), not \"%s\"\n", v);
        return 2;
      }
    }
    else if (a == "--game-idle-ms") {
      char* end = nullptr;
      errno = 0;
      gameIdleMs = std::strtol(v, &end, 10);
      if (errno || !end || *end || end == v || gameIdleMs < 1 || gameIdleMs > 3600000) {
        std::fprintf(stderr, "quillbrawler_services: --game-idle-ms takes milliseconds (1 to 3600000), not \"%s\"\n", v);
        return 2;
      }
    }
    else if (!ReadPort(v, a == "--port" ? port : a == "--tls-port" ? tlsPort : a == "--game-port" ? gamePort
                          : a == "--ntp-port" ? ntpPort : directoryPort)) {
      std::fprintf(stderr, "quillbrawler_services: %s takes a port number (0 to 65535), not \"%s\"\n", a.c_str(), v);
      return 2;
    }
  }
  if (cert.empty() != key.empty()) {
    std::fprintf(stderr, "quillbrawler_services: --tls-cert and --tls-key go together\n");
    return 2;
  }
  if ((pushCert.empty() != pushKey.empty()) || (pushCert.empty() != pushCa.empty())) {
    std::fprintf(stderr, "quillbrawler_services: --push-cert, --push-key and --push-ca go together\n");
    return 2;
  }
  if (db.empty()) {
    std::fprintf(stderr, "quillbrawler_services: --db needs a file name\n");
    return 2;
  }

  CServices services;
  std::string error;
  if (!services.Open(db, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot open the database %s: %s\n", db.c_str(), error.c_str());
    return 1;
  }
  if (grant) {
    if (!services.Grant(grantKind, grantProfile, grantAmount, error)) {
      std::fprintf(stderr, "quillbrawler_services: --grant: %s\n", error.c_str());
      return 1;
    }
    std::printf("granted %s %s%s\n", grantKind.c_str(), grantProfile.c_str(),
                grantKind == "reset-token" ? "" : (" " + std::to_string(grantAmount)).c_str());
    return 0;
  }
  const std::string token = quill::services::RandomHex(16);
  if (token.empty()) {
    std::fprintf(stderr, "quillbrawler_services: no random bytes for the admin token\n");
    return 1;
  }
  services.SetAdminToken(token);
  quill::services::CStoreSigner signer;
  if (storeKey.empty()) storeKey = db + ".store-key.pem";
  if (!signer.Load(storeKey, error)) {
    std::fprintf(stderr, "quillbrawler_services: %s\n", error.c_str());
    return 1;
  }
  services.SetStoreSigner(&signer);
  quill::services::CGameCenterService game;
  if (!game.Open(db, gameSeed, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot open the game service: %s\n", error.c_str());
    return 1;
  }
  game.SetClock(&services);
  services.SetGameService(&game);
  quill::services::CDirectoryService directory;
  if (!directory.Open(db, directorySeed, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot open the directory service: %s\n", error.c_str());
    return 1;
  }
  services.SetDirectoryService(&directory);
  quill::services::CWebService web;
  if (!web.SetRoot(webRoot, error)) {
    std::fprintf(stderr, "quillbrawler_services: --web-root: %s\n", error.c_str());
    return 2;
  }
  services.SetWebService(&web);
  quill::services::CGameServiceServer gameServer(game);
  gameServer.SetIdleMs(int(gameIdleMs));
  gameServer.SetDirectory(&directory, directoryPort);
  CServicesServer server(services);
  if (!server.ListenHttp(port, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot listen for HTTP: %s\n", error.c_str());
    return 1;
  }
  if (!cert.empty() && !server.ListenHttps(tlsPort, cert, key, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot listen for HTTPS: %s\n", error.c_str());
    return 1;
  }
  std::printf("services http 127.0.0.1:%u\n", unsigned(server.HttpPort()));
  if (!cert.empty()) std::printf("services https 127.0.0.1:%u\n", unsigned(server.HttpsPort()));
  if (!gameServer.Start(gamePort, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot start the game service: %s\n", error.c_str());
    return 1;
  }
  std::printf("services game 127.0.0.1:%u\n", unsigned(gameServer.Port()));
  std::printf("services directory 127.0.0.1:%u\n", unsigned(gameServer.DirectoryPort()));
  quill::services::CNtpServer ntp;
  ntp.SetClock([&services] { return services.Now(); });
  if (!ntp.Start(ntpPort, error)) {
    std::fprintf(stderr, "quillbrawler_services: cannot start the time server: %s\n", error.c_str());
    return 1;
  }
  std::printf("services ntp 127.0.0.1:%u\n", unsigned(ntp.Port()));
  quill::services::CPushGateway push;
  if (!pushCert.empty()) {
    if (!push.Open(db, error) || !push.Start(pushPort, pushCert, pushKey, pushCa, error)) {
      std::fprintf(stderr, "quillbrawler_services: cannot start the push gateway: %s\n", error.c_str());
      return 1;
    }
    std::printf("services push 127.0.0.1:%u\n", unsigned(push.Port()));
  }
  std::printf("store-receipt-key %s\n", signer.PublicHex().c_str());
  std::printf("admin-token %s\n", token.c_str());
  std::fflush(stdout);

  gServer = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  server.Run();
  gServer = nullptr;
  gameServer.Stop();
  ntp.Stop();
  push.Stop();
  services.SetGameService(nullptr);
  services.SetWebService(nullptr);
  services.SetDirectoryService(nullptr);
  std::printf("quillbrawler_services: stopped\n");
  return 0;
}

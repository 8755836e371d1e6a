#pragma once
// A home router for the UPnP tests, on 127.0.0.1: an SSDP responder that answers every search with
// the scripted locations, and an HTTP server for the device description and the SOAP control point
// of a WANIPConnection service that keeps the mappings it was asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpTestServer.h"

namespace qoz::test {

class FakeGateway {
 public:
  struct TMapping {
    std::string client;
    int internalPort = 0;
    bool leased = false;
  };

  // Scripted per action: the error codes of the next answers (0 answers normally).
  std::deque<int> addErrors;
  bool alwaysConflict = false;
  int deleteError = 0;
  // Set: GetSpecificPortMappingEntry names this client instead of the mapping's.
  std::string otherClient;
  // The read-back leaves out its client element / names this internal port (-1: the mapping's).
  bool readBackWithoutClient = false;
  int readBackPort = -1;
  // The locations every search is answered with; "%d" stands for the HTTP port.
  std::vector<std::string> locations = {"http://127.0.0.1:%d/desc.xml"};
  std::string controlUrl = "/ctl";
  std::string urlBase;
  // The description never ends: chunks are sent for as long as the client takes them.
  bool endlessDescription = false;
  std::atomic<size_t> endlessSent{0};

  ~FakeGateway() { Stop(); }

  bool Start() {
    udp = socket(AF_INET, SOCK_DGRAM, 0);
    tcp = socket(AF_INET, SOCK_STREAM, 0);
    if (udp < 0 || tcp < 0) return false;
    int one = 1;
    setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
    if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(tcp, 16) != 0) return false;
    socklen_t len = sizeof(a);
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    ssdpPort = ntohs(a.sin_port);
    len = sizeof(a);
    getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len);
    httpPort = ntohs(a.sin_port);
    thread = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (udp >= 0) close(udp);
    if (tcp >= 0) close(tcp);
    udp = tcp = -1;
  }
  std::string SearchUrl() const { return "http://127.0.0.1:" + std::to_string(ssdpPort) + "/"; }

  std::vector<std::string> Searches() {
    std::lock_guard<std::mutex> g(lock);
    return searches;
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(lock);
    return requests;
  }
  // The SOAP actions asked, in order, as "Action port" (the external port when the body has one).
  std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const std::string& r : Requests()) {
      const size_t at = r.find("SOAPAction: \"");
      if (at == std::string::npos) continue;
      const size_t hash = r.find('#', at);
      const size_t end = r.find('"', hash);
      std::string action = r.substr(hash + 1, end - hash - 1);
      const std::string port = Element(r, "NewExternalPort");
      if (!port.empty()) action += " " + port;
      out.push_back(action);
    }
    return out;
  }
  std::vector<std::string> Bodies(const std::string& action) {
    std::vector<std::string> out;
    for (const std::string& r : Requests())
      if (r.find("#" + action + "\"") != std::string::npos && r.find("\r\n\r\n") != std::string::npos)
        out.push_back(r.substr(r.find("\r\n\r\n") + 4));
    return out;
  }
  std::map<int, TMapping> Mappings() {
    std::lock_guard<std::mutex> g(lock);
    return mappings;
  }
  static std::string Element(const std::string& text, const std::string& name) {
    const size_t open = text.find("<" + name + ">");
    if (open == std::string::npos) return "";
    const size_t start = open + name.size() + 2;
    const size_t end = text.find("</" + name + ">", start);
    return end == std::string::npos ? "" : text.substr(start, end - start);
  }

  unsigned ssdpPort = 0;
  unsigned httpPort = 0;

 private:
  std::string Description() {
    std::string base = urlBase.empty() ? "" : "<URLBase>" + Fill(urlBase) + "</URLBase>";
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + base +
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
           "<controlURL>/l3f</controlURL></service></serviceList><deviceList><device>"
           "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
           "<controlURL>" + Fill(controlUrl) + "</controlURL></service></serviceList>"
           "</device></deviceList></device></deviceList></device></root>";
  }
  std::string Fill(const std::string& text) {
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), text.c_str(), int(httpPort));
    return buffer;
  }
  static std::string Envelope(const std::string& inner) {
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
           inner + "</s:Body></s:Envelope>";
  }
  static std::string Fault(int code) {
    return Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                    "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                    std::to_string(code) + "</errorCode><errorDescription>x</errorDescription></UPnPError>"
                    "</detail></s:Fault>");
  }
  // (status, body)
  std::pair<int, std::string> Answer(const std::string& request) {
    if (request.rfind("GET ", 0) == 0) return {200, Description()};
    // A request cut short (the client went, or it stalled past the time-out) has no body.
    const size_t headEnd = request.find("\r\n\r\n");
    const std::string body = headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
    const int port = std::atoi(Element(body, "NewExternalPort").c_str());
    std::lock_guard<std::mutex> g(lock);
    if (request.find("#GetStatusInfo\"") != std::string::npos)
      return {200, Envelope("<u:GetStatusInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"
                            "<NewConnectionStatus>Connected</NewConnectionStatus></u:GetStatusInfoResponse>")};
    if (request.find("#AddPortMapping\"") != std::string::npos) {
      int error = alwaysConflict ? 718 : 0;
      if (!addErrors.empty()) {
        error = addErrors.front();
        addErrors.pop_front();
      }
      if (error) return {500, Fault(error)};
      mappings[port] = {Element(body, "NewInternalClient"), std::atoi(Element(body, "NewInternalPort").c_str()),
                        body.find("NewLeaseDuration") != std::string::npos};
      return {200, Envelope("<u:AddPortMappingResponse xmlns:u=\"x\"></u:AddPortMappingResponse>")};
    }
    if (request.find("#GetSpecificPortMappingEntry\"") != std::string::npos) {
      const auto it = mappings.find(port);
      if (it == mappings.end()) return {500, Fault(714)};
      const std::string client = otherClient.empty() ? it->second.client : otherClient;
      const int internalPort = readBackPort < 0 ? it->second.internalPort : readBackPort;
      return {200, Envelope("<u:GetSpecificPortMappingEntryResponse xmlns:u=\"x\"><NewInternalPort>" +
                            std::to_string(internalPort) + "</NewInternalPort>" +
                            (readBackWithoutClient ? "" : "<NewInternalClient>" + client + "</NewInternalClient>") +
                            "</u:GetSpecificPortMappingEntryResponse>")};
    }
    if (request.find("#DeletePortMapping\"") != std::string::npos) {
      mappings.erase(port);
      if (deleteError) return {500, Fault(deleteError)};
      return {200, Envelope("<u:DeletePortMappingResponse xmlns:u=\"x\"></u:DeletePortMappingResponse>")};
    }
    return {404, ""};
  }
  void Serve(int c) {
    timeval tv{2, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    std::string got;
    char b[4096];
    while (true) {
      const size_t end = got.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = got.find("Content-Length: ");
        const size_t want = length == std::string::npos ? 0 : size_t(std::atoi(got.c_str() + length + 16));
        if (got.size() >= end + 4 + want) break;
      }
      const ssize_t n = recv(c, b, sizeof(b), 0);
      if (n <= 0) break;
      got.append(b, size_t(n));
    }
    {
      std::lock_guard<std::mutex> g(lock);
      requests.push_back(got);
    }
    if (endlessDescription && got.rfind("GET ", 0) == 0) return SendEndless(c);
    const auto [status, body] = Answer(got);
    const std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                             "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string all = head + body;
    send(c, all.data(), all.size(), MSG_NOSIGNAL);
    close(c);
  }
  void SendEndless(int c) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
    send(c, head.data(), head.size(), MSG_NOSIGNAL);
    SendWhileTaken(c, "4000\r\n" + std::string(0x4000, 'x') + "\r\n", stop, endlessSent);
    close(c);
  }
  void Run() {
    while (!stop) {
      pollfd p[2] = {{udp, POLLIN, 0}, {tcp, POLLIN, 0}};
      if (poll(p, 2, 10) <= 0) continue;
      if (p[0].revents & POLLIN) {
        char b[2048];
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        const ssize_t n = recvfrom(udp, b, sizeof(b), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) {
          const std::string text(b, size_t(n));
          std::vector<std::string> answer;
          {
            std::lock_guard<std::mutex> g(lock);
            searches.push_back(text);
            answer = locations;
          }
          const size_t st = text.find("ST: ");
          const std::string target =
              st == std::string::npos ? std::string() : text.substr(st + 4, text.find("\r\n", st) - st - 4);
          for (const std::string& location : answer) {
            const std::string reply = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: " + target +
                                      "\r\nLOCATION: " + Fill(location) + "\r\n\r\n";
            sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
          }
        }
      }
      if (p[1].revents & POLLIN) {
        const int c = accept(tcp, nullptr, nullptr);
        if (c >= 0) Serve(c);
      }
    }
  }

  int udp = -1;
  int tcp = -1;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<std::string> searches;
  std::vector<std::string> requests;
  std::map<int, TMapping> mappings;
};

}  // namespace qoz::test

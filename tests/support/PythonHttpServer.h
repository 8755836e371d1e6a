#pragma once
// Python's own HTTP server (http.server, HTTP/1.1) serving a folder on 127.0.0.1 and an ephemeral
// port, as a separate process, so the HTTP client meets a server it did not grow up with. Two
// extra paths: "/moved" answers 301, "/chunked" answers in chunks. Not started (Port() 0) when no
// python3 is installed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qoz::test {

class TPythonHttpServer {
 public:
  explicit TPythonHttpServer(const std::string& root) {
    static const char* kScript = R"(
import http.server, sys
root = sys.argv[1]
class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        if self.path == "/moved":
            self.send_response(301)
            self.send_header("Location", "/small.txt")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"hello ", b"chunked ", b"world"):
                self.wfile.write(b"%X\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";
    int out[2];
    if (::pipe(out) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("python3", "python3", "-c", kScript, root.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(out[1]);
    if (mPid < 0) {
      ::close(out[0]);
      return;
    }
    // The first line is the port; nothing at all means python3 is not there.
    FILE* in = ::fdopen(out[0], "r");
    char line[32] = {};
    if (in && std::fgets(line, sizeof(line), in)) mPort = unsigned(std::strtoul(line, nullptr, 10));
    if (in) std::fclose(in);
  }
  ~TPythonHttpServer() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
  unsigned Port() const { return mPort; }

 private:
  pid_t mPid = -1;
  unsigned mPort = 0;
};

}  // namespace qoz::test

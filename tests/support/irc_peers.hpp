#pragma once

// Real and scripted IRC peers for the engine's tests, all on loopback: an inspircd
// or ngircd started from a generated configuration, a blocking line client that
// plays a second user, and a scripted server for byte-exact exchanges.

#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/unprivileged.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmo::test {

using namespace std::chrono_literals;

inline std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const int fd = connect_loopback(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// A connected socket read line by line (CR LF stripped) with time limits.
class LineSocket {
 public:
  LineSocket() = default;
  explicit LineSocket(int fd) : fd_(fd) {}
  LineSocket(LineSocket&& o) noexcept : fd_(std::exchange(o.fd_, -1)), buffer_(std::move(o.buffer_)) {}
  LineSocket& operator=(LineSocket&& o) noexcept {
    close();
    fd_ = std::exchange(o.fd_, -1);
    buffer_ = std::move(o.buffer_);
    return *this;
  }
  ~LineSocket() { close(); }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send_raw(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void send_line(const std::string& line) { send_raw(line + "\r\n"); }

  // The next line without CR LF, or nothing when the time runs out or the peer closed.
  std::optional<std::string> read_line(std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      const auto lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0 || fd_ < 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);  // read, not recv: pipes too
      if (n <= 0) {
        closed_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Reads until a line satisfies `pred`; returns it.
  std::optional<std::string> read_until(const std::function<bool(const std::string&)>& pred,
                                        std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto line =
          read_line(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      if (pred(*line)) return line;
    }
    return std::nullopt;
  }

  // Whether the peer closed the connection within the limit (lines before that are dropped).
  bool wait_closed(std::chrono::milliseconds limit = 5s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < until)
      read_line(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    return closed_;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

// A second user on a real server.
class IrcUser {
 public:
  IrcUser(std::uint16_t port, const std::string& nick) : nick_(nick), socket_(connect_loopback(port)) {
    if (!socket_.valid()) throw std::runtime_error("cannot reach the test server");
    socket_.send_line("NICK " + nick);
    socket_.send_line("USER " + nick + " 0 * :test user");
    if (!socket_.read_until([](const std::string& l) { return l.find(" 001 ") != std::string::npos; }, 10s))
      throw std::runtime_error("test user did not register");
  }
  void send(const std::string& line) { socket_.send_line(line); }
  // Waits for a line containing `text`.
  std::optional<std::string> expect(const std::string& text, std::chrono::milliseconds limit = 5s) {
    return socket_.read_until([&](const std::string& l) { return l.find(text) != std::string::npos; }, limit);
  }
  LineSocket& socket() { return socket_; }

 private:
  std::string nick_;
  LineSocket socket_;
};

// Runs a server binary in the foreground as a child; stops it at the end. The
// child works in the folder of its output file, so whatever it leaves behind stays
// there, and it never writes a core dump.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  // `unprivileged`: a test running as root starts the child as nobody, for
  // servers that refuse root or make it wait.
  void start(const std::vector<std::string>& argv, const std::filesystem::path& output, bool unprivileged = false) {
    // Everything the child needs is made before the fork: other threads of the
    // test may hold the allocator's lock at that moment.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string folder = output.parent_path().string();
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      if (unprivileged && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(125);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    if (fd >= 0) ::close(fd);
  }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// inspircd from Debian with the IRCv3 server-time and msgid modules, plain and
// optionally TLS, on free loopback ports (TLS on `tls_port` when one is given: the
// radio's own port, for the whole program), with one of the test CA's certificates.
class Inspircd {
 public:
  explicit Inspircd(bool with_tls = false, const std::string& extra_config = "", std::uint16_t tls_port = 0,
                    const std::string& certificate = "server") {
    port_ = free_port();
    std::string config = R"(<server name="irc.test.local" description="Test" network="TestNet">
<admin name="t" nick="t" email="t@t">
<bind address="127.0.0.1" port=")" +
                         std::to_string(port_) + R"(" type="clients">
<connect name="main" allow="*" timeout="60" pingfreq="600" sendq="8388608" recvq="65536" resolvehostnames="no" threshold="1000000" commandrate="100000000" fakelag="off" localmax="1000" globalmax="1000" useident="no" limit="5000" maxchans="1000">
<pid file=")" + (dir_ / "inspircd.pid").string() +
                         R"(">
<files motd=")" + (dir_ / "motd.txt").string() +
                         R"(">
<options allowhalfop="yes">
<performance nouserdns="yes">
<dns server="127.0.0.1" timeout="1">
<module name="cap">
<module name="ircv3">
<module name="ircv3_servertime">
<module name="ircv3_msgid">
<module name="ircv3_ctctags">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target=")" +
                         (dir_ / "ircd.log").string() + R"(">
)";
    if (with_tls) {
      const TestCa& ca = TestCa::instance();
      tls_port_ = tls_port ? tls_port : free_port();
      config += R"(<module name="ssl_gnutls">
<sslprofile name="Clients" provider="gnutls" certfile=")" +
                ca.cert(certificate).string() + R"(" keyfile=")" + ca.key(certificate).string() +
                R"(" hash="sha256" requestclientcert="no">
<bind address="127.0.0.1" port=")" +
                std::to_string(tls_port_) + R"(" type="clients" sslprofile="Clients">
)";
    }
    config += extra_config;
    write_text(dir_ / "motd.txt", "test\n");
    write_text(dir_ / "inspircd.conf", config);
    process_.start({"/usr/sbin/inspircd", "--nofork", "--runasroot", "--config=" + (dir_ / "inspircd.conf").string()},
                   dir_ / "output.txt");
    if (!wait_for_port(port_) || (with_tls && !wait_for_port(tls_port_)))
      throw std::runtime_error("inspircd did not start: " + read_text(dir_ / "output.txt"));
  }

  std::uint16_t port() const { return port_; }
  std::uint16_t tls_port() const { return tls_port_; }
  std::filesystem::path ca_file() const { return TestCa::instance().ca_file(); }

 private:
  TempDir dir_;
  std::uint16_t port_ = 0, tls_port_ = 0;
  ChildProcess process_;
};

// ZNC from Debian: a bouncer for user "velmo" (network "test") in front of an IRC
// server on loopback, sitting in `channel` and keeping its channel buffer after
// playing it back, so a client that reconnects is played everything again.
class Znc {
 public:
  Znc(std::uint16_t server_port, const std::string& channel, const std::string& password) {
    port_ = free_port();
    const std::string salt = "velmosalt";
    unsigned char digest[32];
    const std::string salted = password + salt;
    SHA256(reinterpret_cast<const unsigned char*>(salted.data()), salted.size(), digest);
    std::string hash;
    for (const unsigned char byte : digest) {
      static constexpr char kHex[] = "0123456789abcdef";
      hash += kHex[byte >> 4];
      hash += kHex[byte & 15];
    }
    write_text(dir_ / "configs" / "znc.conf", R"(Version = 1.8.2
<Listener l>
  Port = )" + std::to_string(port_) + R"(
  IPv4 = true
  IPv6 = false
  SSL = false
  Host = 127.0.0.1
</Listener>
<User velmo>
  <Pass password>
    Method = sha256
    Hash = )" + hash + R"(
    Salt = )" + salt + R"(
  </Pass>
  Nick = Velmo
  AltNick = Velmo_
  Ident = velmo
  RealName = Velmo
  AutoClearChanBuffer = false
  ChanBufferSize = 500
  <Network test>
    Server = 127.0.0.1 )" + std::to_string(server_port) +
                                                  R"(
    <Chan )" + channel + R"(>
    </Chan>
  </Network>
</User>
)");
    // ZNC makes a root user wait half a minute: it runs as nobody, in a folder of its own.
    if (::geteuid() == 0)
      for (const auto& path : {dir_.path(), dir_.path() / "configs", dir_.path() / "configs" / "znc.conf"})
        if (::chown(path.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("cannot hand ZNC its folder");
    process_.start({"/usr/bin/znc", "--foreground", "--no-color", "--datadir=" + dir_.path().string()},
                   dir_ / "output.txt", true);
    if (!wait_for_port(port_)) throw std::runtime_error("znc did not start: " + read_text(dir_ / "output.txt"));
  }

  std::uint16_t port() const { return port_; }
  std::string log() const { return read_text(dir_ / "output.txt"); }

 private:
  TempDir dir_;
  std::uint16_t port_ = 0;
  ChildProcess process_;
};

// ngircd from Debian as a second, differently written server.
class Ngircd {
 public:
  Ngircd() {
    port_ = free_port();
    write_text(dir_ / "motd.txt", "test\n");
    write_text(dir_ / "ngircd.conf",
               "[Global]\nName = irc.ngircd.test\nInfo = Test\nListen = 127.0.0.1\nPorts = " + std::to_string(port_) +
                   "\nMotdFile = " + (dir_ / "motd.txt").string() + "\nPidFile = " + (dir_ / "ngircd.pid").string() +
                   "\n[Limits]\nMaxConnectionsIP = 0\n[Options]\nDNS = no\nIdent = no\nPAM = no\n");
    process_.start({"/usr/sbin/ngircd", "--nodaemon", "--config", (dir_ / "ngircd.conf").string()},
                   dir_ / "output.txt");
    if (!wait_for_port(port_)) throw std::runtime_error("ngircd did not start: " + read_text(dir_ / "output.txt"));
  }
  std::uint16_t port() const { return port_; }

 private:
  TempDir dir_;
  std::uint16_t port_ = 0;
  ChildProcess process_;
};

// A socket listening on a free loopback port with the given backlog; -1 when
// none could be had. `port` receives the port.
inline int listen_loopback(int backlog, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// A one-connection server whose every byte the test writes itself.
class ScriptedServer {
 public:
  ScriptedServer() { listen_fd_ = listen_loopback(8, port_); }
  ~ScriptedServer() {
    if (listen_fd_ >= 0) ::close(listen_fd_);
  }

  std::uint16_t port() const { return port_; }

  // Waits for the client's connection.
  LineSocket accept(std::chrono::milliseconds limit = 5s) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return LineSocket();
    return LineSocket(::accept(listen_fd_, nullptr, nullptr));
  }

  // Accepts and reads the registration lines up to USER.
  LineSocket accept_registration(std::vector<std::string>* lines = nullptr) {
    LineSocket client = accept();
    if (!client.valid()) return client;
    while (auto line = client.read_line()) {
      if (lines) lines->push_back(*line);
      if (line->starts_with("USER ")) break;
    }
    return client;
  }

 private:
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace velmo::test

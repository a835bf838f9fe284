// A stand-in for the remote project service: a real HTTP server (cpp-httplib) on 127.0.0.1, on a
// port the system chose unless one is given. Tests program a reply per method and path (status,
// body, content type, delay before answering) and read back every request it received, in arrival
// order. Unprogrammed routes answer 404 with a JSON "detail". A control handler may take over every
// path under one prefix (the standalone program's programming interface); those requests are
// neither recorded nor matched against the programmed replies.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brenlo::testing {

struct DoubleReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::chrono::milliseconds delay{0};  // waited before answering
};

struct RecordedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;                                         // without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in the order sent
  std::string raw_query;                                    // as sent
  std::multimap<std::string, std::string> headers;          // names as sent
  std::string body;
  std::vector<RecordedPart> parts;  // multipart form parts

  std::string header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return {};
  }
  bool has_header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }
};

class RemoteDouble {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Listens on 127.0.0.1:`port`, or on a port the system chooses when `port` is 0. Throws
  // std::runtime_error when the port cannot be had.
  explicit RemoteDouble(int port = 0) {
    const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
      answer(request, response);
    };
    const std::string any_path = "/.*";
    server_.Get(any_path, handle);
    server_.Post(any_path, handle);
    server_.Put(any_path, handle);
    server_.Patch(any_path, handle);
    server_.Delete(any_path, handle);
    // Not the library's SO_REUSEPORT, which would let a given port be shared with a double that
    // already listens there instead of failing.
    server_.set_socket_options([](socket_t sock) {
      const int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
      port_ = port;
    }
    if (port_ <= 0) throw std::runtime_error("remote double: cannot listen on 127.0.0.1:" + std::to_string(port));
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RemoteDouble() {
    server_.stop();
    thread_.join();
  }
  RemoteDouble(const RemoteDouble&) = delete;
  RemoteDouble& operator=(const RemoteDouble&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void reply(const std::string& method, const std::string& path, DoubleReply reply) {
    std::lock_guard lock(mutex_);
    replies_[{method, path}] = std::move(reply);
  }

  // Forgets every programmed reply and every recorded request.
  void reset() {
    std::lock_guard lock(mutex_);
    replies_.clear();
    requests_.clear();
  }

  // Hands every request whose path starts with `prefix` to `handler`, unrecorded.
  void set_control(std::string prefix, Handler handler) {
    std::lock_guard lock(mutex_);
    control_prefix_ = std::move(prefix);
    control_ = std::move(handler);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  RecordedRequest last_request() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) throw std::runtime_error("remote double: no request received");
    return requests_.back();
  }

 private:
  static std::vector<std::pair<std::string, std::string>> split_query(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < raw.size()) {
      std::size_t end = raw.find('&', start);
      if (end == std::string::npos) end = raw.size();
      const std::string pair = raw.substr(start, end - start);
      const std::size_t equals = pair.find('=');
      const auto decode = [](std::string text) { return httplib::detail::decode_url(text, true); };
      pairs.emplace_back(decode(pair.substr(0, equals)),
                         equals == std::string::npos ? std::string() : decode(pair.substr(equals + 1)));
      start = end + 1;
    }
    return pairs;
  }

  // The library files the connection's addresses among the headers; no client sent them.
  static bool is_server_note(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    Handler control;
    {
      std::lock_guard lock(mutex_);
      if (control_ && request.path.starts_with(control_prefix_)) control = control_;
    }
    if (control) return control(request, response);
    RecordedRequest record;
    record.method = request.method;
    record.path = request.path;
    const std::size_t question = request.target.find('?');
    if (question != std::string::npos) record.raw_query = request.target.substr(question + 1);
    record.query = split_query(record.raw_query);
    for (const auto& [name, value] : request.headers) {
      if (!is_server_note(name)) record.headers.emplace(name, value);
    }
    record.body = request.body;
    for (const auto& [name, file] : request.files) {
      record.parts.push_back({file.name, file.filename, file.content_type, file.content});
    }
    DoubleReply reply{404, R"({"detail":"not programmed"})"};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(record));
      if (const auto found = replies_.find({request.method, request.path}); found != replies_.end()) reply = found->second;
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type.c_str());
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, DoubleReply> replies_;
  std::vector<RecordedRequest> requests_;
  std::string control_prefix_;
  Handler control_;
};

// The URL of a port on 127.0.0.1 where nothing listens (taken from the system, then closed).
inline std::string closed_port_url() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace brenlo::testing

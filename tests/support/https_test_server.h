// A local HTTPS server for tests: a self-signed certificate for 127.0.0.1 made at test time (never
// stored in the repository, trusted only by the test that passes its file to the client), and a
// cpp-httplib SSL server on 127.0.0.1 with a port the system chose.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace brenlo::testing {

struct TestCertificate {
  std::filesystem::path cert_file;  // PEM; the only certificate a test client should trust
  std::filesystem::path key_file;   // PEM private key of the server
};

namespace detail {

inline void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

inline void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

template <typename Write>
void write_pem(const std::filesystem::path& path, Write write) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  check(file != nullptr && write(file.get()) == 1, "write PEM");
}

}  // namespace detail

// A P-256 key and a self-signed certificate for 127.0.0.1 and localhost, valid from an hour ago
// for a day, written into `folder`.
inline TestCertificate make_test_certificate(const std::filesystem::path& folder) {
  using detail::check;
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key");
  std::unique_ptr<X509, void (*)(X509*)> cert(X509_new(), X509_free);
  check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  detail::add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  detail::add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

  TestCertificate files{folder / "server.crt", folder / "server.key"};
  detail::write_pem(files.cert_file, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  detail::write_pem(files.key_file, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return files;
}

// An HTTPS server on 127.0.0.1 that answers every GET with `handler`. Stops when destroyed;
// a handler that waits must be released before that.
class HttpsTestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit HttpsTestServer(Handler handler)
      : certificate_(make_test_certificate(folder_.path())),
        server_(certificate_.cert_file.c_str(), certificate_.key_file.c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("test server: TLS set-up failed");
    server_.Get(".*", [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
      handler(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~HttpsTestServer() {
    server_.stop();
    thread_.join();
  }

  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  const std::filesystem::path& ca_file() const { return certificate_.cert_file; }

 private:
  TempDir folder_;
  TestCertificate certificate_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace brenlo::testing

// What every HTTP request of the back end shares over libcurl: an easy handle that cleans itself
// up (libcurl's global state is set up once, on first use), and a reply body collected up to a
// cap. Past the cap the write callback refuses the data, which ends the transfer with
// CURLE_WRITE_ERROR and sets `too_large`. A body whose length the reply announces (within the cap)
// is given its whole buffer at once, so that a large body is not copied again as it grows.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace brenlo {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// Null when libcurl cannot make a handle.
inline CurlHandle new_curl_handle() {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlHandle(curl_easy_init());
}

struct CappedTransfer {
  // `handle` is the transfer's own: its announced body length is read when the body starts.
  CappedTransfer(CURL* handle, std::size_t max_body_bytes) : handle(handle), max_bytes(max_body_bytes) {}

  CURL* handle;
  std::size_t max_bytes;
  std::string body;
  bool too_large = false;
  char error_text[CURL_ERROR_SIZE] = {};  // for CURLOPT_ERRORBUFFER
};

// CURLOPT_WRITEFUNCTION for a CappedTransfer given as CURLOPT_WRITEDATA.
inline std::size_t collect_capped_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CappedTransfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.max_bytes) {
    transfer.too_large = true;
    return 0;
  }
  if (transfer.body.empty()) {
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::uint64_t>(announced) <= transfer.max_bytes) {
      transfer.body.reserve(static_cast<std::size_t>(announced));
    }
  }
  transfer.body.append(data, bytes);
  return bytes;
}

}  // namespace brenlo

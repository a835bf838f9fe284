// What every HTTP request of the back end shares over libcurl: an easy handle that cleans itself
// up (libcurl's global state is set up once, on first use), and a reply body collected up to a
// cap. Past the cap the write callback refuses the data, which ends the transfer with
// CURLE_WRITE_ERROR and sets `too_large`. A body whose length the reply announces (within the cap)
// is given its whole buffer at once, so that a large body is not copied again as it grows. A
// transfer may instead hand the body of a 2xx reply on as it arrives (`success_sink`): the body
// of any other status is still collected, for its error text.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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
  // Optional: receives each block of a 2xx reply's body in order, with the length the reply
  // announced (-1 when none), instead of `body`. Answering false ends the transfer
  // (CURLE_WRITE_ERROR). Called on the transferring thread.
  std::function<bool(std::string_view block, std::int64_t announced)> success_sink;
  std::size_t received = 0;  // body bytes so far, collected or handed on
  bool too_large = false;
  char error_text[CURL_ERROR_SIZE] = {};  // for CURLOPT_ERRORBUFFER
};

// CURLOPT_WRITEFUNCTION for a CappedTransfer given as CURLOPT_WRITEDATA.
inline std::size_t collect_capped_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<CappedTransfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.received + bytes > transfer.max_bytes) {
    transfer.too_large = true;
    return 0;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  const bool first_block = transfer.received == 0;
  transfer.received += bytes;
  if (transfer.success_sink) {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status <= 299) {
      return transfer.success_sink(std::string_view(data, bytes), announced) ? bytes : 0;
    }
  }
  if (first_block && announced > 0 && static_cast<std::uint64_t>(announced) <= transfer.max_bytes) {
    transfer.body.reserve(static_cast<std::size_t>(announced));
  }
  transfer.body.append(data, bytes);
  return bytes;
}

}  // namespace brenlo

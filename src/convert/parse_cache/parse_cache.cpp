#include "convert/parse_cache/parse_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "convert/convert.h"
#include "lib/text.h"
#include "platform/folders.h"

namespace brenlo {
namespace {

constexpr std::size_t kDigestBlockBytes = 65536;
constexpr std::size_t kKeyLength = 32;

std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

DigestContext new_sha256() {
  DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string finish_hex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  return hex(digest, length);
}

}  // namespace

bool uses_dedicated_parser(std::string_view extension) {
  return extension == "pdf" || extension == "org" || extension == "epub" || extension == "mobi" ||
         is_office_extension(extension);
}

Result<std::filesystem::path> parse_cache_dir() {
  const auto app_dir = app_data_dir();
  if (!app_dir) return fail(internal_error("获取应用数据目录失败：XDG_CONFIG_HOME 与 HOME 均未设置"));
  const std::filesystem::path dir = *app_dir / "brenlo-parse";
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return fail(internal_error("创建解析缓存目录失败：" + error.message()));
  return dir;
}

ParseCachePaths parse_cache_paths(const std::filesystem::path& cache_dir, std::string_view source_path) {
  std::string key = sha256_hex(utf8_lossy(source_path)).substr(0, kKeyLength);
  return {key, cache_dir / (key + ".txt"), cache_dir / (key + ".meta.json")};
}

Result<SourceStamp> source_stamp(const std::filesystem::path& source) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0) {
    return fail(internal_error("读取文件属性失败：" + std::error_code(errno, std::generic_category()).message()));
  }
  SourceStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec >= 0) {
    stamp.modified_ms = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
                        static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1000000;
  }
  return stamp;
}

Result<std::string> sha256_file_hex(const std::filesystem::path& file) {
  const auto read_failure = [] {
    return fail(internal_error("读取文件失败：" + std::error_code(errno, std::generic_category()).message()));
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return read_failure();
  const DigestContext context = new_sha256();
  std::unique_ptr<char[]> block(new char[kDigestBlockBytes]);
  for (;;) {
    const ssize_t got = ::read(fd, block.get(), kDigestBlockBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      auto failure = read_failure();
      ::close(fd);
      return failure;
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), block.get(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return finish_hex(context.get());
}

std::string sha256_hex(std::string_view text) {
  const DigestContext context = new_sha256();
  EVP_DigestUpdate(context.get(), text.data(), text.size());
  return finish_hex(context.get());
}

}  // namespace brenlo

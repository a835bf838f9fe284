/*
 * Supplies the pieces from which the parse cache is built: where entries live, how they are named,
 * and how a source is recognised as unchanged. Names come from a digest of the source path. Size
 * and write time serve as a cheap stamp, and the digest of the file's bytes settles the cases
 * where the stamp differs. Both digests share the same OpenSSL helpers.
 */
#include "convert/parse_cache/parse_cache.h"

#include <openssl/evp.h>

#include <memory>
#include <system_error>

#include "convert/convert.h"
#include "lib/text.h"
#include "platform/file_system.h"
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
    // The high half of the byte goes first, so 0xA5 becomes "a5".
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

// Ends the digest, so the context takes no further updates afterwards. SHA-256 sets length to 32,
// which gives 64 digits.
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
  // An existing directory is no error here, so the function can be called repeatedly.
  std::filesystem::create_directories(dir, error);
  if (error) return fail(internal_error("创建解析缓存目录失败：" + error.message()));
  return dir;
}

ParseCachePaths parse_cache_paths(const std::filesystem::path& cache_dir, std::string_view source_path) {
  // The key depends on the path alone, not on content or language, so a new conversion of the same
  // source lands on the same two files.
  std::string key = sha256_hex(utf8_lossy(source_path)).substr(0, kKeyLength);
  return {key, cache_dir / (key + ".txt"), cache_dir / (key + ".meta.json")};
}

Result<SourceStamp> source_stamp(const std::filesystem::path& source) {
  const auto info = file_info(source);
  if (!info) return fail(internal_error("读取文件属性失败：" + info.error().message()));
  SourceStamp stamp;
  stamp.size = info->size;
  // A negative second count would wrap to a huge value in the unsigned cast, so earlier times keep
  // 0. With 12 s and 345678901 ns the result is 12345.
  if (info->modified.seconds >= 0) {
    stamp.modified_ms =
        static_cast<std::uint64_t>(info->modified.seconds) * 1000 + info->modified.nanoseconds / 1000000;
  }
  return stamp;
}

Result<std::string> sha256_file_hex(const std::filesystem::path& file) {
  const auto read_failure = [](const std::error_code& error) {
    return fail(internal_error("读取文件失败：" + error.message()));
  };
  const auto source = open_for_reading(file);
  if (!source) return read_failure(source.error());
  const DigestContext context = new_sha256();
  std::unique_ptr<char[]> block(new char[kDigestBlockBytes]);
  for (;;) {
    const auto got = read_some(source->get(), std::span(block.get(), kDigestBlockBytes));
    if (!got) return read_failure(got.error());
    // Zero bytes marks the end of the file, as errors have already returned. An empty file thus
    // gets the digest of empty input.
    if (*got == 0) break;
    EVP_DigestUpdate(context.get(), block.get(), *got);
  }
  return finish_hex(context.get());
}

std::string sha256_hex(std::string_view text) {
  const DigestContext context = new_sha256();
  EVP_DigestUpdate(context.get(), text.data(), text.size());
  return finish_hex(context.get());
}

}  // namespace brenlo

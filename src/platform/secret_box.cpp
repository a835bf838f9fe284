/*
 * Encrypts a text with AES-256-GCM under a key file's random key and stores it as prefixed base64,
 * and reverses this. Protecting reads the key, or creates it and reads it back, then fills one
 * buffer with nonce, ciphertext and tag. Opening checks prefix, encoding and length before it
 * reads the key, and gives out the text after the tag has been verified. Both directions compute
 * the buffer's layout from the same size constants, so a change to one must be matched in the
 * other.
 */
#include "platform/secret_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/atomic_file.h"

namespace brenlo {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

using Key = std::array<unsigned char, kKeyBytes>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::filesystem::path key_path(const std::filesystem::path& folder) { return folder / kSecretKeyFileName; }

// The key of the folder; nullopt when the file is missing or not exactly 32 bytes.
std::optional<Key> read_key(const std::filesystem::path& folder) {
  std::string bytes;
  // The limit passed is 33, one above the key length, and content of any size but 32 counts as no
  // key.
  if (read_file(key_path(folder), bytes, kKeyBytes + 1) || bytes.size() != kKeyBytes) return std::nullopt;
  Key key;
  std::memcpy(key.data(), bytes.data(), kKeyBytes);
  return key;
}

// Writes a fresh key beside its final name (O_EXCL, 0600) and moves it into place without
// replacing: when two processes race, the first key stays and both use it.
std::expected<void, std::string> create_key(const std::filesystem::path& folder) {
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    return std::unexpected(std::string("no random bytes for the key"));
  }
  struct stat folder_info {};
  // Takes away group and other access but adds nothing for the owner: 0755 becomes 0700, 0550
  // becomes 0500.
  if (::stat(folder.c_str(), &folder_info) == 0 && (folder_info.st_mode & 077) != 0) {
    ::chmod(folder.c_str(), folder_info.st_mode & 0700);
  }
  // With the process id this counter keeps temporary names apart between threads and processes:
  // the first attempt of process 4321 writes "secret.key.new-4321-0".
  static std::atomic<unsigned> attempt{0};
  std::filesystem::path temp = key_path(folder);
  temp += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(attempt++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string("cannot create the key file: ") + std::strerror(errno));
  // The key is flushed to disk before it gets its final name, so that name does not appear ahead
  // of its content.
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  // Kept now because close may change errno.
  const int write_errno = errno;
  ::close(fd);
  // The unlink after this clears the temporary file when the write or the rename failed; after a
  // successful rename that name is already gone.
  std::error_code error = written ? rename_no_replace(temp, key_path(folder))
                                  : std::error_code(write_errno, std::generic_category());
  ::unlink(temp.c_str());
  if (error && error != std::errc::file_exists) {
    return std::unexpected("cannot write the key file: " + error.message());
  }
  return {};
}

std::expected<Key, std::string> read_or_create_key(const std::filesystem::path& folder) {
  if (auto key = read_key(folder)) return *key;
  // read_key answers the same for a missing file and a malformed one. An existing file must not be
  // replaced, because values encrypted under its key could no longer be opened.
  if (std::filesystem::exists(key_path(folder))) {
    return std::unexpected(std::string("the key file is damaged"));
  }
  if (auto created = create_key(folder); !created) return std::unexpected(created.error());
  // Read back from the file, since the key that stayed may be another process's.
  if (auto key = read_key(folder)) return *key;
  return std::unexpected(std::string("the key file is damaged"));
}

std::string base64_encode(const std::vector<unsigned char>& bytes) {
  // Four characters for each started group of three bytes: 28 bytes give 4 * (30 / 3) = 40.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict standard base64 with padding; nullopt for anything else, including an encoding whose
// unused low bits are set (so that each value has exactly one stored form).
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  // EVP_DecodeBlock trims whitespace at both ends by itself, so stray characters have to be
  // refused before it runs.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!is_base64_char(text[i])) return std::nullopt;
  }
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  // The decoder counts padding as zero bytes: "TQ==" gives length 3, and taking off 2 leaves the
  // one real byte.
  out.resize(static_cast<std::size_t>(length) - padding);
  // "TR==" decodes to the same byte as "TQ==" but encodes back to "TQ==", so it is refused.
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

}  // namespace

bool is_protected_secret(std::string_view stored) { return stored.starts_with(kProtectedSecretPrefix); }

std::expected<std::string, std::string> protect_secret(std::string_view plain, std::string_view field,
                                                       const std::filesystem::path& key_folder) {
  const auto key = read_or_create_key(key_folder);
  if (!key) return std::unexpected(key.error());

  // GCM ciphertext is as long as the plain text. A 5-byte secret takes 12 + 5 + 16 = 33 bytes,
  // with the tag at offset 17.
  std::vector<unsigned char> sealed(kNonceBytes + plain.size() + kTagBytes);
  unsigned char* nonce = sealed.data();
  unsigned char* cipher = nonce + kNonceBytes;
  unsigned char* tag = cipher + plain.size();
  // Each call needs a fresh nonce: repeating one under the same key breaks GCM's protection.
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) {
    return std::unexpected(std::string("no random bytes for the nonce"));
  }
  const CipherContext context = new_context();
  int length = 0;
  // The order matters: key and nonce first, then the field as associated data (null output), then
  // the text. The tag can be fetched only after the final step.
  const bool sealed_ok =
      context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(field.data()),
                        static_cast<int>(field.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) == 1;
  if (!sealed_ok) return std::unexpected(std::string("encryption failed"));
  return std::string(kProtectedSecretPrefix) + base64_encode(sealed);
}

std::optional<std::string> unprotect_secret(std::string_view stored, std::string_view field,
                                            const std::filesystem::path& key_folder) {
  if (!is_protected_secret(stored)) return std::nullopt;
  const auto sealed = base64_decode(stored.substr(kProtectedSecretPrefix.size()));
  // Exactly 28 bytes is an empty secret; anything shorter would make the size subtraction below
  // wrap round.
  if (!sealed || sealed->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const auto key = read_key(key_folder);
  if (!key) return std::nullopt;

  const unsigned char* nonce = sealed->data();
  const unsigned char* cipher = nonce + kNonceBytes;
  const std::size_t cipher_size = sealed->size() - kNonceBytes - kTagBytes;
  std::vector<unsigned char> tag(cipher + cipher_size, cipher + cipher_size + kTagBytes);
  std::string plain(cipher_size, '\0');
  const CipherContext context = new_context();
  int length = 0;
  // The final step compares the tag, so it must be set before that. A different key, field, nonce
  // or ciphertext makes it fail.
  const bool opened =
      context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(field.data()),
                        static_cast<int>(field.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, cipher,
                        static_cast<int>(cipher_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
  // The buffer already holds decrypted bytes here, but they are unverified and are dropped.
  if (!opened) return std::nullopt;
  return plain;
}

}  // namespace brenlo

// Protection of secrets kept in the configuration file: AES-256-GCM under a per-user key.
//
// Stored form: "enc:v1:" + base64(nonce (12 bytes) | ciphertext | tag (16 bytes)), with the field
// name ("token", "api_key") as associated data, so a value cannot be moved to another field.
// The key is 32 random bytes in the file "secret.key" of the given folder, created on first
// protection with O_EXCL and mode 0600 (the folder is kept at 0700). No key is built in.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brenlo {

inline constexpr std::string_view kProtectedSecretPrefix = "enc:v1:";
inline constexpr std::string_view kSecretKeyFileName = "secret.key";

// True when the text has the protected form's prefix.
bool is_protected_secret(std::string_view stored);

// The protected form of `plain`, creating the key file in `key_folder` when it is missing.
// On failure, a short English description of the cause.
std::expected<std::string, std::string> protect_secret(std::string_view plain, std::string_view field,
                                                       const std::filesystem::path& key_folder);

// The plain bytes of a protected value; nullopt when it is malformed, the key is missing or
// different, or the field does not match. Never creates the key.
std::optional<std::string> unprotect_secret(std::string_view stored, std::string_view field,
                                            const std::filesystem::path& key_folder);

}  // namespace brenlo

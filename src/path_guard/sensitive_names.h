// Internal to the path guard: the names that no path outside a repository may carry.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace brenlo {

inline constexpr std::array<std::string_view, 43> kSensitiveExtensions = {
    "exe", "com", "pif", "scr", "msi", "msp", "bat", "cmd", "ps1", "psm1", "psd1", "vbs", "vbe", "js", "jse",
    "wsf", "wsh", "hta", "jar", "dll", "sys", "drv", "ocx", "cpl", "msc", "inf", "reg", "lnk", "app", "action",
    "kext", "pem", "key", "p12", "pfx", "p8", "jks", "keystore", "kdbx", "crt", "cer", "der", "env"};

inline constexpr std::array<std::string_view, 13> kSensitiveFileNames = {
    "id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", ".env", ".npmrc", ".netrc", ".gitconfig", ".htpasswd",
    "credentials", "passwd", "shadow", "brenlo-config.json"};

inline constexpr std::array<std::string_view, 16> kSensitiveDirNames = {
    ".ssh",  ".aws",          ".gnupg",  ".kube",       ".config", "windows", "system32", "program files",
    "program files (x86)", "startup", "start menu", "etc",     "root",    "proc",     "dev",           "boot"};

// True when some name of the path (the root is not a name), ASCII-lower-cased, is in
// kSensitiveDirNames.
bool has_sensitive_dir_name(const std::filesystem::path& path);

}  // namespace brenlo

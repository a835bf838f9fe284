/*
 * Draws 16 bytes from the kernel's random source and spells them as a 22-character token, six bits
 * per character.
 */
#include "shell/random_token.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace brenlo::shell {

std::string random_token() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  // A call may return fewer bytes than asked, so reading continues where it stopped.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);  // EINTR: try again
  }
  std::string token;
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    pending += 8;
    while (pending >= 6) {
      pending -= 6;
      token.push_back(kAlphabet[(bits >> pending) & 0x3f]);
    }
  }
  // 128 bits give 21 characters and leave two bits, padded here with zeros.
  if (pending > 0) token.push_back(kAlphabet[(bits << (6 - pending)) & 0x3f]);
  return token;
}

}  // namespace brenlo::shell

// A channel object that the front end created for one call: the command posts messages on it and
// the caller receives them in posting order.
#pragma once

#include <cstdint>
#include <functional>

#include "lib/json.h"

namespace brenlo {

struct Channel {
  std::uint64_t id = 0;
  // Delivers one message; safe to call from any thread. False once the receiver is known to be
  // gone (its window closed, its output shut): the message is dropped and so will later ones be.
  std::function<bool(const Json& message)> send;
};

}  // namespace brenlo

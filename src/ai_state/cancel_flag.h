// A request to stop, shared between the command that asks for it and the work that polls it.
#pragma once

#include <atomic>
#include <memory>

namespace brenlo {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace brenlo

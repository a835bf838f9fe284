// Internal to the configuration store: the one process-wide lock over every load-change-save of
// the configuration file, and the save to call while holding it.
#pragma once

#include <mutex>

#include "config/app_config.h"

namespace brenlo {

std::mutex& app_config_mutex();

// save_app_config without taking the lock; the caller holds app_config_mutex().
Result<void> save_app_config_locked(const AppConfig& config);

}  // namespace brenlo

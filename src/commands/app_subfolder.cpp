/*
 * Makes a folder directly under the application's own folder on demand and answers its path,
 * turning each way this can fail into an internal error.
 */
#include "commands/app_subfolder.h"

#include <string>

#include "config/app_config.h"
#include "platform/folders.h"

namespace brenlo {

namespace fs = std::filesystem;

Result<fs::path> app_subfolder(std::string_view name, std::string_view failure) {
  const auto app_folder = app_data_dir();
  if (!app_folder) return fail(internal_error("获取数据目录失败：HOME 与 XDG_CONFIG_HOME 均未设置"));
  if (auto config_file = app_config_path(); !config_file) {
    return fail(internal_error(std::string(failure) + config_file.error().message));
  }
  const fs::path folder = *app_folder / name;
  std::error_code error;
  fs::create_directory(folder, error);
  // Something other than a folder may already hold the name. The second test of the error keeps
  // the system's own reason when the query itself fails.
  if (!error && !fs::is_directory(folder, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
  if (error) return fail(internal_error(std::string(failure) + error.message()));
  return folder;
}

}  // namespace brenlo

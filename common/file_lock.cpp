#include "common/file_lock.h"

#include <chrono>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(50);

}  // namespace

std::string lock_waiting_line(std::string_view shown, long holder, bool esc_gives_up) {
  std::string line = std::string(shown) + " is in use";
  if (holder > 0) line += " by process " + std::to_string(holder);
  line += esc_gives_up ? ": waiting for it (Esc gives up)" : ": waiting for it";
  return line;
}

void lock_for_writing(Tool& tool, RandomFile& file, std::string_view name) {
  long holder = 0;
  if (file.try_lock(holder)) return;
  tool.console.print_line(lock_waiting_line(dos_file_name(name), holder, tool.keys_from_terminal));
  tool.console.present();
  for (;;) {
    std::this_thread::sleep_for(kRetry);
    if (file.try_lock(holder)) return;
    if (!tool.keys_from_terminal) continue;
    while (const std::optional<Key> key = tool.console.key_waiting())
      if (key->code == keys::kEscape) error_stop(err::kFileAlreadyOpen);
  }
}

}  // namespace survey

// KVTW, the menu shell (see kvtw.h).
#include "menu/kvtw.h"

#include "common/text_file.h"
#include "common/tool_frame.h"
#include "platform/tool_error.h"

namespace survey {

namespace {

constexpr MenuSettings kSettings{};

// The banner window: rows 2 to 5, columns 10 to 69, black on green, double
// frame, shadow on the left, growing out of its centre.
constexpr int kBannerAttribute = colour_attribute(0, 2);
constexpr int kBannerTextAttribute = colour_attribute(14, 2);
// The background behind the windows: light grey on red (the blink bit is
// set, as a background of 8-15 does).
constexpr int kBackgroundAttribute = colour_attribute(7, 12);
constexpr int kPlainAttribute = colour_attribute(7, 0);
constexpr std::uint8_t kMenuBorder = 12;  // light red
constexpr std::uint8_t kPlainBorder = 0;

// The cursor keys as the menu reads them: their scan codes.
constexpr std::uint8_t kUpKey = keys::kScanUp;
constexpr std::uint8_t kLeftKey = keys::kScanLeft;
constexpr std::uint8_t kDownKey = keys::kScanDown;
constexpr std::uint8_t kRightKey = keys::kScanRight;

// Gives the terminal back when the child has ended, also when it could not
// be started at all.
class ChildHandOver {
 public:
  explicit ChildHandOver(HostConsole& host) : host_(host) { host_.leave_for_child(); }
  ~ChildHandOver() { host_.return_from_child(); }
  ChildHandOver(const ChildHandOver&) = delete;
  ChildHandOver& operator=(const ChildHandOver&) = delete;

 private:
  HostConsole& host_;
};

}  // namespace

MenuShell::MenuShell(KvtwContext& context)
    : context_(context), console_(context.console), toolkit_(context.console, context.clock) {}

int MenuShell::run() {
  try {
    console_.clear();
    if (!handshake()) {
      // Said, not silent: a menu shell that ends at once without a word
      // looks like one that never started.
      print_words(console_, "kvtw: the first line of the marker file " + std::string(kMarkerFile) +
                                " is not " + std::string(kMarkerText) +
                                ": start the menu from the main menu, or with survey-menu");
      console_.present();
      return kWrongMarker;
    }
    display_loop();
    exit_to_main();
    return 0;
  } catch (const ToolError& error) {
    report(error);
    return error.number();
  }
}

bool MenuShell::handshake() {
  activity_ = "reading the marker file " + std::string(kMarkerFile);
  TextFile marker = TextFile::open(context_.names, kMarkerFile, TextFile::Mode::input);
  const std::string first_line = marker.read_line();
  marker.close();
  return first_line == kMarkerText;
}

void MenuShell::show_banner() {
  toolkit_.open_window(2, 10, 4, 60, kBannerAttribute, frame::kDouble, shadow::kLeft, 1);
  Screen& screen = console_.screen();
  QPRINTC(screen, 3, 10, 70, "Brightfield Engineering & Survey", kBannerTextAttribute);
  QPRINTC(screen, 4, 10, 70, "    Service Company Limited", kBannerTextAttribute);
}

void MenuShell::menu_select() {
  const MenuSettings& s = kSettings;
  Screen& screen = console_.screen();
  toolkit_.open_window(s.top_row, s.left_column, s.items + 2, s.width, s.normal_attribute,
                       s.frame_style, s.shadow, s.zoom_open);
  toolkit_.window_title(2, s.title);
  // The centring span is one column wider than the window, so every item
  // lands in columns 29 to 61.
  for (int i = 1; i <= s.items; ++i) {
    QPRINTC(screen, s.top_row + i, s.left_column, s.left_column + s.width, menu_items[i - 1],
            s.normal_attribute);
  }
  if (menu_choice_ == 0) menu_choice_ = s.default_choice != 0 ? s.default_choice : 1;

  activity_ = "reading a key";
  while (true) {
    const int bar_row = s.top_row + menu_choice_;
    QATTR(screen, bar_row, s.left_column + 1, 1, s.width - 2, s.bar_attribute);
    const Key key = console_.wait_key();
    // Of an extended key only the scan code counts: Up is "H", Down "P".
    const std::uint8_t reduced = key.extended() ? key.scan : key.code;
    QATTR(screen, bar_row, s.left_column + 1, 1, s.width - 2, s.normal_attribute);

    if (reduced == keys::kEnter || reduced == keys::kEscape) {
      if (reduced == keys::kEscape) menu_choice_ = 0;
      toolkit_.remove_window();
      return;
    }
    if (reduced == kUpKey || reduced == kLeftKey) {
      --menu_choice_;
    } else if (reduced == kDownKey || reduced == kRightKey) {
      ++menu_choice_;
    } else if (reduced >= '1' && reduced <= '9') {
      menu_choice_ = reduced - '0';  // the bar only moves; nothing starts
    }
    if (menu_choice_ > s.items) menu_choice_ = 1;
    if (menu_choice_ < 1) menu_choice_ = s.items;
  }
}

int MenuShell::start_program(std::string_view command) {
  activity_ = "starting the command interpreter";
  console_.screen().set_cursor_visible(true);
  console_.present();
  const ChildHandOver hand_over(context_.host);
  return context_.runner.start_program(command);
}

// A tool's last screen stays until a key is pressed: the raw reader's
// orientation lines are the only place its RO differences are shown, the
// reduction's listing the only look at its points, and an error stop (or
// the interpreter's word that it could not start the tool) the only sign
// that nothing was done. In stream mode the keys belong to the menu, so
// nothing waits.
void MenuShell::hold_tool_screen() {
  if (!context_.host.hold_child_screen(kReturnNote)) return;
  activity_ = "reading a key";
  context_.host.keys().wait();
}

void MenuShell::display_loop() {
  Screen& screen = console_.screen();
  while (true) {
    // The border colour is kept in the cell screen; a terminal has no
    // border to show it in.
    screen.set_border(kMenuBorder);
    screen.set_cursor_visible(false);
    QFILL(screen, 1, 1, 25, 80, ' ', kBackgroundAttribute);
    show_banner();
    menu_select();
    const int choice = menu_choice_;
    if (choice >= 1 && choice <= 5) {
      // The started tool clears the screen in its own colours; the menu's
      // background stays until it does.
      toolkit_.remove_window();
      start_program(launch_commands[choice - 1]);
      hold_tool_screen();
    } else if (choice == 6) {
      toolkit_.remove_window();
      console_.clear();  // light grey on black for the command interpreter
      start_program(launch_commands[5]);
    } else {
      return;
    }
  }
}

void MenuShell::exit_to_main() {
  Screen& screen = console_.screen();
  toolkit_.remove_window();
  screen.set_border(kPlainBorder);
  QFILL(screen, 1, 1, 25, 80, ' ', kPlainAttribute);
  console_.clear();
  screen.set_cursor_visible(true);
  console_.present();
}

void MenuShell::report(const ToolError& error) {
  console_.clear();
  console_.screen().set_cursor_visible(true);
  // What the shell was doing; the error stop below says what failed.
  console_.print_line("kvtw: " + activity_);
  print_error_stop(console_, error);
  console_.present();
}

int run_kvtw(KvtwContext& context) {
  MenuShell shell(context);
  return shell.run();
}

}  // namespace survey

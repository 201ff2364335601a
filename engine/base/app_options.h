#pragma once

namespace sundrel {

enum class AfterTaskAction { none = 0, close_program = 1, power_off = 2 };

// The check marks of the option menus.
struct AppOptions {
    bool always_on_top = false;
    bool write_piece_paths = true;
    bool delete_after_split = true;
    bool backup_before_split = true;
    bool encrypt_pieces = false;
    // Recovery pieces written after a split's pieces; 0 for none.
    int recovery_pieces = 0;
    // Sets for recipients without this program: pieces named NAME.ext.001 …, a
    // sha256sum file beside them, and join scripts for sh and cmd.
    bool numbered_pieces = false;
    bool write_sums = false;
    bool write_join_scripts = false;
    AfterTaskAction after_task = AfterTaskAction::none;
};

// The options as they stand now; a command reads them once as it begins, so a mark
// flipped while it runs changes nothing of it.
class OptionSource {
  public:
    virtual ~OptionSource() = default;
    virtual AppOptions current_options() const = 0;
};

// Options that don't change during a command (the command line, tests).
class FixedOptions : public OptionSource {
  public:
    explicit FixedOptions(AppOptions options) : options_(options) {}
    AppOptions current_options() const override { return options_; }
    AppOptions& options() { return options_; }

  private:
    AppOptions options_;
};

}  // namespace sundrel

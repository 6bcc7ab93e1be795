#include "cli/replace.h"

#include "cli/console.h"

namespace mojiyose {
namespace {

// The temporary file's name: recognisably this program's, with a random part between.
constexpr const char* TEMP_PREFIX = "mojiyose-";
constexpr const char* TEMP_SUFFIX = ".tmp";

}  // namespace

bool Replacement::begin(const char* input_name, const platform::FileInfo& input) {
  input_ = input;
  if (!platform::Directory::locate(input_name, input, dir_, entry_)) {
    why_ = "cannot find its directory: " + failure_reason(dir_.error(), "changed during the run");
    return false;
  }
  // The file and its registration for removal come into being as one: no
  // interruption finds the one without the other.
  const platform::InterruptShield shield;
  if (!dir_.create_new(TEMP_PREFIX, TEMP_SUFFIX, temp_, temp_name_)) {
    why_ = "cannot create a temporary file in its directory: " + failure_reason(dir_.error());
    return false;
  }
  platform::remove_on_interrupt(&dir_, temp_name_.c_str());
  return true;
}

ReplaceResult Replacement::finish() {
  // INPUT's owner, ACL and mode go on the temporary file only on the way to a
  // replacement: INPUT is replaceable (a regular file, not read-only, its ACL
  // known) and its entry is still the file that was read, unchanged (a chmod,
  // chown or setfacl since it was opened changes its change time, so the owner
  // and mode taken then are its own now). They are set before the sync, which
  // then makes them durable with the text.
  // Why not, in the order the checks are made.
  const char* changed = "changed during the run";
  why_ = !input_.regular               ? "not a regular file"
         : input_.read_only()          ? "read-only file"
         : !input_.acl_known           ? "its ACL cannot be read"
         : !dir_.holds(entry_, input_) ? changed
                                       : "";
  bool replaceable = why_.empty();
  const auto write_failed = [this] {
    why_ = failure_reason(temp_.error());
    return ReplaceResult::WriteFailed;
  };
  platform::FileInfo temp_info;
  if (!temp_.info(temp_info)) return write_failed();
  const bool carried = replaceable;
  if (replaceable && !temp_.copy_owner_and_mode(input_)) {
    replaceable = false;
    why_ = "cannot give the result its owner, ACL and mode: " + failure_reason(temp_.error());
  }
  if (!temp_.sync()) return write_failed();
  if (!temp_.close()) return write_failed();

  bool replaced = false;
  {
    // A signal that comes from here on waits until the rename is decided: once
    // INPUT is replaced, interruptions are held off and the run finishes.
    const platform::InterruptShield shield;
    if (replaceable && !dir_.holds(entry_, input_)) {
      replaceable = false;
      why_ = changed;
    }
    replaced = replaceable && dir_.rename(temp_name_, entry_);
    if (replaceable && !replaced) why_ = failure_reason(dir_.error());
    if (replaced) {
      platform::hold_off_interrupts();
      platform::remove_on_interrupt(nullptr, nullptr);
      settled_ = true;  // renamed: no longer removed when this object goes
    }
  }
  if (!replaced) {
    // A kept result is the runner's alone, whatever INPUT was: what was
    // carried over is taken back off. Where that fails, the file is not kept
    // (the destructor removes it) and the run fails.
    if (carried && !dir_.make_private(temp_name_, temp_info)) {
      why_ = failure_reason(dir_.error(), changed);
      return ReplaceResult::WriteFailed;
    }
    // Kept for the user: no longer removed when this object goes. It stays
    // registered for an interruption until `keep`.
    settled_ = true;
    return ReplaceResult::NotReplaced;
  }
  // The rename is done; a directory that cannot be synced leaves it in place all the same.
  (void)dir_.sync();
  return ReplaceResult::Replaced;
}

void Replacement::keep() {
  const platform::InterruptShield shield;
  platform::remove_on_interrupt(nullptr, nullptr);
}

Replacement::~Replacement() {
  if (temp_name_.empty() || settled_) return;
  // Closed before it is removed (on Windows an open file is only marked for
  // deletion); no check: the file goes.
  (void)temp_.close();
  // Removing the file and its registration for an interruption happen as one.
  const platform::InterruptShield shield;
  (void)dir_.remove(temp_name_);
  platform::remove_on_interrupt(nullptr, nullptr);
}

}  // namespace mojiyose

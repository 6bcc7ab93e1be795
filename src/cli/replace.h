#pragma once

#include <string>

#include "platform/file.h"
#include "platform/interrupt.h"

namespace mojiyose {

enum class ReplaceResult {
  Replaced,     ///< INPUT now holds the converted text; the temporary file is gone
  WriteFailed,  ///< the converted text could not be made durable; INPUT is untouched
  NotReplaced,  ///< INPUT is untouched; the temporary file is kept with the converted text
};

/// The overwrite form: the temporary file that receives the converted text and
/// then takes INPUT's place, owned here from its creation to its rename over
/// INPUT, its keeping or its removal, with its registration for removal on an
/// interruption and the shields around each change of it (doc/design.md, "The
/// overwrite form"). In the order of a run:
///
/// 1. `begin` opens INPUT's directory once and creates the file beside INPUT,
///    under a name of its own that no other run can hold, mode 0600, the
///    runner's; under one shield it is created and registered for removal.
/// 2. The run writes the converted text through the handle `lend` gives.
/// 3. `finish` makes it durable, closes it, and renames it over INPUT; from
///    the rename on, interruptions are held off and the run finishes. Where
///    INPUT is not to be replaced the file is kept for the user.
/// 4. `keep`, once the kept file's name is shown: an interruption no longer
///    removes it.
/// 5. The destructor, on every other way out (a failure, no memory, an early
///    return): the file is closed and removed, and its registration cleared.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  // The registration for an interruption refers to this object's members.
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Finds the directory entry of the file `input_name` refers to, which must
  /// be `input` itself (a symbolic link's target, so that the link stays a
  /// link to the converted file), and creates the temporary file beside it.
  bool begin(const char* input_name, const platform::FileInfo& input);

  /// The temporary file, lent to write the converted text to: this object
  /// keeps it, and the handle must be done with before `finish`.
  platform::File lend() const { return temp_.borrow(); }

  /// Puts the temporary file, with all the converted text written to it, in
  /// the place of INPUT: provided INPUT's entry still is the file that was
  /// read, unchanged since it was opened (FileInfo::same_version), it takes
  /// INPUT's owner (where allowed), ACL and mode, is synced to the disk and
  /// closed, and is renamed over INPUT's entry in one step, INPUT's entry
  /// checked again just before. So at every moment INPUT's name holds the old
  /// text or the new one, whole. A read-only INPUT, one that is not a regular
  /// file, one whose ACL could not be read or given, or one changed during the
  /// run, is not replaced: the result is kept, with mode 0600 and the runner's
  /// owner.
  ReplaceResult finish();

  /// After NotReplaced: the kept file's name has been shown, so that an
  /// interruption no longer removes it. Until then it does, so that a run
  /// interrupted before it names the file leaves none behind.
  void keep();

  /// The kept file's path, as the user can open it from the current directory.
  std::string kept_path() const { return dir_.shown_path(temp_name_); }

  /// Why `begin` failed, or why `finish` did not give Replaced, as a
  /// diagnostic says it after INPUT's name: the host's reason, or what was
  /// found ("read-only file", "changed during the run").
  const std::string& why() const { return why_; }

 private:
  platform::Directory dir_;  ///< INPUT's directory, open from `begin` on
  platform::FileInfo input_;
  std::string entry_;      ///< INPUT's name in dir_
  std::string temp_name_;  ///< the temporary file's name in dir_, "" before it exists
  platform::File temp_;    ///< the temporary file, open until `finish` closes it
  bool settled_ = false;   ///< renamed over INPUT or kept: not to be removed
  std::string why_;
};

}  // namespace mojiyose

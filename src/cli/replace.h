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

/// The overwrite form's temporary file, which receives the converted text and
/// then takes INPUT's place.
///
/// It lies beside the file INPUT names (a symbolic link's target, so that the
/// link stays a link to the converted file), in the directory opened once at
/// `begin`, under a name of its own that no other run can hold, created with
/// mode 0600, and the runner's until it is on its way to INPUT's place. From
/// its creation until the rename, an interruption removes it;
/// so does the destructor, unless INPUT was replaced or the file is kept. From
/// the rename on, interruptions are held off and the run finishes.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Finds the directory entry of the file `input_name` refers to, which must
  /// be `input` itself, and creates the temporary file beside it as `temp`.
  bool begin(const char* input_name, const platform::FileInfo& input, platform::File& temp);

  /// Puts `temp`, with all the converted text written to it, in the place of
  /// INPUT: provided INPUT's entry still is the file that was read, unchanged
  /// since it was opened (FileInfo::same_version), it takes INPUT's owner
  /// (where allowed), ACL and mode, is synced to the disk and closed, and is
  /// renamed over INPUT's entry in one step, INPUT's entry checked again just
  /// before. So at every moment INPUT's name holds the old text or the new
  /// one, whole. A read-only INPUT, one that is not a regular file, one whose
  /// ACL could not be read or given, or one changed during the run, is not
  /// replaced: the result is kept, with mode 0600 and the runner's owner.
  ReplaceResult finish(platform::File& temp);

  /// After NotReplaced: the kept file's name has been shown, so that an
  /// interruption no longer removes it. Until then it does, so that a run
  /// interrupted before it names the file leaves none behind.
  void keep();

  /// The kept file's path, as the user can open it from the current directory.
  std::string kept_path() const { return dir_.shown_path(temp_name_); }

 private:
  platform::Directory dir_;
  platform::FileInfo input_;
  std::string entry_;      ///< INPUT's name in dir_
  std::string temp_name_;  ///< the temporary file's name in dir_, "" before it exists
  bool settled_ = false;   ///< renamed over INPUT or kept: not to be removed
};

}  // namespace mojiyose

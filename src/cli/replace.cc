#include "cli/replace.h"

#include <string>

#include "textio/page_buffer.h"

namespace mojiyose {
namespace {

constexpr uint32_t PRIVATE_MODE = 0600;

/// Copies the file `from` into a new file beside `target` and renames that over
/// `target`. On failure the copy is removed and `target` is untouched.
bool copy_over(const char* from, const std::string& target, const platform::FileInfo& like) {
  platform::File source;
  if (!platform::open_for_copy(from, source)) return false;
  platform::File copy;
  std::string copy_name;
  {
    const platform::InterruptShield shield;
    if (!platform::create_temp_beside(target, copy, copy_name)) return false;
    platform::remove_on_interrupt(COPY_CLEANUP_SLOT, copy_name.c_str());
  }

  constexpr std::size_t CHUNK = 1 << 20;
  const PageBuffer buffer(CHUNK);
  bool ok = true;
  for (;;) {
    const std::ptrdiff_t got = source.read(buffer.get(), CHUNK);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!copy.write_all(buffer.get(), static_cast<std::size_t>(got))) {
      ok = false;
      break;
    }
  }
  ok = ok && copy.copy_owner_and_mode(like) && copy.sync();
  ok = copy.close() && ok;
  // The rename and forgetting the copy's name happen as one, for an interruption.
  const platform::InterruptShield shield;
  ok = ok && platform::replace_atomically(copy_name.c_str(), target.c_str()) ==
                 platform::RenameResult::Done;
  if (!ok) platform::remove_file(copy_name.c_str());
  platform::remove_on_interrupt(COPY_CLEANUP_SLOT, nullptr);
  return ok;
}

}  // namespace

ReplaceResult replace_input(platform::File& temp, const char* temp_name, const char* input_name) {
  std::string target;
  platform::FileInfo target_info;
  const bool replaceable = platform::resolve_path(input_name, target) &&
                           platform::stat_path(target.c_str(), target_info) &&
                           target_info.regular && !target_info.read_only();

  platform::FileInfo temp_info;
  bool same_device = false;
  if (replaceable && temp.info(temp_info)) {
    same_device = temp_info.device == target_info.device;
  }
  // A rename within one file system carries the temporary file's own mode, so it
  // takes INPUT's permissions first; a copy gets them on its own file.
  bool moded = false;
  if (same_device) {
    if (!temp.copy_owner_and_mode(target_info)) return ReplaceResult::NotReplaced;
    moded = true;
  }
  if (!temp.sync()) return ReplaceResult::WriteFailed;
  if (!temp.close()) return ReplaceResult::WriteFailed;
  if (!replaceable) return ReplaceResult::NotReplaced;

  platform::RenameResult renamed = platform::RenameResult::CrossDevice;
  if (same_device) {
    const platform::InterruptShield shield;
    renamed = platform::replace_atomically(temp_name, target.c_str());
    if (renamed == platform::RenameResult::Done) {
      platform::remove_on_interrupt(TEMP_CLEANUP_SLOT, nullptr);
    }
  }
  if (renamed != platform::RenameResult::Done) {
    if (moded) platform::set_mode(temp_name, PRIVATE_MODE);
    if (renamed == platform::RenameResult::Failed) return ReplaceResult::NotReplaced;
    if (!copy_over(temp_name, target, target_info)) return ReplaceResult::NotReplaced;
    const platform::InterruptShield shield;
    platform::remove_file(temp_name);
    platform::remove_on_interrupt(TEMP_CLEANUP_SLOT, nullptr);
  }
  // The rename is done; a directory that cannot be synced leaves it in place all the same.
  (void)platform::sync_directory_of(target);
  return ReplaceResult::Replaced;
}

}  // namespace mojiyose

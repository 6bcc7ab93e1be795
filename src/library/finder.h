#pragma once

// The library's finder (mojiyose_finder of include/mojiyose/mojiyose.h): its
// lifecycle over the ChangeFinder that does the work, and the report the
// caller's function appends to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/change_finder.h"
#include "library/options.h"
#include "mojiyose/mojiyose.h"

/// The report of one part of the text (mojiyose_report): the text the
/// caller's function appends to, and whether an append failed.
struct mojiyose_report {
  std::string* text;
  bool failed;

  /// As mojiyose_report_append.
  mojiyose_status append(const void* bytes, std::size_t size);
};

namespace mojiyose::library {

/// The finder of the C interface: the options, the ChangeFinder that does the
/// work (its parts' threads with it), the caller's function, and the report
/// given to the caller. Its lifecycle is one State; each call says in which
/// states it does what.
class Finder {
 public:
  enum class State {
    /// The text is gone over as it is given.
    Finding,
    /// The call with `last` was made: a call with input fails
    /// (MOJIYOSE_ERROR_FINISHED), one without does nothing.
    Finished,
    /// The detection refused the text: every call of `find` says so.
    Refused,
    /// A report could not grow: every call of `find` fails with
    /// MOJIYOSE_ERROR_MEMORY.
    Failed,
  };
  // Any state goes back to the start of a text with `reset`.

  /// Makes a finder into `*made` (NULL on error), as mojiyose_finder_create says.
  static mojiyose_status create(const mojiyose_options* options, mojiyose_change_function on_change,
                                void* context, mojiyose_finder** made);

  /// Starts a new text, in any state; the report not yet taken is dropped.
  void reset();
  /// As mojiyose_finder_find: goes over the text in Finding; Finding goes to
  /// Finished with `last`, to Refused where the detection refuses the text,
  /// to Failed where the report cannot grow.
  mojiyose_status find(const uint8_t* src, std::size_t src_size, bool last);
  /// Any state. As mojiyose_finder_report.
  mojiyose_status report(const mojiyose_span** spans, std::size_t* count);

  /// Any state.
  uint64_t changed_lines() const { return finder_->changed_lines(); }
  mojiyose_encoding encoding() const { return encoding_read(choice_, finder_->detection()); }
  bool ended() const { return finder_->ended(); }

 protected:
  Finder(Settings&& settings, mojiyose_change_function on_change, void* context);
  ~Finder() = default;
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

 private:
  /// Empties the report where `report` gave it: one buffer serves both, and
  /// what was given stays until the next call.
  void drop_given();
  /// One change, to the caller's function with `out`, the report of its
  /// part; on the threads of the parts. An append that failed ends the call
  /// under way (std::bad_alloc, caught by `find`). `self` is the finder, as
  /// ChangeFinder::Write has it.
  static void write(const void* self, const ChangeFinder::Found& c, std::string& out);

  mojiyose_encoding choice_;
  mojiyose_change_function on_change_;
  void* context_;
  std::optional<ConversionRules> rules_;
  std::optional<ChangeFinder> finder_;
  std::vector<ChangeFinder::Change> none_;  ///< stays empty: the changes go to `on_change_`
  State state_ = State::Finding;
  /// The report was given by `report` (its pieces, as given): the next call
  /// empties it.
  bool report_given_ = false;
  mojiyose_span given_[ChangeFinder::MAX_PARTS];
};

}  // namespace mojiyose::library

/// The handle of the C interface is the finder itself.
struct mojiyose_finder final : mojiyose::library::Finder {
  mojiyose_finder(mojiyose::library::Settings&& settings, mojiyose_change_function on_change,
                  void* context)
      : Finder(std::move(settings), on_change, context) {}
};

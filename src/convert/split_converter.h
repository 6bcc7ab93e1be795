#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "convert/text_converter.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// A TextConverter that converts each large block in parts at once, one thread
/// a part. Each part but the first starts after a LF, where the text goes on
/// as if it started there; it is converted by a TextConverter of its own into
/// a writer of its own, and taken over once the part before is known to end
/// in that state. Where one does not (a Ctrl-Z), the parts after it are
/// converted again, one after the other. The bytes and the piece counts are
/// those of one TextConverter.
///
/// Splitting pays only where converting takes much longer than writing (half-
/// width katakana, on a fast disk): a block is converted whole now and then,
/// and where that took over twice as long as the last write, the next
/// SPLIT_RUN blocks are split.
class SplitConverter {
 public:
  /// The most parts a block is converted in.
  static constexpr int MAX_PARTS = 4;
  /// Blocks shorter than this are converted on one thread.
  static constexpr std::size_t SPLIT_MIN = 64 * 1024;
  /// The blocks split after one converted whole took longer than its write.
  static constexpr int SPLIT_RUN = 16;

  enum class When { Pays, Always };

  /// Converts in as many parts as there are processors, MAX_PARTS at most, or
  /// in `parts`; splits where it pays, or every block that can be split.
  explicit SplitConverter(When when = When::Pays, int parts = 0);
  ~SplitConverter();
  SplitConverter(const SplitConverter&) = delete;
  SplitConverter& operator=(const SplitConverter&) = delete;

  /// As TextConverter::convert.
  void convert(const uint8_t* text, std::size_t n, SpanWriter& out);
  void finish(SpanWriter& out) { converters_[current_].finish(out); }
  bool ended() const { return converters_[current_].ended(); }
  uint64_t take_pieces();

 private:
  /// A part after the first, and the thread that converts it.
  struct Helper {
    std::unique_ptr<SpanWriter> side;  ///< never writes: what the part makes
    const uint8_t* job = nullptr;      ///< the part to convert, if not null
    std::size_t size = 0;
    TextConverter* converter = nullptr;
    std::thread thread;
  };

  void help(Helper& h);

  TextConverter converters_[MAX_PARTS];
  int current_ = 0;      ///< the one that goes on with the text
  uint64_t pieces_ = 0;  ///< pieces ended and not yet taken
  Helper helpers_[MAX_PARTS - 1];
  int parts_ = 1;
  When when_;
  int split_for_ = 0;  ///< blocks still to be split before one is converted whole

  std::mutex lock_;
  std::condition_variable changed_;
  bool closing_ = false;
};

}  // namespace mojiyose

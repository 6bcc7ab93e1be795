#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "convert/text_converter.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// A TextConverter that converts each large block in two parts at once, on two
/// threads. The second part starts after a LF past the middle of the block,
/// where the text goes on as if it started there; it is converted by a second
/// TextConverter into a writer of its own and taken over once the first part
/// is known to end in that state. Where it does not (a line cut into pieces,
/// a Ctrl-Z), the second part is converted again after the first. The bytes and
/// the piece counts are those of one TextConverter.
class SplitConverter {
 public:
  /// Blocks shorter than this are converted on one thread.
  static constexpr std::size_t SPLIT_MIN = 64 * 1024;

  SplitConverter();
  ~SplitConverter();
  SplitConverter(const SplitConverter&) = delete;
  SplitConverter& operator=(const SplitConverter&) = delete;

  /// As TextConverter::convert.
  void convert(const uint8_t* text, std::size_t n, SpanWriter& out);
  void finish(SpanWriter& out) { converters_[current_].finish(out); }
  bool ended() const { return converters_[current_].ended(); }
  uint64_t take_pieces();

 private:
  void help();

  TextConverter converters_[2];
  int current_ = 0;                    ///< the one that goes on with the text
  uint64_t pieces_ = 0;                ///< pieces ended and not yet taken
  SpanWriter side_{platform::File()};  ///< never writes: what the second part makes

  std::mutex lock_;
  std::condition_variable changed_;
  const uint8_t* job_ = nullptr;  ///< the second part to convert, if not null
  std::size_t job_size_ = 0;
  bool closing_ = false;
  std::thread helper_;
};

}  // namespace mojiyose

#pragma once

#include <memory>

#include "platform/platform.h"
#include "textio/line_store.h"

namespace mojiyose {

/// Reads a DOS text file as line pieces. Every CR byte is dropped wherever it
/// stands, and the first Ctrl-Z (0x1A) ends the input: it and everything behind
/// it are never delivered. Every other byte, NUL included, is delivered unchanged.
class TextLineReader {
 public:
  enum class Result { Piece, End, Error };

  TextLineReader();

  /// Opens an existing file, not a directory, for reading only.
  bool open(const char* name);
  const platform::FileInfo& info() const { return info_; }

  /// Stores the next piece in `store`: the bytes up to and including a LF, or
  /// LINE_PIECE_MAX bytes, whichever comes first; a last line without a LF comes
  /// without one. End is reported only by a call that stores nothing; Error when
  /// reading the file fails.
  Result read_line(LineStore& store);

  bool close() { return file_.close(); }

 private:
  static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

  platform::File file_;
  platform::FileInfo info_;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;  ///< end of the file or a Ctrl-Z seen
};

}  // namespace mojiyose

/*
 * Cuts a file's bytes into line pieces by scanning a read buffer for CR, LF and Ctrl-Z and copying
 * the runs between them. The unread range from `pos_` to `end_` outlives each `read_line` call, so
 * one fill can serve many pieces and one piece can span several fills.
 */
#include "textio/text_line_reader.h"

#include <algorithm>
#include <cstring>

namespace mojiyose {
namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CTRL_Z = 0x1A;

/// Index of the first CR, LF or Ctrl-Z in p[0, n), or n.
std::size_t find_control(const uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    if (b == CR || b == LF || b == CTRL_Z) return i;
  }
  return n;
}

}  // namespace

TextLineReader::TextLineReader() : buffer_(new uint8_t[BUFFER_SIZE]) {}

bool TextLineReader::open(const char* name) {
  platform::File file;
  if (!platform::open_input(name, file, info_)) return false;
  file_ = std::move(file);
  return true;
}

TextLineReader::Result TextLineReader::read_line(LineStore& store) {
  std::size_t stored = 0;
  while (stored < LINE_PIECE_MAX) {
    if (pos_ == end_) {
      if (at_end_) break;
      const std::ptrdiff_t got = file_.read(buffer_.get(), BUFFER_SIZE);
      if (got < 0) return Result::Error;
      if (got == 0) {
        at_end_ = true;
        break;
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const uint8_t* p = buffer_.get() + pos_;
    // Bounded by the room left too: a control byte found inside the span leaves room for a LF, and
    // the NUL has the store's last byte.
    const std::size_t span = std::min(end_ - pos_, LINE_PIECE_MAX - stored);
    const std::size_t run = find_control(p, span);
    std::memcpy(store.bytes + stored, p, run);
    stored += run;
    pos_ += run;
    if (run == span) continue;
    const uint8_t control = p[run];
    ++pos_;
    if (control == CTRL_Z) {
      at_end_ = true;
      // Drops the buffered rest, so that later calls meet `at_end_`.
      pos_ = end_;
      break;
    }
    if (control == LF) {
      store.bytes[stored++] = LF;
      break;
    }
    // A CR is dropped.
  }
  store.bytes[stored] = 0;
  store.length = stored;
  // An empty line stores its LF, so zero bytes mean the end.
  return stored == 0 ? Result::End : Result::Piece;
}

}  // namespace mojiyose

#include "cli/check_report.h"

#include <utility>

#include "cli/arguments.h"

namespace mojiyose {

Report::Report(bool thread_pays) : stream_(false), thread_pays_(thread_pays) {
#ifdef _WIN32
  utf8_ = stream_.encoding() == platform::ConsoleEncoding::Utf16;
#else
  utf8_ = platform::arguments_are_utf8();
#endif
}

std::string Report::shown(const char* name) const {
  return is_standard_stream(name) ? std::string(name) : stream_.shown_name(name);
}

bool Report::line(const char* name, const std::string& rest) {
  if (failed_) return false;
  if (is_standard_stream(name)) {
    pending_ += name;
  } else {
    pending_ += stream_.shown_name(name);
  }
  pending_ += rest;
  pending_ += '\n';
  return send_if_due();
}

bool Report::lines(const std::string_view* pieces, std::size_t count) {
  // The caller's pieces written before are done with first (the caller reuses them).
  if (!wait()) return false;
  std::size_t size = 0;
  for (std::size_t k = 0; k < count; ++k) size += pieces[k].size();
  // A call's lines often make a batch of their own: written from where they
  // lie, after the lines gathered before.
  if (stream_.terminal() || size >= BATCH) {
    return send_pending() && send_pieces(pieces, count, size);
  }
  for (std::size_t k = 0; k < count; ++k) pending_ += pieces[k];
  return send_if_due();
}

bool Report::flush() {
  send_pending();
  return wait();
}

bool Report::send_if_due() {
  if (!stream_.terminal() && pending_.size() < BATCH) return true;
  return send_pending();
}

bool Report::send_pending() {
  const bool sent = send(pending_);
  // The storage it took over may be a block's, far larger than a batch: let it go.
  if (pending_.capacity() > 2 * BATCH) std::string().swap(pending_);
  return sent;
}

bool Report::send(std::string& batch) {
  if (!wait()) {
    batch.clear();
    return false;
  }
  if (batch.empty()) return true;
  if (!worker_ && thread_pays_ && batch.size() >= BATCH) worker_.emplace();
  if (!worker_) {
    if (!stream_.write(batch, platform::ConsoleText::Name)) failed_ = true;
    batch.clear();
    return !failed_;
  }
  // The storage of the batch written before, free now, goes back to the
  // caller, as large as the one it gave (so that it need not grow it again).
  writing_.clear();
  if (writing_.capacity() < batch.capacity()) writing_.reserve(batch.capacity());
  writing_.swap(batch);
  batch.clear();
  worker_->start([this] {
    if (!stream_.write(writing_, platform::ConsoleText::Name)) write_failed_ = true;
  });
  return true;
}

bool Report::send_pieces(const std::string_view* pieces, std::size_t count, std::size_t size) {
  if (!wait()) return false;
  if (!worker_ && thread_pays_ && size >= BATCH) worker_.emplace();
  if (!worker_) {
    for (std::size_t k = 0; k < count && !failed_; ++k) {
      if (!stream_.write(pieces[k], platform::ConsoleText::Name)) failed_ = true;
    }
    return !failed_;
  }
  writing_pieces_.assign(pieces, pieces + count);
  worker_->start([this] {
    for (const std::string_view piece : writing_pieces_) {
      if (!stream_.write(piece, platform::ConsoleText::Name)) {
        write_failed_ = true;
        break;
      }
    }
  });
  return true;
}

bool Report::wait() {
  if (worker_) {
    worker_->wait();
    if (write_failed_) failed_ = true;
  }
  return !failed_;
}

}  // namespace mojiyose

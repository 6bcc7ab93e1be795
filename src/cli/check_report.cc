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

bool Report::lines(std::string& text) {
  if (failed_) {
    text.clear();
    return false;
  }
  // A block's lines often make a batch of their own: taken as they are, not copied.
  if (pending_.empty()) {
    pending_.swap(text);
  } else {
    pending_ += text;
  }
  text.clear();
  return send_if_due();
}

bool Report::flush() {
  send();
  return wait();
}

bool Report::send_if_due() {
  if (stream_.terminal() || pending_.size() >= BATCH) return send();
  return true;
}

bool Report::send() {
  if (!wait()) {
    pending_.clear();
    return false;
  }
  if (pending_.empty()) return true;
  if (!worker_ && thread_pays_ && pending_.size() >= BATCH) worker_.emplace();
  if (!worker_) {
    if (!stream_.write(pending_, platform::ConsoleText::Name)) failed_ = true;
    pending_.clear();
    return !failed_;
  }
  // The batch written before becomes the one to fill, with its storage.
  writing_.swap(pending_);
  pending_.clear();
  worker_->start([this] {
    if (!stream_.write(writing_, platform::ConsoleText::Name)) write_failed_ = true;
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

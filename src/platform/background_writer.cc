/*
 * Hands one batch of spans at a time to a worker thread, which writes it to the file while the
 * caller goes on. A non-null `spans` marks a batch as pending: `start` waits for it to clear
 * before posting the next, and `wait` returns once it is clear. The span array and its bytes are
 * borrowed, so they must stay unchanged until then. A failure is kept for good and shows in later
 * results.
 */
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace mojiyose::platform {

struct BackgroundWriter::State {
  File& file;
  std::mutex lock;
  std::condition_variable changed;
  const ByteSpan* spans = nullptr;  ///< the write under way, if not null
  std::size_t count = 0;
  bool failed = false;
  bool closing = false;
  std::thread thread;

  explicit State(File& f) : file(f) {}

  void serve() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [this] { return spans != nullptr || closing; });
      // Tests `spans`, not `closing`, so a batch posted before destruction is still written.
      if (spans == nullptr) return;
      const ByteSpan* const s = spans;
      const std::size_t n = count;
      held.unlock();
      const bool ok = file.write_all(s, n);
      held.lock();
      if (!ok) failed = true;
      spans = nullptr;
      changed.notify_all();
    }
  }
};

bool start_quiet_thread(std::thread& thread, std::function<void()> body) {
  const SignalsBlocked quiet;  // the new thread starts with every signal blocked
  try {
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

BackgroundWriter::BackgroundWriter(File& file) : state_(std::make_unique<State>(file)) {
  // Without a thread, `start` writes at once; a writer of no file needs none.
  if (file.is_open()) start_quiet_thread(state_->thread, [s = state_.get()] { s->serve(); });
}

BackgroundWriter::~BackgroundWriter() {
  if (!state_->thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(state_->lock);
    state_->closing = true;
  }
  state_->changed.notify_all();
  state_->thread.join();
}

bool BackgroundWriter::start(const ByteSpan* spans, std::size_t count) {
  if (!state_->thread.joinable()) {
    // Reports earlier failures only, as the threaded path does: if the first write fails, this
    // call returns true and the next false.
    const bool failed_before = state_->failed;
    if (!state_->file.write_all(spans, count)) state_->failed = true;
    return !failed_before;
  }
  std::unique_lock<std::mutex> held(state_->lock);
  state_->changed.wait(held, [this] { return state_->spans == nullptr; });
  state_->spans = spans;
  state_->count = count;
  state_->changed.notify_all();
  return !state_->failed;
}

bool BackgroundWriter::wait() {
  std::unique_lock<std::mutex> held(state_->lock);
  // Without a thread `spans` stays null, so this does not block.
  state_->changed.wait(held, [this] { return state_->spans == nullptr; });
  return !state_->failed;
}

}  // namespace mojiyose::platform

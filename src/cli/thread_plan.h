#pragma once

#include "mojiyose/mojiyose.h"

namespace mojiyose {

/// The threads a run uses, decided once from the processors it may run on
/// (platform::usable_processors) and handed to the parts that start them.
struct ThreadPlan {
  /// The most parts a large block is converted in at once (the library's
  /// `threads` option): one for each processor, MOJIYOSE_THREADS_MAX at
  /// most; 1 on one processor. Whether a block is split into them is decided
  /// block by block from the run's timings (SplitChoice).
  int parts = 1;
  /// The output is written on a thread of its own (BackgroundWriter): only
  /// where there is more than one processor, else it would take turns with
  /// the conversion.
  bool writer_thread = false;
  /// A processor is left over once each part and the writer have one: a
  /// named regular file may then be read ahead (reads_ahead).
  bool reader_thread = false;
};

inline ThreadPlan plan_threads(int processors) {
  ThreadPlan plan;
  plan.parts = processors < 2                      ? 1
               : processors > MOJIYOSE_THREADS_MAX ? MOJIYOSE_THREADS_MAX
                                                   : processors;
  plan.writer_thread = processors > 1;
  plan.reader_thread = processors > MOJIYOSE_THREADS_MAX + 1;
  return plan;
}

}  // namespace mojiyose

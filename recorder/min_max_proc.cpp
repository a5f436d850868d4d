/*
 * Gives each UI thread its own MinMaxProc, held in the thread's module state.
 */
#include "recorder/min_max_proc.h"

#include "platform/host/ui_thread.h"

namespace skelda {

MinMaxProc& MinMaxProc::get() {
  return host::UiThread::current().moduleState<MinMaxProc>();
}

}  // namespace skelda

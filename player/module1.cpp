/*
 * Finds the calling thread's module state, which the UI thread holds.
 */
#include "player/module1.h"

#include "platform/host/ui_thread.h"

namespace norrel {

Module1& Module1::get() {
  return host::UiThread::current().moduleState<Module1>();
}

}  // namespace norrel

#include "recorder/min_max_proc.h"

namespace skelda {

MinMaxProc& MinMaxProc::get() {
  thread_local MinMaxProc state;
  return state;
}

}  // namespace skelda

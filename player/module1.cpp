#include "player/module1.h"

namespace norrel {

Module1& Module1::get() {
  thread_local Module1 state;
  return state;
}

}  // namespace norrel

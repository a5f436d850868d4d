// The open waveform devices of one direction on a thread, by handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/audio/header_state.h"

namespace mm::detail {

template <class Handle, class Open>
struct OpenTable {
  std::uint32_t counter = 0;
  std::map<Handle, std::unique_ptr<Open>> open;

  Open* find(Handle h) {
    auto it = open.find(h);
    return it == open.end() ? nullptr : it->second.get();
  }

  // A handle number no open device of this table has (see nextHandleNumber).
  Handle freeHandle(bool output) {
    Handle h;
    do {
      h = nextHandleNumber(counter, output);
    } while (find(h) != nullptr);
    return h;
  }
};

}  // namespace mm::detail

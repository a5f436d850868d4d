// Reaches the recorder's private state from tests, by the names the control uses, without
// widening the control's interface.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "recorder/showmeter.h"

namespace skelda {

// Static pass-throughs let a test read a showmeter's trace position, level, device count, tenths,
// buffer count and recording format, change only recordedTenths, and install a capture observer.
// The const references point into the live control, so they show its state when read. loops reads
// through loopState_, which must already be set; observeCapture replaces any earlier observer.
struct ShowmeterTestAccess {
  static std::int32_t traceX(const showmeter& s) { return s.traceX; }
  static std::int32_t lastLevel(const showmeter& s) { return s.lastLevel; }
  static std::int32_t devCount(const showmeter& s) { return s.devCount; }
  static std::int32_t recordedTenths(const showmeter& s) { return s.recordedTenths; }
  static void setRecordedTenths(showmeter& s, std::int32_t v) { s.recordedTenths = v; }
  static const rt::Variant& elapsedTenths(const showmeter& s) { return s.elapsedTenths; }
  static const rt::Variant& bufferCount(const showmeter& s) { return s.bufferCount; }
  static const WaveFormatEx& recFormat(const showmeter& s) { return s.recFormat; }
  static int loops(const showmeter& s) { return s.loopState_->loops; }
  static void observeCapture(showmeter& s, std::function<void(std::uint64_t)> fn) {
    s.captureObserver_ = std::move(fn);
  }
};

}  // namespace skelda

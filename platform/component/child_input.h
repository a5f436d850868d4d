// How a host hands the user's input on a control's face to the child control that takes it,
// knowing the control only as a component object: the child is named as the control names it
// ("Picture1") and positions are pixels of the child's inner area, as the host measures them.
// The child raises its event and the control's handler runs; an error that the handler ends
// with comes back like a failed call's. Nothing is thrown across the interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/component/dispatch.h"
#include "platform/component/unknown.h"

namespace com {

inline constexpr Guid kIidChildInput{
    0x6A1C02E4, 0x93B5, 0x4F0D, {0xA7, 0x21, 0x5E, 0x0C, 0x4B, 0x88, 0x1D, 0x37}};

class ChildInput : public Unknown {
 public:
  // A mouse button released over the drawing surface `child` (names compare without regard
  // to case). kDispEUnknownName when the control has no surface of that name.
  virtual HRESULT mouseUp(std::string_view child, std::int16_t button, std::int16_t shift,
                          double xPixels, double yPixels, ErrorInfo& error) noexcept = 0;

 protected:
  ~ChildInput() = default;
};

}  // namespace com

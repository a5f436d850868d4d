// Class and interface identifiers: 128-bit values written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

// Plain record with a fixed layout, so it can be handed across the C entry points by address.
struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend bool operator==(const Guid&, const Guid&) = default;
};

// Reads "{D959859E-485F-4C50-9B95-930FB66CB452}" (braces required, hex digits in either case);
// nothing for anything else.
std::optional<Guid> parseGuid(std::string_view text);

// The braced, upper-case form.
std::string formatGuid(const Guid& guid);

// For identifiers written into the code; the text must be a valid braced GUID.
Guid guidOf(std::string_view text);

// Interfaces every component object knows.
inline constexpr Guid kIidUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid kIidClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace com

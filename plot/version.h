// The version evolvo-plot reports; kept in this one place.
#pragma once

namespace evolvo::plot {

inline constexpr const char* program_version = "0.1.0";

}  // namespace evolvo::plot

#pragma once

#include "engine/coach/CoachFixKind.h"

#include <cstdint>
#include <string>

namespace dravon
{
// A one-click fix offered with a coach issue: one parameter set to one plain value.
struct CoachFix
{
    CoachFixKind kind = CoachFixKind::none;
    std::int32_t bandIndex = 0; // tone band 0..9 for a tone-band fix, otherwise 0
    double value = 0.0;         // the new plain value (width as a fraction)
    std::string label;          // text of the fix button (UTF-8); empty for none
};
} // namespace dravon

#pragma once

#include "engine/coach/CoachFix.h"

#include <cstdint>
#include <string>

// One thing the coach found: severity 0 advice, 1 warning, 2 problem (higher is more urgent).
struct CoachIssue
{
    std::int32_t severity = 0;
    std::string title;
    std::string body;
    dravon::CoachFix fix;
};

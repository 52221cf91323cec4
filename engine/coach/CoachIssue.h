#pragma once

#include "engine/coach/CoachFix.h"
#include "engine/coach/CoachSeverity.h"

#include <cstdint>
#include <string>

// One thing the coach found; severity is a CoachSeverity (0 advice, 1 warning, 2 problem).
struct CoachIssue
{
    std::int32_t severity = 0;
    std::string title;
    std::string body;
    dravon::CoachFix fix;
};

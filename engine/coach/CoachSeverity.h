#pragma once

#include <cstdint>

// How urgent a coach issue is; CoachIssue holds it as a plain int32, higher is more urgent.
enum class CoachSeverity : std::int32_t
{
    advice = 0,
    warning = 1,
    problem = 2
};

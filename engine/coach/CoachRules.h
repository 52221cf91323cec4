#pragma once

#include "engine/coach/CoachIssue.h"
#include "engine/coach/CoachSnapshot.h"

#include <cstdint>
#include <string>
#include <vector>

// Judges one snapshot of the master into issues, most urgent first (equal severities keep
// the order of the rules). Pure: no state, safe on any thread.
std::vector<CoachIssue> evaluateCoachRules(const CoachSnapshot& snapshot);

// Appends one issue, moving the texts in.
void addCoachIssue(std::vector<CoachIssue>& issues, std::int32_t severity, std::string title, std::string body,
                   dravon::CoachFix fix);

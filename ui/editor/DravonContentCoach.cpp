#include "ui/editor/DravonContent.h"

#include "processor/EditorAccess.h"

// The coach's one-click fixes.

void DravonContent::applyCoachFix(const dravon::CoachFix&) {}

#include "ui/editor/DravonContent.h"

#include "processor/EditorAccess.h"

// The poll: meters, spectrum, transport state, song line, reference card, coach and report,
// and the results of loading and exporting.
void DravonContent::timerCallback()
{
    ++tickCount;
    showJobResults();
}

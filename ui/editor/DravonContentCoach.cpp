#include "ui/editor/DravonContent.h"

#include "processor/EditorAccess.h"

// The coach's one-click fixes: the processor sets the fix's one parameter and restarts the
// meters. A fix of the tone or the stereo image also restarts the balance measurement, since
// the coach judges the band balance and the side-to-mid ratios on the changed master.
void DravonContent::applyCoachFix(const dravon::CoachFix& fix)
{
    processor.applyCoachFix(fix);
    switch (fix.kind)
    {
        case CoachFixKind::toneBand:
        case CoachFixKind::bassMono:
        case CoachFixKind::width:
            spectrumModel.reset();
            break;
        case CoachFixKind::none:
        case CoachFixKind::push:
            break;
    }
}

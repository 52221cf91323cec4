#include "ui/editor/DravonContent.h"

#include "processor/EditorAccess.h"

// What the buttons, menus and file dialogs of the content do.

void DravonContent::liveClicked() {}
void DravonContent::songClicked() {}
void DravonContent::playClicked() {}
void DravonContent::loopClicked() {}
void DravonContent::abClicked() {}
void DravonContent::positionChanged() {}
void DravonContent::positionDragEnded() {}

void DravonContent::openAudioFileChooser(bool) {}
void DravonContent::loadChosenFile(const juce::FileChooser&, bool) {}
void DravonContent::showExportMenu() {}
void DravonContent::launchExportChooser(int) {}
void DravonContent::startExport(const juce::FileChooser&, int) {}

void DravonContent::showSettingsMenu() {}
void DravonContent::handleSettingsMenuResult(int) {}
void DravonContent::resetLoudnessMeters() {}
void DravonContent::showReferenceMenu() {}
void DravonContent::hearClicked() {}
void DravonContent::showJobResults() {}

#include "ui/editor/ExportFileName.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

juce::File proposedExportFile(const juce::File& song)
{
    return song.getParentDirectory().getChildFile(song.getFileNameWithoutExtension() + " (Vesk master).wav");
}

juce::File withWavExtension(const juce::File& chosen)
{
    if (chosen.hasFileExtension("wav"))
        return chosen;
    return chosen.withFileExtension("wav");
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
#if JUCE_WINDOWS
    return false;
#else
    struct stat first
    {
    };
    struct stat second
    {
    };
    return stat(a.getFullPathName().toRawUTF8(), &first) == 0 && stat(b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

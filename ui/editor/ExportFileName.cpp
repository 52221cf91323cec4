/*
 * Works out the WAV file an export writes and whether two files are one. proposedExportFile puts a
 * fixed suffix beside the song; withWavExtension swaps only a known audio extension for ".wav" and
 * appends it otherwise; isSameFile compares paths, then on non-Windows the stat device and inode.
 */
#include "ui/editor/ExportFileName.h"

#include "ui/editor/AudioFileName.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

juce::File proposedExportFile(const juce::File& song)
{
    return song.getParentDirectory().getChildFile(song.getFileNameWithoutExtension() + " (Vesk master).wav");
}

bool isAudioFileExtension(const juce::String& extension)
{
    // An empty text or a bare "." is never an audio extension.
    if (!extension.startsWithChar('.') || extension.length() < 2)
        return false;
    if (isAudioFileName(extension))
        return true;
    for (const char* other :
         { ".aifc", ".oga", ".opus", ".m4a", ".aac", ".wma", ".caf", ".w64", ".rf64", ".bwf", ".wv", ".ape", ".mp2" })
        if (extension.equalsIgnoreCase(other))
            return true;
    return false;
}

juce::File withWavExtension(const juce::File& chosen)
{
    if (chosen.hasFileExtension("wav"))
        return chosen;
    const auto name = chosen.getFileName();
    // A name that ends in a dot was about to get an extension: it gets ".wav" there.
    if (name.endsWithChar('.'))
        return chosen.getSiblingFile(name.dropLastCharacters(1) + ".wav");
    // "Song v1.2" has extension ".2", which is not audio, so it falls through and gives "Song
    // v1.2.wav".
    if (isAudioFileExtension(chosen.getFileExtension()))
        return chosen.withFileExtension("wav");
    return chosen.getSiblingFile(name + ".wav");
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
#if JUCE_WINDOWS
    // On Windows only equal paths count as the same file.
    return false;
#else
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Both stat calls must succeed, so a file that does not exist never matches another path.
    return stat(a.getFullPathName().toRawUTF8(), &first) == 0 && stat(b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

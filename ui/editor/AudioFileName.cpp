/*
 * Recognises audio files by a case-insensitive check of the path's extension.
 */
#include "ui/editor/AudioFileName.h"

bool isAudioFileName(const juce::String& path)
{
    for (const char* extension : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
        if (path.endsWithIgnoreCase(extension))
            return true;
    return false;
}

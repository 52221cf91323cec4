#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zui
{
// The twenty role colours of a theme. Every painter of the kit and the editor takes its
// colours from here by role, never as literals, so a theme change reaches all of them.
struct Palette
{
    juce::Colour background; // window; text on filled buttons and highlighted menu items
    juce::Colour panel;      // cards, popup menus, alert windows
    juce::Colour control;    // buttons, combo boxes, knob bodies, fader thumbs, meter tiles
    juce::Colour outline;    // outlines, tracks, scroll-bar thumbs
    juce::Colour text;       // main text, values, knob pointer, master spectrum curve
    juce::Colour textDim;    // labels and captions of controls and tiles
    juce::Colour accent;     // filled buttons, menu highlight, value arcs and bars
    juce::Colour accent2;    // the tone and equaliser curve
    juce::Colour good;
    juce::Colour warn;
    juce::Colour bad;
    juce::Colour inset;   // recessed displays: spectrum view, loudness history, meter tracks
    juce::Colour grid;    // grid lines and meter ticks
    juce::Colour caption; // axis labels, legends, display captions
    juce::Colour bands[6];

    static constexpr int themeCount = 4;

    // The palette of theme `index` (0 "Vesk", 1 "Studio", 2 "Paper", 3 "Mono"); any other
    // index gives theme 0's colours.
    static Palette forTheme(int index);

    // The name the settings menu shows for a theme ("Vesk" for an index out of range).
    static juce::String themeName(int index);

    // The colour for text-coloured strokes, areas and labels drawn on `inset`: `text` where it
    // reads clearly there (contrast at least 4.5:1), otherwise `panel`. The light theme keeps
    // its recessed displays dark, and its dark text would vanish on them.
    juce::Colour textOnInset() const;

    // Contrast ratio of two opaque colours from their relative luminance (1 to 21).
    static double contrastRatio(juce::Colour a, juce::Colour b);
};
} // namespace zui

#include "ui/kit/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zui
{
namespace
{
// The fourteen fixed roles of each theme, background to caption, in the order of Palette.
using RoleColumn = std::array<std::uint32_t, 14>;

constexpr std::array<RoleColumn, Palette::themeCount> themeColumns { {
    // "Vesk"
    { 0xff111217, 0xff181a20, 0xff20232b, 0xff2c2f39, 0xffe9e6df, 0xff8b8e98, 0xffd9a441, 0xff5f8fdb, 0xff6cc48a,
      0xffe7b04b, 0xffe5604f, 0xff0b0c10, 0xff1c1e25, 0xff6f7380 },
    // "Studio"
    { 0xff1d1e20, 0xff25272a, 0xff2d3034, 0xff3a3d42, 0xffe4e4e2, 0xff8e9196, 0xffc9a66b, 0xff8fae9a, 0xff6cc48a,
      0xffe7b04b, 0xffe5604f, 0xff141517, 0xff26282c, 0xff7d8187 },
    // "Paper": light, but its recessed displays stay dark
    { 0xffede6d8, 0xfff6f1e7, 0xffe5ddcc, 0xffcfc5b2, 0xff2a2620, 0xff7a7266, 0xffa85a24, 0xff2f5c9e, 0xff6cc48a,
      0xffe7b04b, 0xffe5604f, 0xff1f1d1a, 0xff302d29, 0xff9c9384 },
    // "Mono"
    { 0xff161618, 0xff1e1e21, 0xff27272b, 0xff35353a, 0xffe6e6e6, 0xff8a8a8f, 0xffe0a04a, 0xffbdbdbd, 0xff6cc48a,
      0xffe7b04b, 0xffe5604f, 0xff101012, 0xff222225, 0xff77777c },
} };

constexpr std::array<std::uint32_t, 6> defaultBands { 0xffe9d58a, 0xffd9a441, 0xffb5672e,
                                                      0xff7b4fa6, 0xff3b66b8, 0xff79aedc };

const char* const themeNames[Palette::themeCount] { "Vesk", "Studio", "Paper", "Mono" };

bool isTheme(int index) noexcept { return index >= 0 && index < Palette::themeCount; }

// sRGB channel to linear light, as the contrast ratio defines it.
double linearChannel(juce::uint8 value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(juce::Colour c)
{
    return 0.2126 * linearChannel(c.getRed()) + 0.7152 * linearChannel(c.getGreen())
           + 0.0722 * linearChannel(c.getBlue());
}
} // namespace

Palette Palette::forTheme(int index)
{
    const RoleColumn& column = themeColumns[static_cast<std::size_t>(isTheme(index) ? index : 0)];
    Palette p;
    juce::Colour* const roles[14] { &p.background, &p.panel, &p.control, &p.outline, &p.text,  &p.textDim, &p.accent,
                                    &p.accent2,    &p.good,  &p.warn,    &p.bad,     &p.inset, &p.grid,    &p.caption };
    for (std::size_t r = 0; r < column.size(); ++r)
        *roles[r] = juce::Colour(column[r]);

    for (std::size_t b = 0; b < defaultBands.size(); ++b)
        p.bands[b] = juce::Colour(defaultBands[b]);

    if (index == 1)
    {
        // "Studio": the default bands with their saturation muted, through the framework's
        // own hue/saturation/brightness round trip.
        for (auto& band : p.bands)
            band = band.withMultipliedSaturation(0.45f);
    }
    else if (index == 3)
    {
        // "Mono": a brightness ramp, amber for the lower three bands and grey above.
        const juce::Colour amber(0xffe0a04a), grey(0xffbdbdbd);
        for (int b = 0; b < 6; ++b)
        {
            const juce::Colour& source = b < 3 ? amber : grey;
            p.bands[b] = juce::Colour(source.getHue(), source.getSaturation(), 0.55f + 0.08f * static_cast<float>(b),
                                      static_cast<juce::uint8>(255));
        }
    }
    return p;
}

juce::String Palette::themeName(int index) { return themeNames[isTheme(index) ? index : 0]; }

juce::Colour Palette::textOnInset() const { return contrastRatio(text, inset) >= 4.5 ? text : panel; }

double Palette::contrastRatio(juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace zui

// The widget kit on one page per theme, as PNG pictures, made without a display: every widget
// in its typical states, bound to a real processor's parameters.
//
//   vesk_ui_gallery [folder] [--scale 1.6] [--crop x,y,w,h]
//                                            writes kit-vesk.png, kit-studio.png, kit-paper.png
//                                            and kit-mono.png into folder (default ui-gallery);
//                                            --crop keeps one region (page coordinates) to look
//                                            at closely
//   vesk_ui_gallery --check                  writes them into a fresh temporary folder, checks
//                                            that each exists, decodes and is not blank, and
//                                            removes the folder (run by CTest)
#include "processor/DravonAudioProcessor.h"
#include "tools/ui-gallery/GalleryPage.h"
#include "ui/kit/DravonLook.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <set>

namespace
{
juce::String fileNameFor(int theme) { return "kit-" + zui::Palette::themeName(theme).toLowerCase() + ".png"; }

struct Options
{
    bool check = false;
    float scale = 1.0f;
    juce::Rectangle<int> crop; // empty: the whole page
};

juce::Image renderPage(GalleryPage& page, zui::DravonLook& look, const Options& options)
{
    const auto area = options.crop.isEmpty() ? page.getLocalBounds() : options.crop;
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(area.getWidth()) * options.scale),
                      juce::roundToInt(static_cast<float>(area.getHeight()) * options.scale), true);
    juce::Graphics g(image);
    g.fillAll(look.palette.background);
    g.addTransform(juce::AffineTransform::scale(options.scale));
    g.setOrigin(-area.getPosition());
    page.paintEntireComponent(g, true);
    return image;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// A picture that decodes, has the expected size, and shows more than its background: many
// colours, and a good share of its pixels away from the background colour.
juce::String checkPicture(const juce::File& file, int width, int height, juce::Colour background)
{
    if (!file.existsAsFile())
        return "missing";
    const juce::Image image = juce::ImageFileFormat::loadFrom(file);
    if (!image.isValid())
        return "does not decode";
    if (image.getWidth() != width || image.getHeight() != height)
        return "is " + juce::String(image.getWidth()) + " x " + juce::String(image.getHeight());

    std::set<juce::uint32> colours;
    long long inked = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::Colour c = data.getPixelColour(x, y);
            colours.insert(c.getARGB());
            if (std::abs(c.getRed() - background.getRed()) + std::abs(c.getGreen() - background.getGreen())
                    + std::abs(c.getBlue() - background.getBlue())
                > 24)
                ++inked;
        }
    const double share = static_cast<double>(inked) / (static_cast<double>(width) * height);
    if (colours.size() < 200 || share < 0.1)
        return "looks blank (" + juce::String(static_cast<int>(colours.size())) + " colours, "
               + juce::String(share * 100.0, 1) + " % inked)";
    return {};
}

int run(const juce::File& folder, const Options& options)
{
    if (!folder.createDirectory())
    {
        std::cerr << "Cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    DravonAudioProcessor processor;
    GalleryData data(processor);
    int failures = 0;
    for (int theme = 0; theme < zui::Palette::themeCount; ++theme)
    {
        zui::DravonLook look;
        look.setTheme(theme);
        GalleryPage page(processor, data, look);
        const juce::Image image = renderPage(page, look, options);
        const juce::File file = folder.getChildFile(fileNameFor(theme));
        page.setLookAndFeel(nullptr);

        if (!writePng(image, file))
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "\n";
            ++failures;
            continue;
        }
        if (options.check)
        {
            const juce::String problem =
                checkPicture(file, image.getWidth(), image.getHeight(), look.palette.background);
            if (problem.isNotEmpty())
            {
                std::cerr << file.getFileName() << " " << problem << "\n";
                ++failures;
                continue;
            }
        }
        std::cout << file.getFullPathName() << "\n";
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    Options options;
    juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile("ui-gallery");
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--check")
            options.check = true;
        else if (arg == "--scale" && i + 1 < argc)
            options.scale = juce::jlimit(0.5f, 3.0f, juce::String(argv[++i]).getFloatValue());
        else if (arg == "--crop" && i + 1 < argc)
        {
            const auto n = juce::StringArray::fromTokens(argv[++i], ",", {});
            if (n.size() == 4)
                options.crop = { n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue(), n[3].getIntValue() };
        }
        else
            folder = juce::File::getCurrentWorkingDirectory().getChildFile(arg);
    }

    if (!options.check)
        return run(folder, options);

    const juce::File temporary =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vesk-ui-gallery", "");
    const int result = run(temporary, options);
    temporary.deleteRecursively();
    return result;
}

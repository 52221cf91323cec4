/*
 * Lays out a fixed 1760 × 1800 page of widgets under one look, for one theme. The constructor sets
 * the look first, then adds knobs, faders, toggles and choice grids bound to the processor's
 * parameter state, plain framework buttons and components, four spectrum views filled from
 * GalleryData, and four meter panels, two of them with hand-set values. Every child goes through
 * place, which sets its bounds, shows it and keeps ownership in children. Cards and headings are
 * only rectangles and text recorded during construction; paint draws them beneath the children.
 * The destructor destroys the children before it clears the page's look.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "ui/kit/DrawCard.h"
#include "ui/kit/Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr int pageWidth = 1760;
constexpr int pageHeight = 1800;

struct Caption
{
    juce::Rectangle<int> area;
    const char* text;
};

// Small captions naming the state a widget is shown in.
const Caption captions[] {
    { { 32, 338, 110, 14 }, "normal" },
    { { 152, 338, 110, 14 }, "toggled on" },
    { { 272, 338, 200, 14 }, "primary" },
    { { 482, 338, 200, 14 }, "primary, disabled" },
    { { 32, 394, 110, 14 }, "disabled" },
    { { 1072, 298, 220, 14 }, "combo box, 40 px" },
    { { 1072, 348, 220, 14 }, "combo box, 30 px" },
    { { 1072, 390, 276, 14 }, "position bar" },
};
} // namespace

// The reference is taken before the unique_ptr moves into children. The object itself does not
// move, so the returned reference stays valid for the page's lifetime.
template <typename ComponentType>
ComponentType& GalleryPage::place(std::unique_ptr<ComponentType> component, juce::Rectangle<int> bounds)
{
    ComponentType& c = *component;
    c.setBounds(bounds);
    addAndMakeVisible(c);
    children.push_back(std::move(component));
    return c;
}

GalleryPage::GalleryPage(DravonAudioProcessor& processor, const GalleryData& data, zui::DravonLook& pageLook)
    : look(pageLook)
{
    // Set before any child is added, so every child finds the page's look when it is created.
    setLookAndFeel(&look);
    setSize(pageWidth, pageHeight);
    addControls(processor.parameters);
    addButtons();
    addSpectrumViews(data);
    addMeterPanels(data);
}

GalleryPage::~GalleryPage()
{
    // Children are destroyed while the look is still set on the page; only then is the look
    // detached.
    children.clear();
    setLookAndFeel(nullptr);
}

void GalleryPage::addControls(juce::AudioProcessorValueTreeState& state)
{
    // The last field picks the accent style for the card title.
    cards.push_back({ { 20, 60, 720, 190 }, "Knobs: min, mid, max, bipolar, band accent, disabled, missing", true });
    const struct
    {
        const char* id;
        const char* label;
        bool bipolar;
        int accent;
    } knobs[] {
        { "sat_drive", "Min", false, -1 },   { "sp_amt", "Mid", false, -1 },         { "lim_clip", "Max", false, -1 },
        { "in_trim", "Bipolar", true, -1 },  { "eq_ls_g", "Low shelf", true, 1 },        { "st_width", "Width", false, 4 },
        { "gl_thr", "Disabled", false, -1 }, { "no_such_id", "Missing", false, -1 },
    };
    int x = 32;
    for (const auto& k : knobs)
    {
        // Knobs are 84 px wide at an 88 px pitch from x = 32, so the eighth ends at 732, inside
        // the card's right edge at 740. The last entry gives an id the state does not contain.
        auto& knob = place(std::make_unique<zui::Knob>(state, k.id, k.label, k.bipolar, k.accent), { x, 92, 84, 110 });
        // The disabled knob is picked by its label text, so renaming that label re-enables it.
        if (juce::String(k.label) == "Disabled")
            knob.setEnabled(false);
        x += 88;
    }

    cards.push_back({ { 760, 60, 284, 310 }, "Tone match faders", true });
    for (int band = 0; band < 10; ++band)
    {
        const char* names[] { "31", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };
        // The accent index is band * 6 / 10, which gives 0, 0, 1, 1, 2, 3, 3, 4, 4, 5 for bands 0
        // to 9. The cap at 5 is never reached, and the faders cover x = 772 to 1032.
        place(std::make_unique<zui::Fader>(state, "tb_" + juce::String(band), names[band], std::min(band * 6 / 10, 5)),
              { 772 + 26 * band, 94, 26, 264 });
    }

    cards.push_back({ { 1060, 60, 300, 150 }, "Toggles: on, off, narrow", false });
    place(std::make_unique<zui::ParamToggle>(state, "lim_on", "Limiter"), { 1072, 94, 150, 26 });
    place(std::make_unique<zui::ParamToggle>(state, "mb_on", "Multiband"), { 1072, 128, 150, 26 });
    place(std::make_unique<zui::ParamToggle>(state, "sat_on", "Warmth"), { 1072, 162, 150, 26 });
    // Only 20 px wide, to show a toggle narrower than its label.
    place(std::make_unique<zui::ParamToggle>(state, "gl_auto", "Auto"), { 1240, 94, 20, 26 });

    cards.push_back({ { 1380, 60, 360, 310 }, "Choice grids", false });
    place(std::make_unique<zui::ChoiceGrid>(state, "sat_type", juce::StringArray()), { 1392, 94, 150, 26 });
    place(std::make_unique<zui::ChoiceGrid>(state, "dither", juce::StringArray()), { 1392, 130, 290, 28 });
    place(std::make_unique<zui::ChoiceGrid>(state, "as_loud", juce::StringArray()), { 1392, 172, 336, 110 });
}

void GalleryPage::addButtons()
{
    cards.push_back({ { 20, 270, 720, 150 }, "Buttons", false });
    auto& normal = place(std::make_unique<juce::TextButton>("Load"), { 32, 294, 110, 42 });
    normal.setButtonText("Load");
    auto& toggled = place(std::make_unique<juce::TextButton>("Song"), { 152, 294, 110, 42 });
    toggled.setButtonText("Song");
    // Set without notification, so no listener fires during setup.
    toggled.setToggleState(true, juce::dontSendNotification);
    auto& primary = place(std::make_unique<juce::TextButton>("MASTER IT"), { 272, 282, 200, 56 });
    primary.setButtonText("MASTER IT");
    primary.getProperties().set("primary", true);
    auto& primaryOff = place(std::make_unique<juce::TextButton>("MASTER IT"), { 482, 282, 200, 56 });
    primaryOff.setButtonText("MASTER IT");
    primaryOff.getProperties().set("primary", true);
    primaryOff.setEnabled(false);
    auto& disabled = place(std::make_unique<juce::TextButton>("Export"), { 32, 352, 110, 42 });
    disabled.setButtonText("Export");
    disabled.setEnabled(false);

    cards.push_back({ { 1060, 230, 300, 190 }, "Framework components", false });
    // Item ids start at 1, so the 40 px box shows the third item and the 30 px box the first.
    for (const auto& [height, y] : { std::pair<int, int> { 40, 258 }, std::pair<int, int> { 30, 318 } })
    {
        auto& combo = place(std::make_unique<juce::ComboBox>(), { 1072, y, 276, height });
        combo.addItemList({ "Pop", "Rock", "Synthwave / 80s", "No style (neutral)" }, 1);
        combo.setSelectedId(height == 40 ? 3 : 1, juce::dontSendNotification);
    }
    auto& bar =
        place(std::make_unique<juce::Slider>(juce::Slider::LinearBar, juce::Slider::NoTextBox), { 1072, 380, 276, 8 });
    // With a 0 to 1 range the bar is filled to 37 %.
    bar.setRange(0.0, 1.0);
    bar.setValue(0.37, juce::dontSendNotification);

    cards.push_back({ { 20, 440, 230, 120 }, "Card, accent title", true });
    cards.push_back({ { 270, 440, 230, 120 }, "Card, plain title", false });
    // An empty title shows a card with no heading.
    cards.push_back({ { 520, 440, 220, 120 }, {}, false });
}

void GalleryPage::addSpectrumViews(const GalleryData& data)
{
    const struct
    {
        juce::Point<int> at;
        int mode;
        bool measured;
        const char* heading;
    } views[] {
        { { 20, 600 }, 0, true, "Spectrum view, after 10 s of programme (with the editor's mode buttons over it)" },
        { { 896, 600 }, 0, false, "Spectrum view, fresh: no measurement yet" },
        { { 20, 960 }, 1, true, "Balance view, after 10 s of programme" },
        { { 896, 960 }, 1, false, "Balance view, fresh: no measurement yet" },
    };
    // Views are 844 px wide, at x = 20 and x = 896. Each heading sits 20 px above its view.
    for (const auto& v : views)
    {
        auto& view = place(std::make_unique<zui::SpectrumView>(), { v.at.x, v.at.y, 844, 330 });
        view.mode = v.mode;
        view.title = data.targetTitle;
        view.targetBands = data.targetBands;
        view.toleranceBands = data.toleranceBands;
        view.eqCurve = data.eqCurve;
        // Views marked unmeasured keep their default curves and flags, which is the fresh state.
        if (v.measured)
        {
            view.masterCurve = data.spectrumCurve;
            view.measuredBands = data.measuredBands;
            view.hasMeasurement = data.balanceMeasured;
        }
        headings.push_back({ { v.at.x, v.at.y - 20, 844, 16 }, v.heading });
    }

    // Where the editor puts its two mode buttons: over the view's top right corner.
    auto& spectrum = place(std::make_unique<juce::TextButton>("Spectrum"), { 20 + 656, 600 + 10, 86, 28 });
    spectrum.setButtonText("Spectrum");
    spectrum.setToggleState(true, juce::dontSendNotification);
    auto& balance = place(std::make_unique<juce::TextButton>("Balance"), { 20 + 746, 600 + 10, 86, 28 });
    balance.setButtonText("Balance");
}

void GalleryPage::addMeterPanels(const GalleryData& data)
{
    headings.push_back({ { 20, 1320, 380, 16 }, "Meter panel, fresh" });
    // Left entirely at its defaults, to show a panel before any measurement.
    place(std::make_unique<zui::MeterPanel>(), { 20, 1340, 380, 424 });

    headings.push_back({ { 420, 1320, 380, 16 }, "After 10 s of programme" });
    auto& running = place(std::make_unique<zui::MeterPanel>(), { 420, 1340, 380, 424 });
    const GalleryData::Meters& m = data.meters;
    running.integrated = m.integrated;
    running.shortTerm = m.shortTerm;
    running.momentary = m.momentary;
    running.truePeak = m.truePeak;
    running.loudnessRange = m.loudnessRange;
    running.target = static_cast<float>(data.targetLufs);
    running.measuredSeconds = m.measuredSeconds;
    // All five reductions are copied in the slot order GalleryData fills.
    std::copy(std::begin(m.reduction), std::end(m.reduction), std::begin(running.reduction));
    running.correlation = m.correlation;
    running.history = data.history;

    // The colour thresholds: amber and red readouts, a hot true peak, full and positive
    // reduction, amber and red phase, and the comparison notice.
    headings.push_back({ { 820, 1320, 380, 16 }, "Amber readout, hot peak, A/B" });
    auto& amber = place(std::make_unique<zui::MeterPanel>(), { 820, 1340, 380, 424 });
    amber.integrated = -15.2f;
    amber.shortTerm = -14.8f;
    amber.momentary = -13.9f;
    amber.truePeak = -0.4f;
    amber.loudnessRange = 5.3f;
    amber.measuredSeconds = 40.0f;
    // Full and partial reductions together, with a zero in the third slot.
    const float amberReduction[5] { -15.0f, -6.0f, 0.0f, -2.5f, -4.0f };
    std::copy(std::begin(amberReduction), std::end(amberReduction), std::begin(amber.reduction));
    amber.correlation = 0.2f;
    amber.abOriginal = true;
    amber.history = data.history;

    headings.push_back({ { 1220, 1320, 380, 16 }, "Red readout, reference playing" });
    auto& red = place(std::make_unique<zui::MeterPanel>(), { 1220, 1340, 380, 424 });
    red.integrated = -9.6f;
    red.shortTerm = -8.7f;
    red.momentary = -8.1f;
    red.truePeak = -1.0f;
    red.loudnessRange = 3.1f;
    red.measuredSeconds = 90.0f;
    // The third slot is positive, 2 dB, to show positive reduction.
    const float redReduction[5] { -1.2f, -0.8f, 2.0f, -3.5f, -9.0f };
    std::copy(std::begin(redReduction), std::end(redReduction), std::begin(red.reduction));
    red.correlation = -0.35f;
    red.referencePlaying = true;
    // 600 hand-made points swing between -13 and -5 on a sine with a period of about 251 points.
    red.history.assign(600, -9.0f);
    for (std::size_t i = 0; i < red.history.size(); ++i)
        red.history[i] = -9.0f - 4.0f * static_cast<float>(std::sin(static_cast<double>(i) / 40.0));
}

// Draws the background, the title, the cards, the headings and then the captions. The framework
// paints the children over all of this afterwards.
void GalleryPage::paint(juce::Graphics& g)
{
    const zui::Palette& p = look.palette;
    g.fillAll(p.background);

    g.setColour(p.text);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    // The literal is passed through utf8 so its bytes are read as UTF-8 rather than as single-byte
    // text.
    g.drawText(zui::utf8("Vesk widget kit \xc2\xb7 ") + zui::Palette::themeName(look.theme),
               juce::Rectangle<int>(20, 14, 800, 30), juce::Justification::centredLeft, true);

    for (const Card& card : cards)
        if (!card.area.isEmpty())
            zui::drawCard(g, p, card.area, card.title, card.accentTitle);

    g.setColour(p.textDim);
    g.setFont(juce::Font(13.0f, juce::Font::bold));
    for (const auto& [area, text] : headings)
        g.drawText(text, area, juce::Justification::centredLeft, true);

    g.setFont(juce::Font(10.5f, juce::Font::plain));
    for (const Caption& c : captions)
        g.drawText(c.text, c.area, juce::Justification::centredLeft, true);
}

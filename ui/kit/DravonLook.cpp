#include "ui/kit/DravonLook.h"

#include <algorithm>
#include <cmath>

namespace zui
{
namespace
{
const juce::Identifier primaryProperty { "primary" };
const juce::Identifier bipolarProperty { "bipolar" };
const juce::Identifier accentProperty { "dravon" };

bool isPrimary(const juce::Component& c) { return c.getProperties().contains(primaryProperty); }

// Fitted text squeezes a line to 85 % of its width and wraps at spaces; a single word wider
// than that would be cut ("Cons..." in a 50 px cell). The font shrinks just enough to show
// the longest word whole instead, down to 8 px.
juce::Font fitLongestWord(const juce::Font& font, const juce::String& text, int availableWidth)
{
    float longest = 0.0f;
    for (const auto& word : juce::StringArray::fromTokens(text, " ", {}))
        longest = std::max(longest, font.getStringWidthFloat(word));
    const float squeezable = longest * 0.85f;
    if (squeezable <= static_cast<float>(availableWidth) || availableWidth <= 0)
        return font;
    // 5 % to spare: glyph widths do not scale exactly with the height.
    const float height = 0.95f * font.getHeight() * static_cast<float>(availableWidth) / squeezable;
    return font.withHeight(std::max(height, 8.0f));
}

// A stroked arc of the knob: 3 px, round caps. An arc without length draws nothing (a cap
// alone would show a dot where no value is).
void strokeArc(juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to)
{
    if (!(to > from))
        return;
    juce::Path arc;
    arc.addCentredArc(centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

namespace
{
// How strongly the second accent tints selected text's background.
constexpr float selectionTint = 0.35f;
} // namespace

DravonLook::DravonLook() { setTheme(0); }

DravonLook::~DravonLook() = default;

void DravonLook::setTheme(int index)
{
    theme = index;
    palette = Palette::forTheme(index);
    applyColourIds();
}

void DravonLook::applyColourIds()
{
    const Palette& p = palette;
    const std::pair<int, juce::Colour> ids[] {
        { juce::ResizableWindow::backgroundColourId, p.background },
        { juce::Label::textColourId, p.text },
        { juce::TextButton::buttonColourId, p.control },
        { juce::TextButton::buttonOnColourId, p.accent },
        { juce::TextButton::textColourOffId, p.text },
        { juce::TextButton::textColourOnId, p.background },
        { juce::ComboBox::backgroundColourId, p.control },
        { juce::ComboBox::textColourId, p.text },
        { juce::ComboBox::outlineColourId, p.outline },
        { juce::ComboBox::arrowColourId, p.textDim },
        { juce::PopupMenu::backgroundColourId, p.panel },
        { juce::PopupMenu::textColourId, p.text },
        // Left unset, the framework's dark scheme would draw section headers white, which
        // vanishes on the light theme's menus.
        { juce::PopupMenu::headerTextColourId, p.text },
        { juce::PopupMenu::highlightedBackgroundColourId, p.accent },
        { juce::PopupMenu::highlightedTextColourId, p.background },
        { juce::Slider::textBoxTextColourId, p.text },
        { juce::Slider::textBoxOutlineColourId, juce::Colour() },
        { juce::TooltipWindow::backgroundColourId, p.control },
        { juce::TooltipWindow::textColourId, p.text },
        { juce::TooltipWindow::outlineColourId, p.outline },
        { juce::ScrollBar::thumbColourId, p.outline },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.text },
        { juce::Slider::backgroundColourId, p.outline },
        { juce::Slider::trackColourId, p.accent },
        // The framework's own file dialog, where the system has no native one.
        { juce::FileChooserDialogBox::titleTextColourId, p.text },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, p.control },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, p.text },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, p.textDim },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, p.control },
        { juce::FileBrowserComponent::filenameBoxTextColourId, p.text },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, p.accent },
        { juce::DirectoryContentsDisplayComponent::textColourId, p.textOnInset() },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, p.background },
        { juce::ListBox::backgroundColourId, p.inset },
        { juce::ListBox::outlineColourId, p.outline },
        { juce::TextEditor::outlineColourId, p.outline },
        { juce::TextEditor::focusedOutlineColourId, p.accent },
        // Selected text in every text box (a dialog's file-name box, the report): a tint of the
        // second accent under the box's own text colour, which reads on the light theme as on
        // the dark ones. The framework's selection is a light blue under white text, which on
        // the light theme's boxes was hardly legible.
        { juce::TextEditor::highlightColourId, p.accent2.withAlpha(selectionTint) },
        { juce::TextEditor::highlightedTextColourId, p.text },
    };
    for (const auto& [id, colour] : ids)
        setColour(id, colour);
}

juce::Colour DravonLook::getAccentColour(const juce::Component& component) const
{
    const juce::var* index = component.getProperties().getVarPointer(accentProperty);
    if (index == nullptr)
        return palette.accent;
    return palette.bands[juce::jlimit(0, 5, static_cast<int>(*index))];
}

const Palette& DravonLook::paletteOf(const juce::Component& component)
{
    if (const auto* look = dynamic_cast<const DravonLook*>(&component.getLookAndFeel()))
        return look->palette;
    static const Palette fallback = Palette::forTheme(0);
    return fallback;
}

//==============================================================================
juce::Font DravonLook::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return juce::Font(std::min(0.48f * static_cast<float>(buttonHeight), 13.0f), juce::Font::bold);
}

juce::Font DravonLook::getComboBoxFont(juce::ComboBox& box)
{
    const int height = box.getHeight();
    const float size = juce::jlimit(13.0f, 16.0f, 0.36f * static_cast<float>(height));
    return juce::Font(size, height > 36 ? juce::Font::bold : juce::Font::plain);
}

juce::Font DravonLook::getPopupMenuFont() { return juce::Font(13.5f, juce::Font::plain); }

void DravonLook::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                   bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                   const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                   const juce::Colour* textColour)
{
    // The framework fades a disabled item to half the text's alpha, which on the light theme's
    // cream lands right on 3:1 and under it at the glyphs' softened edges. The dimmed-text role
    // looks as faded in the dark themes and reads in all of them; tick and submenu arrow take
    // it too. An item given a colour of its own keeps the framework's fading.
    if (!isSeparator && !isActive && textColour == nullptr)
    {
        const juce::Colour disabled = palette.textDim;
        LookAndFeel_V4::drawPopupMenuItem(g, area, false, true, false, isTicked, hasSubMenu, text, shortcutKeyText,
                                          icon, &disabled);
        return;
    }
    LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                      shortcutKeyText, icon, textColour);
}

juce::PopupMenu::Options DravonLook::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    // The framework makes every row of a combo box's list as tall as the box's text: the
    // style list's 44 px rows would run off the screen. A standard height of 0 gives the
    // rows the menu font's own height, as in every other menu.
    return LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label).withStandardItemHeight(0);
}

//==============================================================================
void DravonLook::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                      bool down)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const juce::Rectangle<float> r(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f));

    const bool primary = isPrimary(button);
    const bool filled = button.getToggleState() || primary;
    juce::Colour fill = filled ? palette.accent : palette.control;
    const float corner = std::min(r.getHeight() / 2.0f, primary ? 10.0f : 6.0f);

    if (highlighted)
        fill = fill.brighter(0.08f);
    if (down)
        fill = fill.darker(0.1f);
    if (!button.isEnabled())
        fill = fill.withMultipliedAlpha(0.4f);

    g.setColour(fill);
    g.fillRoundedRectangle(r, corner);
    g.setColour(filled ? fill.brighter(0.25f) : palette.outline);
    g.drawRoundedRectangle(r, corner, 1.0f);
}

juce::Button* DravonLook::createFileBrowserGoUpButton()
{
    // The framework's own arrow takes the text colour that the new button reads before it is in
    // any window, from the default look: white, which vanished on the light theme's buttons.
    auto* goUp = new juce::DrawableButton("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrow;
    arrow.addArrow({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath image;
    image.setFill(palette.text);
    image.setPath(arrow);
    goUp->setImages(&image);
    return goUp;
}

void DravonLook::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    const bool primary = isPrimary(button);

    const juce::Font font =
        primary
            ? juce::Font(std::min(0.32f * static_cast<float>(h), 19.0f), juce::Font::bold).withExtraKerningFactor(0.06f)
            : getTextButtonFont(button, h);
    const juce::Rectangle<int> area(4, 2, std::max(w - 8, 0), std::max(h - 4, 0));
    g.setFont(fitLongestWord(font, button.getButtonText(), area.getWidth()));

    juce::Colour colour = palette.text;
    if (primary || button.getToggleState())
        colour = isPaperTheme() ? palette.panel : palette.background;
    if (!button.isEnabled())
        colour = colour.withMultipliedAlpha(0.45f);
    g.setColour(colour);

    g.drawFittedText(button.getButtonText(), area, juce::Justification::centred, 2, 0.85f);
}

void DravonLook::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    const int sw = std::min(w, 30);
    const bool on = button.getToggleState();
    const juce::Font font(12.0f, juce::Font::bold);

    // A label too wide for the room beside the switch would be cut to a letter or two; a
    // toggle tall enough for both shows it whole under the switch instead, the pair centred.
    const juce::Rectangle<int> besideLabel(sw + 4, 0, std::max(w - sw - 4, 0), h);
    const bool stacked =
        h >= stackedToggleHeight
        && font.getStringWidthFloat(button.getButtonText()) > static_cast<float>(besideLabel.getWidth());
    const int stackTop = (h - stackedToggleHeight) / 2;

    const juce::Rectangle<float> track =
        stacked ? juce::Rectangle<float>(static_cast<float>(w - 28) / 2.0f, static_cast<float>(stackTop), 28.0f, 15.0f)
                : juce::Rectangle<float>(static_cast<float>(sw - 28) / 2.0f, static_cast<float>(h - 15) / 2.0f, 28.0f,
                                         15.0f);
    g.setColour(on ? palette.accent : (highlighted ? palette.control.brighter(0.1f) : palette.control));
    g.fillRoundedRectangle(track, 7.5f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(track, 7.5f, 1.0f);

    g.setColour(on ? palette.background : palette.textDim);
    g.fillEllipse(track.getX() + (on ? 15.0f : 2.0f), track.getY() + 2.0f, 11.0f, 11.0f);

    g.setColour(palette.text);
    g.setFont(font);
    if (stacked)
        g.drawFittedText(button.getButtonText(), juce::Rectangle<int>(0, stackTop + 18, w, 14),
                         juce::Justification::centred, 1);
    else
        g.drawFittedText(button.getButtonText(), besideLabel, juce::Justification::centredLeft, 1);
}

void DravonLook::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const juce::Rectangle<float> r(0.5f, 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f));
    g.setColour(palette.control);
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(palette.outline);
    g.drawRoundedRectangle(r, 5.0f, 1.0f);

    juce::Path arrow;
    arrow.addTriangle(w - 18.0f, h / 2.0f - 2.0f, w - 10.0f, h / 2.0f - 2.0f, w - 14.0f, h / 2.0f + 3.0f);
    g.setColour(palette.textDim);
    g.fillPath(arrow);
}

void DravonLook::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setBounds(6, 0, box.getWidth() - 24, box.getHeight());
    label.setFont(getComboBoxFont(box));
}

void DravonLook::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                  float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                  juce::Slider& slider)
{
    if (slider.isBar())
    {
        drawBarSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }
    if (style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const float cx = static_cast<float>(x) + static_cast<float>(width) / 2.0f;
    const float top = static_cast<float>(y + 6);
    const float bottom = static_cast<float>(y + height - 6);
    const float mid = (top + bottom) / 2.0f;
    const juce::Colour accent = getAccentColour(slider);

    g.setColour(palette.outline);
    g.fillRoundedRectangle(cx - 2.0f, top, 4.0f, bottom - top, 2.0f);

    g.setColour(palette.textDim.withAlpha(static_cast<juce::uint8>(0x80)));
    g.drawHorizontalLine(static_cast<int>(mid), cx - 9.0f, cx + 9.0f);

    // The bar grows from the middle of the track, whatever the slider's range.
    const float t = juce::jlimit(top, bottom, sliderPos);
    g.setColour(accent);
    g.fillRect(juce::Rectangle<float>(cx - 2.0f, std::min(mid, t), 4.0f, std::abs(t - mid)));

    const juce::Rectangle<float> thumb(cx - 9.0f, t - 5.0f, 18.0f, 10.0f);
    g.setColour(palette.control.brighter(0.25f));
    g.fillRoundedRectangle(thumb, 3.0f);
    g.setColour(accent);
    g.drawRoundedRectangle(thumb, 3.0f, 1.2f);
}

void DravonLook::drawBarSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider)
{
    // The framework draws only the value bar, so an empty bar (the transport's position before
    // playback) showed nothing to drag. The whole track goes down first, faintly in the outline
    // colour, over the rectangle the framework fills; the bar is then clipped to the track's
    // rounded corners.
    const auto left = static_cast<float>(x), top = static_cast<float>(y);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    const juce::Rectangle<float> area = slider.isHorizontal()
                                            ? juce::Rectangle<float>(left, top + 0.5f, w, std::max(h - 1.0f, 0.0f))
                                            : juce::Rectangle<float>(left + 0.5f, top, std::max(w - 1.0f, 0.0f), h);
    juce::Path track;
    track.addRoundedRectangle(area, std::min(2.0f, std::min(area.getWidth(), area.getHeight()) / 2.0f));
    g.setColour(palette.outline);
    g.fillPath(track);

    const juce::Graphics::ScopedSaveState unclipped(g);
    g.reduceClipRegion(track);
    LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void DravonLook::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position,
                                  float startAngle, float endAngle, juce::Slider& slider)
{
    const auto innerW = static_cast<float>(std::max(width - 6, 0));
    const auto innerH = static_cast<float>(std::max(height - 6, 0));
    const float size = std::min(innerW, innerH);
    const float left = static_cast<float>(x) + 3.0f + (innerW - size) / 2.0f;
    const float top = static_cast<float>(y) + 3.0f + (innerH - size) / 2.0f;
    const float radius = size / 2.0f;
    const juce::Point<float> centre(left + radius, top + radius);

    const float angle = startAngle + position * (endAngle - startAngle);
    const float origin = slider.getProperties().contains(bipolarProperty) ? (startAngle + endAngle) / 2.0f : startAngle;
    const float arcRadius = radius - 2.5f;
    const bool enabled = slider.isEnabled();

    g.setColour(palette.outline);
    strokeArc(g, centre, arcRadius, startAngle, endAngle);

    const juce::Colour accent = getAccentColour(slider);
    g.setColour(enabled ? accent : accent.withMultipliedAlpha(0.35f));
    strokeArc(g, centre, arcRadius, std::min(angle, origin), std::max(angle, origin));

    const juce::Rectangle<float> body(left + 0.2f * size, top + 0.2f * size, std::max(0.6f * size, 0.0f),
                                      std::max(0.6f * size, 0.0f));
    g.setGradientFill(juce::ColourGradient(palette.control.brighter(0.12f), body.getTopLeft(),
                                           palette.control.darker(0.25f), body.getBottomRight(), false));
    g.fillEllipse(body);
    g.setColour(palette.outline.brighter(0.1f));
    g.drawEllipse(body, 1.0f);

    const float d = body.getWidth();
    const float sinA = std::sin(angle), cosA = std::cos(angle);
    g.setColour(enabled ? palette.text : palette.textDim);
    g.drawLine(centre.x + sinA * 0.12f * d, centre.y - cosA * 0.12f * d, centre.x + sinA * 0.46f * d,
               centre.y - cosA * 0.46f * d, 2.0f);
}
} // namespace zui

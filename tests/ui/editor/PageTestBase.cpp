/*
 * Implements the shared page-test helpers. Host writes go through a parameter's normalised range.
 * Themed renders can also be saved to disk as PNGs. A hit test runs on the shown tree, an ancestry
 * walk checks nesting, and a size-and-containment check covers a root's direct children.
 */
#include "tests/ui/editor/PageTestBase.h"

void PageTestBase::hostSets(const char* id, float plainValue)
{
    auto& p = parameter(id);
    // convertTo0to1 maps the plain value into the parameter's range, and setValueNotifyingHost
    // then informs the parameter's listeners, the controls' attachments among them.
    p.setValueNotifyingHost(p.convertTo0to1(plainValue));
}

uitest::ComponentRender PageTestBase::snapshot(juce::Component& component, int theme, const juce::String& name,
                                               float scale)
{
    // The theme must be set before the look is attached and the change is sent. Otherwise
    // components that read colours or fonts in lookAndFeelChanged would pick up the previous
    // theme.
    look.setTheme(theme);
    component.setLookAndFeel(&look);
    component.sendLookAndFeelChange();
    uitest::ComponentRender render(component, scale, look.palette.background);

    const juce::String folder = juce::SystemStats::getEnvironmentVariable("VESK_UI_SNAPSHOTS", {});
    // With the variable unset or empty nothing is written, and the test still gets the render.
    if (folder.isNotEmpty())
    {
        const juce::File dir(folder);
        dir.createDirectory();
        // For example, name "output" gives "output-<theme name in lower case>.png" in that folder.
        const auto file = dir.getChildFile(name + "-" + zui::Palette::themeName(theme).toLowerCase() + ".png");
        // The picture may be drawn larger than the test looks at it, to see the details.
        const float pictureScale =
            juce::SystemStats::getEnvironmentVariable("VESK_UI_SNAPSHOT_SCALE", {}).getFloatValue();
        // getFloatValue gives 0 for an unset or non-numeric variable, so a second, larger render
        // is made only for a positive scale that differs from the test's. The test itself always
        // checks the render at `scale`.
        if (pictureScale > 0.0f && pictureScale != scale)
            uitest::ComponentRender(component, pictureScale, look.palette.background).writePng(file);
        else
            render.writePng(file);
    }
    return render;
}

juce::Component* PageTestBase::componentAt(juce::Component& root, juce::Point<int> point)
{
    root.setVisible(true); // hit tests only find what is shown
    return root.getComponentAt(point);
}

bool PageTestBase::isWithin(const juce::Component* inner, const juce::Component& outer)
{
    // Starts at `inner` itself, so a component counts as within itself. A null `inner` ends the
    // loop at once and gives false.
    for (auto* c = inner; c != nullptr; c = c->getParentComponent())
        if (c == &outer)
            return true;
    return false;
}

void PageTestBase::expectChildrenInside(juce::Component& root, const juce::String& context)
{
    for (auto* child : root.getChildren())
    {
        const auto b = child->getBounds();
        EXPECT_GE(b.getWidth(), 0) << context << " " << child->getName();
        EXPECT_GE(b.getHeight(), 0) << context << " " << child->getName();
        // A zero-size child is allowed to sit anywhere; only its sizes above must be zero or more.
        if (!b.isEmpty())
        {
            EXPECT_TRUE(root.getLocalBounds().contains(b))
                << context << ": " << b.toString() << " outside " << root.getLocalBounds().toString();
        }
    }
}

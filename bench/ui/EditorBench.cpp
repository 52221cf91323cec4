// The editor window: building it with its first full paint (what a user waits for when the
// host opens it), and a full paint of its content at scale 1.0 and 1.6 (what one frame costs
// when everything is redrawn). "allocs" is the heap allocations per paint.
#include "engine/planner/StyleProfiles.h"
#include "processor/DravonAudioProcessor.h"
#include "tests/common/AllocationCounter.h"
#include "ui/editor/DravonAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// The spectrum view as the poll leaves it while music plays.
void fillSpectrum(zui::SpectrumView& view)
{
    AssistChoices choices;
    view.targetBands = computeTargetCurve(choices);
    view.toleranceBands = getToneTolerances();
    for (std::size_t i = 0; i < view.masterCurve.size(); ++i)
    {
        const double x = static_cast<double>(i);
        view.masterCurve[i] = static_cast<float>(-6.0 - x / 30.0 + 4.0 * std::sin(x / 7.0));
        view.eqCurve[i] = static_cast<float>(3.0 * std::sin(x / 30.0));
    }
    view.title = "TARGET   No style / Balanced   -14.0 LUFS";
}

void BM_EditorOpenWithFirstPaint(benchmark::State& state)
{
    DravonAudioProcessor processor;
    processor.getSettings().removeValue("scale");
    for (auto _ : state)
    {
        DravonAudioProcessorEditor editor(processor, processor, std::nullopt); // 1472 x 943
        juce::Image image(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g(image);
        editor.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(100, 100));
    }
}

void BM_ContentFullPaint(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 10.0f;
    DravonAudioProcessor processor;
    DravonAudioProcessorEditor editor(processor, processor, std::nullopt);
    auto& content = editor.getContent();
    content.showPage(static_cast<int>(state.range(1)));
    fillSpectrum(content.spectrumView);

    juce::Image image(juce::Image::ARGB, juce::roundToInt(1280 * scale), juce::roundToInt(820 * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    content.paintEntireComponent(g, true); // glyph caches warm, as after the first frame

    std::size_t allocations = 0;
    for (auto _ : state)
    {
        ScopedAllocationCount count;
        content.paintEntireComponent(g, true);
        allocations = count.count();
    }
    state.counters["allocs"] = static_cast<double>(allocations);
}
} // namespace

BENCHMARK(BM_EditorOpenWithFirstPaint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// Arguments: scale x 10, page shown (0 Assist, 1 Tone & EQ).
BENCHMARK(BM_ContentFullPaint)
    ->ArgsProduct({ { 10, 16 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

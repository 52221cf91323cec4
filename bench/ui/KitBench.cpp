// The widget kit's displays and model, as the editor's 33 ms poll drives them: a paint of the
// spectrum view in both modes at scale 1.0 and 1.6, a paint of the meter panel with a full
// history at 1.0 and 1.6, and one spectrum plus one balance update of the model. "allocs" is
// the heap allocations per paint or update.
#include "engine/planner/StyleProfiles.h"
#include "tests/common/AllocationCounter.h"
#include "ui/kit/DravonLook.h"
#include "ui/kit/MeterPanel.h"
#include "ui/kit/SpectrumModel.h"
#include "ui/kit/SpectrumView.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace
{
// Programme-like noise: white noise through a gentle low-pass, different left and right.
struct Noise
{
    std::vector<float> left, right;
    explicit Noise(int n) : left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n))
    {
        std::uint32_t state = 0x2468aceu;
        auto white = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float>((state >> 8) * (2.0 / 16777216.0) - 1.0);
        };
        float l = 0.0f, r = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            l = 0.9f * l + 0.1f * white();
            r = 0.9f * r + 0.1f * white();
            left[i] = l;
            right[i] = r;
        }
    }
};

// A view filled as the poll timer fills it after some seconds of music.
void fillView(zui::SpectrumView& view, int mode)
{
    SpectrumModel model;
    const Noise noise(48000 * 4);
    for (std::size_t start = 0; start + 1600 <= noise.left.size(); start += 1600)
        model.pushSamples(noise.left.data() + start, noise.right.data() + start, 1600, true);

    AssistChoices choices;
    view.mode = mode;
    view.masterCurve = model.curve;
    view.measuredBands = model.bands;
    view.hasMeasurement = model.frameWeight > SpectrumModel::measuredWeight;
    view.targetBands = computeTargetCurve(choices);
    view.toleranceBands = getToneTolerances();
    for (std::size_t i = 0; i < view.eqCurve.size(); ++i)
        view.eqCurve[i] = static_cast<float>(3.0 * std::sin(static_cast<double>(i) / 30.0));
    view.title = "TARGET   Pop / Balanced   -14.0 LUFS";
}

void BM_SpectrumViewPaint(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const float scale = static_cast<float>(state.range(1)) / 10.0f;

    zui::DravonLook look;
    zui::SpectrumView view;
    view.setLookAndFeel(&look);
    view.setSize(844, 330);
    fillView(view, mode);

    juce::Image image(juce::Image::ARGB, juce::roundToInt(844 * scale), juce::roundToInt(330 * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    view.paint(g); // glyph caches and paths warm, as after the first frame

    std::size_t allocations = 0;
    for (auto _ : state)
    {
        ScopedAllocationCount count;
        view.paint(g);
        allocations = count.count();
    }
    state.counters["allocs"] = static_cast<double>(allocations);
    view.setLookAndFeel(nullptr);
}

void BM_MeterPanelPaint(benchmark::State& state)
{
    const float scale = static_cast<float>(state.range(0)) / 10.0f;
    zui::DravonLook look;
    zui::MeterPanel panel;
    panel.setLookAndFeel(&look);
    panel.setSize(380, 424);
    // Sixty seconds of music: every value measured, every bar and the whole history drawn.
    panel.integrated = -13.6f;
    panel.shortTerm = -12.9f;
    panel.momentary = -11.8f;
    panel.truePeak = -1.2f;
    panel.loudnessRange = 5.4f;
    panel.measuredSeconds = 60.0f;
    const float reduction[5] { -2.5f, -1.5f, -3.0f, -2.0f, -4.5f };
    std::copy(std::begin(reduction), std::end(reduction), std::begin(panel.reduction));
    panel.correlation = 0.62f;
    for (int i = 0; i < zui::MeterPanel::historyLength; ++i)
        panel.history.push_back(-13.0f - 3.0f * static_cast<float>(std::sin(i / 25.0)));

    juce::Image image(juce::Image::ARGB, juce::roundToInt(380 * scale), juce::roundToInt(424 * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    panel.paint(g);

    std::size_t allocations = 0;
    for (auto _ : state)
    {
        ScopedAllocationCount count;
        panel.paint(g);
        allocations = count.count();
    }
    state.counters["allocs"] = static_cast<double>(allocations);
    panel.setLookAndFeel(nullptr);
}

void BM_SpectrumModelUpdate(benchmark::State& state)
{
    SpectrumModel model;
    const Noise noise(4096 * 64);
    std::size_t block = 0;
    // 4096 samples at a time: each call runs one spectrum and one balance update.
    model.pushSamples(noise.left.data(), noise.right.data(), 4096, true);
    std::size_t allocations = 0;
    for (auto _ : state)
    {
        block = (block + 1) % 64;
        ScopedAllocationCount count;
        model.pushSamples(noise.left.data() + block * 4096, noise.right.data() + block * 4096, 4096, true);
        allocations = count.count();
        benchmark::DoNotOptimize(model.curve.data());
    }
    state.counters["allocs"] = static_cast<double>(allocations);
}
} // namespace

// Arguments: mode (0 spectrum, 1 balance), scale x 10.
BENCHMARK(BM_SpectrumViewPaint)
    ->ArgsProduct({ { 0, 1 }, { 10, 16 } })
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Argument: scale x 10.
BENCHMARK(BM_MeterPanelPaint)
    ->Arg(10)
    ->Arg(16)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SpectrumModelUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

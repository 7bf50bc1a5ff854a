#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
/** What the open window does every 33 ms while idle: one timer tick, then the repaint it asks for,
    which is the two meters (the face behind them included), with audio running or on silence, at
    the design size and at the largest. Multiply the time per tick by 30.3 ticks per second for the
    share of one core.
*/
void BM_EditorIdleTick (benchmark::State& state)
{
    const bool silent = state.range (1) != 0;
    TheKorvaneAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize ((int) state.range (0), (int) state.range (0) * 476 / 1152);
    auto& tick = dynamic_cast<juce::Timer&> (*editor);
    auto* content = editor->findChildWithID ("nativeContent");
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());

    // The meters' areas in the window, as the window's repaint asks for them.
    juce::RectangleList<int> meters;
    for (const auto* id : { "inMeter", "outMeter" })
        meters.add (editor->getLocalArea (content, content->findChildWithID (id)->getBounds()));

    float level = 0.1f;
    for (auto _ : state)
    {
        // Moving peaks, as audio would leave them, or silence.
        level = silent ? 0.0f : level > 0.9f ? 0.1f : level * 1.01f;
        processor.inputPeakLeft = processor.inputPeakRight = level;
        processor.outputPeakLeft = processor.outputPeakRight = level * 0.8f;
        tick.timerCallback();

        juce::Graphics g (image);
        g.reduceClipRegion (meters);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (30, 300));
    }

    // CPU seconds per tick x 30.3 ticks per second, as a percentage of one core.
    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() / (30.3 * 100.0),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (BM_EditorIdleTick)->ArgNames ({ "width", "silent" })->ArgsProduct ({ { 1152, 1613 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

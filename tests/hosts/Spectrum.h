#pragma once

#include <cmath>
#include <complex>

/** Measurements of a render that do not come from the processor's code: plain DFTs at chosen
    frequencies (the same as the host scripts' spectrum.py). */
namespace spectrum
{
inline std::complex<double> dft (const float* samples, int count, double hz, double rate)
{
    const auto step = std::polar (1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> sum, phasor (1.0, 0.0);
    for (int i = 0; i < count; ++i)
    {
        sum += (double) samples[i] * phasor;
        phasor *= step;
    }
    return sum;
}

/** The delay of the response to an isolated impulse at `impulseAt`, from the slope of its phase
    between 14 and 20 kHz, where the crossover's all-pass adds almost none. */
inline double measuredDelay (const float* samples, int impulseAt, double rate)
{
    constexpr int lead = 64, length = 2048;
    constexpr double low = 14000.0, high = 20000.0, step = 100.0;
    const auto* window = samples + impulseAt - lead;
    double turned = 0.0, previous = std::arg (dft (window, length, low, rate));
    for (double hz = low + step; hz <= high; hz += step)
    {
        const auto phase = std::arg (dft (window, length, hz, rate));
        turned += std::remainder (phase - previous, 2.0 * M_PI);
        previous = phase;
    }
    return -turned / (2.0 * M_PI * (high - low) / rate) - lead;
}

/** The largest deviation, in dB, of the magnitude response to an impulse of the given amplitude
    whose response centres on `responseAt`, from 100 Hz to 19 kHz. */
inline double largestResponseDeviationDb (const float* samples, int responseAt, float amplitude, double rate)
{
    double worst = 0.0;
    for (double hz : { 100.0, 250.0, 500.0, 1000.0, 2000.0, 3000.0, 5000.0, 8000.0, 12000.0, 16000.0, 19000.0 })
        worst = std::max (worst, std::abs (20.0 * std::log10 (std::abs (dft (samples + responseAt - 256, 2048, hz, rate)) / std::abs (amplitude))));
    return worst;
}

/** The level of a steady sine in dB re amplitude 1 (Hann window). */
inline double toneDb (const float* samples, int count, double hz, double rate)
{
    std::complex<double> sum, phasor (1.0, 0.0);
    const auto step = std::polar (1.0, -2.0 * M_PI * hz / rate);
    for (int i = 0; i < count; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (count - 1));
        sum += window * (double) samples[i] * phasor;
        phasor *= step;
    }
    return 20.0 * std::log10 (std::max (std::abs (sum) / (0.25 * count), 1e-15));
}

inline double rmsDb (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return 10.0 * std::log10 (std::max (sum / count, 1e-30));
}
} // namespace spectrum

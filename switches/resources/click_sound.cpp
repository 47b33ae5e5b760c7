// Synthesis and WAVE encoding of the selector switch click.
#include "switches/resources/click_sound.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPeakLevel = 0.72;  // of full scale: loud, far from clipping

// A damped resonance of the switch body.
struct Resonance {
    double frequency_hz;
    double decay_ms;  // time constant
    double amplitude;
    double phase;
};

// An impact that excites the resonances.
struct Impact {
    double at_ms;
    double strength;
};

constexpr Resonance kResonances[] = {
    // clang-format off
    {1870.0, 7.5, 0.55, 0.3},  // the contact spring
    {3240.0, 3.8, 0.35, 1.1},  // the detent's metal-on-metal ring
    {760.0, 13.0, 0.22, 0.0},  // the housing
    {4630.0, 2.2, 0.18, 2.0},  // a bright edge of the first hit
    // clang-format on
};
constexpr Impact kImpacts[] = {
    // clang-format off
    {0.0, 1.0},    // the snap over the detent
    {10.5, 0.38},  // the detent seating
    // clang-format on
};

// A small deterministic noise source (linear congruential).
struct Noise {
    uint32_t state = 0x2F6E2B1u;
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    }
};

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<int16_t> SynthesiseClick() {
    std::vector<double> wave(kClickSamples, 0.0);
    Noise noise;
    for (const Impact& impact : kImpacts) {
        const double start = impact.at_ms * 1e-3 * kClickSampleRate;
        for (uint32_t i = 0; i < kClickSamples; ++i) {
            const double t = (i - start) / kClickSampleRate;  // seconds since the impact
            if (t < 0.0) continue;
            double sample = 0.0;
            for (const Resonance& resonance : kResonances)
                sample += resonance.amplitude * std::exp(-t / (resonance.decay_ms * 1e-3)) *
                          std::sin(2.0 * kPi * resonance.frequency_hz * t + resonance.phase);
            // The hit itself: a burst of broadband noise over the first millisecond or so.
            sample += 0.6 * std::exp(-t / 0.0012) * noise.Next();
            wave[i] += impact.strength * sample;
        }
    }
    // No offset, and a short fade so the sound ends in silence, not in a step.
    double mean = 0.0;
    for (double sample : wave) mean += sample;
    mean /= static_cast<double>(wave.size());
    constexpr uint32_t kFadeSamples = 96;
    for (uint32_t i = 0; i < kClickSamples; ++i) {
        wave[i] -= mean;
        const uint32_t from_end = kClickSamples - 1 - i;
        if (from_end < kFadeSamples) wave[i] *= 0.5 - 0.5 * std::cos(kPi * from_end / kFadeSamples);
    }
    double peak = 0.0;
    for (double sample : wave) peak = std::max(peak, std::abs(sample));
    std::vector<int16_t> samples(kClickSamples);
    for (uint32_t i = 0; i < kClickSamples; ++i)
        samples[i] = static_cast<int16_t>(std::lround(wave[i] / peak * kPeakLevel * 32767.0));
    return samples;
}

std::vector<uint8_t> EncodeWave16Mono(const std::vector<int16_t>& samples, uint32_t sample_rate) {
    constexpr uint32_t kFormatBytes = 16, kBlockAlign = 2, kBitsPerSample = 16;
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size()) * kBlockAlign;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutLittleEndian(out, 4 + (8 + kFormatBytes) + (8 + data_bytes + (data_bytes & 1u)), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittleEndian(out, kFormatBytes, 4);
    PutLittleEndian(out, 1, 2);  // PCM
    PutLittleEndian(out, 1, 2);  // one channel
    PutLittleEndian(out, sample_rate, 4);
    PutLittleEndian(out, sample_rate * kBlockAlign, 4);
    PutLittleEndian(out, kBlockAlign, 2);
    PutLittleEndian(out, kBitsPerSample, 2);
    PutTag(out, "data");
    PutLittleEndian(out, data_bytes, 4);
    for (int16_t sample : samples) PutLittleEndian(out, static_cast<uint16_t>(sample), 2);
    return out;
}

std::vector<uint8_t> ClickWave() { return EncodeWave16Mono(SynthesiseClick(), kClickSampleRate); }

// The click of the selector switches: a short, decaying mechanical click,
// synthesised, and the 16-bit mono RIFF WAVE image that carries it.
#pragma once

#include <stdint.h>

#include <vector>

constexpr uint32_t kClickSampleRate = 11025;  // samples per second
constexpr uint32_t kClickSamples = 767;       // about 70 ms

// The click's samples: a detent snap (a sharp impact and a smaller second
// one as the detent seats) ringing through a few damped resonances of the
// switch body, ending in silence. Deterministic.
std::vector<int16_t> SynthesiseClick();

// A canonical RIFF WAVE image: "fmt " of 16 bytes (PCM, one channel, 16 bits)
// followed by "data".
std::vector<uint8_t> EncodeWave16Mono(const std::vector<int16_t>& samples, uint32_t sample_rate);

// The click as the modules carry it: resource 3001.
std::vector<uint8_t> ClickWave();

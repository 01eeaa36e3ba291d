#pragma once

// Per-mode settings of the voice chain: one column per mode, constants of the code.

namespace murlane
{

struct PeakSettings
{
    float gainDb;
    float centre;
    float bandwidthOctaves;
};

struct GateSettings
{
    float threshold, attack, gainScale, gainBias, outputGain;
};

struct CompressorSettings
{
    float threshold, attack, release, gainScale, gainBias, outputGain;
};

struct ModeSettings
{
    double highPassCutoff;
    float highPassQ;
    GateSettings gate;
    PeakSettings highPeak;
    PeakSettings lowPeak;
    CompressorSettings compressor;
};

/** Settings for a mode index: 1 "Gentle", 2 "Medium", 3 "Powerful"; every
    other index, "bypass" included, gets the neutral column. */
const ModeSettings& settingsForMode (int modeIndex) noexcept;

} // namespace murlane

#pragma once

#include "engine/chain/BandCurve.h"
#include "engine/chain/ChainSettings.h"
#include "engine/planner/OutputMeasurement.h"
#include "engine/support/ParallelWork.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MasteringChain;
class MultibandCompressor;

// Offline measurements with which Master It tunes the chain. Each call builds and destroys its
// own chain, meter and filters. The optional cancel flag is polled inside the whole-song loop;
// a cancelled call returns what it measured so far, and the caller checks the flag.

// The 90th percentile of the RMS level of the low, mid and high band (split exactly as the
// multiband compressor splits), in dB on the compressors' RMS detector scale.
std::array<double, 3> measureBandLevels(const std::vector<float>& left, const std::vector<float>& right,
                                        double sampleRate, double split1Hz, double split2Hz, const double rmsMs[3],
                                        const std::atomic<bool>* cancel = nullptr);

// The given percentile of the glue compressor's RMS detector level, with its side-chain
// high-pass when sidechainHz is above 10 Hz.
double measureGlueLevel(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                        double rmsMs, double percentile, double sidechainHz, const std::atomic<bool>* cancel = nullptr);

// Renders the song (already through the earlier stages) through the output stage with the given
// push and measures the result, aligned for the chain's latency. With three workers the render
// runs as a pipeline over three cores (the same result).
OutputMeasurement measureOutputStage(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                     ChainSettings settings, double pushDb, bool measurePeaks,
                                     const std::atomic<bool>* cancel = nullptr, const ParallelWork& parallel = {});

// Octave bands of a song's long-term spectrum, exactly as SpectrumAnalyser::accumulateSong
// followed by SpectrumAnalyser::getOctaveBands gives them (the same frames, summed in the same
// order), with the frames' transforms spread over up to four of the workers and the cancel flag
// polled between batches. False when no frame could be accumulated (or on a cancel); bands
// untouched.
bool measureSongOctaveBands(const float* left, const float* right, std::int64_t count, double sampleRate,
                            const std::atomic<bool>* cancel, BandCurve& bands, const ParallelWork& parallel = {});

// Runs a prepared multiband compressor over a whole song in place, the three band compressors
// side by side when there are workers for them; bit-identical to MultibandCompressor::process
// sample by sample (each sample read and written as float). False when the cancel flag stopped
// it part-way.
bool runMultibandOverSong(MultibandCompressor& compressor, std::vector<float>& left, std::vector<float>& right,
                          const std::atomic<bool>* cancel = nullptr, const ParallelWork& parallel = {});

// A private chain for an offline render: the settings snapped (no glides), prepared for the rate.
std::unique_ptr<MasteringChain> makeOfflineChain(const ChainSettings& settings, double sampleRate);

// How far Master It may cut or lift one tone band, in dB.
double getToneCutLimit(int band);
double getToneBoostLimit(int band);

#pragma once

// Where the time of one Master It run went: how many whole-song passes of each kind ran and
// their wall time in seconds. Filled only when the caller asks for it (benchmarks, profiling).
struct MasterItStats
{
    int toneRenders = 0;      // the song through trim, tone, equaliser and stereo stage
    int spectrumPasses = 0;   // long-term spectrum of the tone render
    int levelPasses = 0;      // band and glue detector levels
    int dynamicsPasses = 0;   // the multiband and glue compressors over the buffers
    int loudnessPasses = 0;   // loudness before the output stage
    int outputRenders = 0;    // the output stage with a loudness measurement (search and final check)
    int finalChecksAhead = 0; // final checks started beside the search on spare cores
    double toneSeconds = 0.0;
    double spectrumSeconds = 0.0;
    double levelSeconds = 0.0;
    double dynamicsSeconds = 0.0;
    double loudnessSeconds = 0.0;
    double outputSeconds = 0.0;
    double totalSeconds = 0.0;
};

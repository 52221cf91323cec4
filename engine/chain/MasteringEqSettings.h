#pragma once

// The mastering equaliser: low cut, low shelf, three bells, high shelf.
struct MasteringEqSettings
{
    double lowCutHz = 10.0; // active only above 10.5 Hz
    bool lowCut24 = false;  // two sections instead of one
    double lowShelfHz = 80.0;
    double lowShelfDb = 0.0;
    double bellHz[3] { 250.0, 1500.0, 5000.0 };
    double bellDb[3] { 0.0, 0.0, 0.0 };
    double bellQ[3] { 1.0, 1.0, 1.0 };
    double highShelfHz = 10000.0;
    double highShelfDb = 0.0;
};

#pragma once

// Turns a currency option (the Tag of a currency key) into the number of units
// of that currency that one euro buys: 1 US dollar, 2 pound sterling, 3 yen
// (asked of the conversion service at every call), 4 peseta (fixed), and 1.0
// for anything else. A failing service call passes its exception through.
class Divisa
{
public:
    static constexpr double PTA = 166.386;

    // Requests made for one option before the service's answers are given up
    // as no rate at all.
    static constexpr int MaxRequests = 5;

    double recuperaDivisa(int div);
};

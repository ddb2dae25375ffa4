#pragma once
class Divisa
{
public:
    static constexpr double PTA = 166.386;
    double recuperaDivisa(int div);
};

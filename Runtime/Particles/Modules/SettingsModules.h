#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <cstdint>

// The modules of a particle system that hold how its particles look: sizes,
// colours and the texture-sheet animation. Nothing evaluates them per
// particle (no particle renderer exists); they are read, checked and written
// back, and the size curves' maxima widen the system's bounds.

// Keeps a speed range's x at most its y less the least span, lowering x.
void KeepSpeedRangeSpan(Vector2f& range);

class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}

    MinMaxCurve curve;

    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(curve, "curve");
    }
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxCurve curve;
    // The speeds that map to 0 (x) and to 1 (y).
    Vector2f range{0.0f, 1.0f};

    void CheckConsistency() { KeepSpeedRangeSpan(range); }

    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range", kSpeedRangeMetaFlags);
    }
};

// The texture-sheet animation: a grid of tiles, rows of which the frame
// curve walks through a whole number of times.
class UVModule : public ParticleSystemModule
{
public:
    UVModule() : ParticleSystemModule(false) {}

    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    // 0 the whole sheet, 1 a single row.
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;

    void CheckConsistency();

    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }
};

class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}

    MinMaxGradient gradient;

    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(gradient, "gradient");
    }
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxGradient gradient;
    // The speeds that map to 0 (x) and to 1 (y).
    Vector2f range{0.0f, 1.0f};

    void CheckConsistency() { KeepSpeedRangeSpan(range); }

    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(range, "range", kSpeedRangeMetaFlags);
    }
};

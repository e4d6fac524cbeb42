// The modules that only hold settings (sizes, colours, the texture sheet)
// with the checks their reading runs, and the sub-emitter module's
// references.
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParticleTest;

using ParticleSettings = ParticleSystemTest;

// The system read back from the written one's bytes.
void ReadBack(ParticleSystem& written, ParticleSystem& read)
{
    // The corrections happen on reading, so a test sets out-of-range values on written and looks
    // for the corrected ones on read.
    ReadObjectFromBytes(WriteObjectToBytes(written), read);
}

// Tiles are raised to at least 1, and the row is held between 0 and the corrected tilesY - 1: with
// tilesY 0 read as 1, row 7 becomes 0. The animation type ends up as 0 or 1 and the frame between
// 0 and 1. Cycles lose their fraction and are raised to at least 1, so 2.7 gives 2 while 0.5 and
// -4 give 1.
TEST_F(ParticleSettings, ReadingTheTextureSheetKeepsItsTilesRowsAndCyclesWhole)
{
    const struct
    {
        int tilesX, tilesY, rowIndex, animationType;
        float cycles, frame;
        int readTilesX, readTilesY, readRowIndex, readAnimationType;
        float readCycles, readFrame;
    } cases[] = {
        {-3, 4, 7, 5, 2.7f, 3.0f, 1, 4, 3, 1, 2.0f, 1.0f},
        {0, 0, 7, -2, 0.5f, -1.0f, 1, 1, 0, 0, 1.0f, 0.0f},
        {5, 3, -1, 1, -4.0f, 0.25f, 5, 3, 0, 1, 1.0f, 0.25f},
        {2, 2, 1, 0, 3.0e7f, 1.0f, 2, 2, 1, 0, 3.0e7f, 1.0f},
    };
    for (const auto& c : cases)
    {
        ScopedObject<ParticleSystem> written;
        UVModule& uv = written->GetUVModule();
        uv.tilesX = c.tilesX;
        uv.tilesY = c.tilesY;
        uv.rowIndex = c.rowIndex;
        uv.animationType = c.animationType;
        uv.cycles = c.cycles;
        uv.frameOverTime.SetScalar(c.frame);
        ScopedObject<ParticleSystem> read;
        ReadBack(*written, *read);
        const UVModule& checked = read->GetUVModule();
        EXPECT_EQ(checked.tilesX, c.readTilesX) << c.tilesX;
        EXPECT_EQ(checked.tilesY, c.readTilesY) << c.tilesY;
        EXPECT_EQ(checked.rowIndex, c.readRowIndex) << c.rowIndex;
        EXPECT_EQ(checked.animationType, c.readAnimationType) << c.animationType;
        // The last case, 3.0e7, is above 2^24, where floats have no fractions left, so it must
        // come back unchanged.
        EXPECT_EQ(checked.cycles, c.readCycles) << c.cycles;
        EXPECT_EQ(checked.frameOverTime.GetScalar(), c.readFrame) << c.frame;
    }
}

// A start that is not below the end moves to the end minus 0.001, and the end stays: (5, 2)
// becomes (1.999, 2) and (0, 0) becomes (-0.001, 0).
TEST_F(ParticleSettings, ReadingASpeedRangeLowersItsStartBelowItsEnd)
{
    const struct
    {
        Vector2f stored;
        Vector2f read;
    } cases[] = {{Vector2f(5, 2), Vector2f(1.999f, 2)},
                 {Vector2f(0, 0), Vector2f(-0.001f, 0)},
                 {Vector2f(0, 1), Vector2f(0, 1)}};
    for (const auto& c : cases)
    {
        ScopedObject<ParticleSystem> written;
        written->GetSizeBySpeedModule().range = c.stored;
        written->GetColorBySpeedModule().range = c.stored;
        ScopedObject<ParticleSystem> read;
        ReadBack(*written, *read);
        for (const Vector2f& range : {read->GetSizeBySpeedModule().range, read->GetColorBySpeedModule().range})
        {
            EXPECT_FLOAT_EQ(range.x, c.read.x) << c.stored.x << " " << c.stored.y;
            EXPECT_EQ(range.y, c.read.y);
        }
    }
}

TEST_F(ParticleSettings, TheSpeedRangesAndTheTextureSheetKeepTheirNodeLayout)
{
    ScopedObject<ParticleSystem> system;
    TypeTree tree;
    BuildObjectTypeTree(*system, sizeof(ParticleSystem), tree);
    // A line of the dump begins with its depth, then type and name, so a line starting with 1
    // opens a module and the deeper lines after it are its contents.
    const std::string dump = DumpTypeTree(tree, 3);
    // Each by-speed module's range: a Vector2f node flagged 0x200000 with two 4-byte floats.
    for (const char* module : {"SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule"})
    {
        const size_t at = dump.find(std::string("1 ") + module + " " + module);
        ASSERT_NE(at, std::string::npos) << module;
        const size_t range = dump.find("2 Vector2f range 8 0x200000\n3 float x 4 ", at);
        EXPECT_NE(range, std::string::npos) << module;
        // The search for the range can run on into a later module. The next depth 1 line after
        // this module's header must therefore also be the next one after the range; otherwise
        // another header lies between them.
        EXPECT_EQ(dump.find("\n1 ", at + 1), dump.find("\n1 ", range)) << module << ": the range is its own";
        EXPECT_NE(dump.find("3 float y 4 ", range), std::string::npos) << module;
    }
    // The texture sheet's flag is aligned after.
    EXPECT_NE(dump.find("2 bool randomRow 1 0x4000\n"), std::string::npos);
}

// These values already satisfy the reading checks: row 1 is below tilesY 2, the cycles are whole,
// the frame lies between 0 and 1 and the range rises.
TEST_F(ParticleSettings, SettingsTheChecksKeepAreWrittenBackUnchanged)
{
    ScopedObject<ParticleSystem> written;
    SizeModule& size = written->GetSizeModule();
    size.enabled = true;
    size.curve.SetMinMaxState(kMinMaxRandomBetweenScalars);
    size.curve.SetScalar(3.5f);
    UVModule& uv = written->GetUVModule();
    uv.tilesX = 4;
    uv.tilesY = 2;
    uv.rowIndex = 1;
    uv.cycles = 3.0f;
    uv.randomRow = false;
    uv.frameOverTime.SetScalar(0.5f);
    ColorModule& color = written->GetColorModule();
    color.gradient.minMaxState = kMinMaxGradientRandomBetweenColors;
    color.gradient.minColor = ColorRGBA32{10, 20, 30, 40};
    written->GetColorBySpeedModule().gradient.maxColor = ColorRGBA32{1, 2, 3, 4};
    written->GetSizeBySpeedModule().range = Vector2f(2.0f, 8.0f);
    written->GetVelocityModule().inWorldSpace = true;
    written->GetVelocityModule().y.SetScalar(-2.0f);

    const std::vector<uint8_t> bytes = WriteObjectToBytes(*written);
    ScopedObject<ParticleSystem> read;
    ReadObjectFromBytes(bytes, *read);
    // Equal bytes compare all that is written at once, but a field left out of the writing would
    // go unnoticed; the single values checked below cover that for some settings.
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
    EXPECT_EQ(read->GetUVModule().tilesX, 4);
    EXPECT_FALSE(read->GetUVModule().randomRow);
    EXPECT_EQ(read->GetColorModule().gradient.minColor, (ColorRGBA32{10, 20, 30, 40}));
    EXPECT_EQ(read->GetSizeModule().curve.GetScalar(), 3.5f);
    EXPECT_EQ(read->GetVelocityModule().y.GetScalar(), -2.0f);
}

TEST_F(ParticleSettings, TheColourModulesLeaveTheSimulationAsItIs)
{
    // Both runs use seed 99 and differ in whether the colour modules are enabled. Equal
    // descriptions mean the modules neither change the particle data described nor take random
    // draws that would shift the start values.
    const auto run = [&](bool colours) {
        ParticleSystem& system = MakeSystem([colours](ParticleSystem& s) {
            s.GetReadOnlyState().randomSeed = 99;
            SetEmission(s, 50.0f, 1.0f);
            s.GetColorModule().enabled = colours;
            s.GetColorModule().gradient.minMaxState = kMinMaxGradientRandomBetweenColors;
            s.GetColorModule().gradient.minColor = ColorRGBA32{0, 0, 0, 0};
            s.GetColorBySpeedModule().enabled = colours;
            s.GetColorBySpeedModule().gradient.maxColor = ColorRGBA32{255, 0, 0, 255};
        });
        system.Play(false);
        for (int i = 0; i < 5; ++i)
            Step(system, 0.1f);
        return DescribeParticles(system);
    };
    const std::string plain = run(false);
    // Two empty descriptions would also compare equal.
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(run(true), plain);
}

TEST_F(ParticleSettings, TheSizeCurvesWidenTheBoundsByTheirMaximum)
{
    // A single burst particle with start speed 0 stays in place, so the width of the bounds is its
    // size margin alone. A maximum of 0 leaves the module disabled.
    const auto width = [&](float sizeMax, float bySpeedMax) {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            SetEmission(s, 0.0f, 1.0f);
            s.GetEmissionModule().m_BurstCount = 1;
            s.GetEmissionModule().cnt[0] = 1;
            s.GetInitialModule().startSpeed.SetScalar(0.0f);
            s.GetSizeModule().enabled = sizeMax > 0.0f;
            s.GetSizeModule().curve.SetScalar(sizeMax);
            s.GetSizeBySpeedModule().enabled = bySpeedMax > 0.0f;
            s.GetSizeBySpeedModule().curve.SetScalar(bySpeedMax);
        });
        system.Play(false);
        Step(system, 0.01f);
        return system.GetState().bounds.max.x - system.GetState().bounds.min.x;
    };
    const float plain = width(0.0f, 0.0f);
    EXPECT_GT(plain, 0.0f);
    EXPECT_NEAR(width(3.0f, 0.0f), 3.0f * plain, 1e-5f);
    // The two maxima multiply: 3 * 2 = 6 times the plain width.
    EXPECT_NEAR(width(3.0f, 2.0f), 6.0f * plain, 1e-5f);
}

TEST_F(ParticleSettings, SubEmittersAreListedPackedByKindAndDropOutOnceDestroyed)
{
    ParticleSystem& parent = MakeSystem(nullptr, "Parent");
    ParticleSystem& collision = MakeSystem(nullptr, "Collision");
    ParticleSystem& death = MakeSystem(nullptr, "Death");
    SubModule& sub = parent.GetSubModule();
    // This is the one collision slot that is set, and the list for its kind must still begin at
    // index 0.
    sub.subEmitterCollision1 = &collision;
    sub.subEmitterDeath = &death;
    sub.subEmitterDeath1 = &collision;
    // A reference to an object of another class counts as none.
    sub.subEmitterBirth = PPtr<ParticleSystem>(parent.GetGameObjectPtr()->GetInstanceID());

    ParticleSystem* two[SubModule::kSlotsPerKind] = {};
    EXPECT_EQ(sub.GetSubEmitters(two, kSubEmitterCollision), 1);
    EXPECT_EQ(two[0], &collision);
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterBirth), 0);
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterDeath), 2);
    EXPECT_EQ(sub.GetSubEmitterCount(5), 0);
    EXPECT_EQ(sub.GetSubEmitterCount(-1), 0);
    // Not initialised here, so the null expected at index 3 has to be written by GetSubEmitters
    // itself.
    ParticleSystem* all[SubModule::kSlotCount];
    ASSERT_EQ(sub.GetSubEmitters(all), 3);
    // The list goes by kind, collision before death, and a system referenced from two slots
    // appears twice.
    EXPECT_EQ(all[0], &collision);
    EXPECT_EQ(all[1], &death);
    EXPECT_EQ(all[2], &collision);
    EXPECT_EQ(all[3], nullptr);

    // The references survive a write and a read.
    ScopedObject<ParticleSystem> read;
    ReadBack(parent, *read);
    EXPECT_EQ(read->GetSubModule().subEmitterCollision1.GetInstanceID(), collision.GetInstanceID());
    EXPECT_EQ(read->GetSubModule().GetSubEmitterCount(kSubEmitterDeath), 2);

    GameObject* holder = collision.GetGameObjectPtr();
    // The component leaves its game object before it is deleted, so the holder is not left listing
    // it.
    holder->RemoveComponentAtIndex(holder->GetComponentIndex(&collision));
    DeleteObject(&collision);
    // The test does not clear the slots; their references no longer resolve. Two of the three
    // entries pointed at the deleted system, so one remains and moves up to index 0.
    EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterCollision), 0);
    EXPECT_EQ(sub.GetSubEmitters(all), 1);
    EXPECT_EQ(all[0], &death);
}
} // namespace

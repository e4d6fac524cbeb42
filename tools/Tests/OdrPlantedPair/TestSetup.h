#pragma once

// A test's class of the engine's name, larger than the engine's: the linker
// keeps one constructor for both.
class PathSetup
{
public:
    PathSetup() : m_Passes(3), m_Saved{} {}
    int Passes() const { return m_Passes + m_Saved[0]; }

private:
    int m_Passes;
    int m_Saved[16];
};

inline int SetupVersion()
{
    return 2;
}

struct PathOrder
{
    PathOrder()
    {
        for (int& value : order)
            value = 9;
    }
    int order[16];
};

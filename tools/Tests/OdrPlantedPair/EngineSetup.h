#pragma once

// The engine's class of a name that the test below takes too.
class PathSetup
{
public:
    PathSetup() : m_Passes(2) {}
    int Passes() const { return m_Passes; }

private:
    int m_Passes;
};

inline int SetupVersion()
{
    return 1;
}

// The engine's constructor of this one is implicit, the test's is written.
struct PathOrder
{
    int order[4] = {1, 2, 3, 4};
};

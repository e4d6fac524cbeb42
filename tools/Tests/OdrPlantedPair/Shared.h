#pragma once

// One class and one inline function, from one header in both sources, and
// names of internal linkage that each source defines its own way: none of
// them breaks the rule.
class SharedSetup
{
public:
    SharedSetup() : m_Value(4) {}
    int Value() const { return m_Value; }

private:
    int m_Value;
};

inline int SharedVersion()
{
    return 5;
}

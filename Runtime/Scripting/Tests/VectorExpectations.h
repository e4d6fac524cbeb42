/*
 * Lets tests compare script vectors without failing on float rounding. EXPECT_NEAR records a
 * mismatch and lets the test go on, and the text in what tells which vector was wrong.
 */
#pragma once

#include "Managed/OrvexEngine/Values/Vector.h"

#include <gtest/gtest.h>

namespace ScriptingTests
{
// Script vectors compared component by component, to within 1e-4.
inline void ExpectVector(OrvexEngine::Vector2 actual, OrvexEngine::Vector2 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
}

inline void ExpectVector(OrvexEngine::Vector3 actual, OrvexEngine::Vector3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace ScriptingTests

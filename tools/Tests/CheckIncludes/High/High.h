/*
 * Declares the function that High.cpp defines and the test support calls.
 */
#pragma once

int HighValue();

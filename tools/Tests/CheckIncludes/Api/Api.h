/*
 * Declares one function returning an int, which Low/Low.h makes reachable by including this.
 */
#pragma once

int ApiValue();

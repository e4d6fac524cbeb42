/*
 * Declares Low's value and passes Api's declaration on to includers.
 */
#pragma once

#include "Api/Api.h"

int LowValue();

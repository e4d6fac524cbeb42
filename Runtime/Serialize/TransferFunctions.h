#pragma once

// Every transfer back-end: what a class's serialization entry points need.
#include "Runtime/Serialize/BinaryObjectReader.h"
#include "Runtime/Serialize/BinaryObjectWriter.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeMatchingReader.h"

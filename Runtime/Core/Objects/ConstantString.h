#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

// A shared read-only name string. Common names point into
// TypeTreeSharedStrings and cost nothing; any other text lives in one
// reference-counted heap block shared by every copy. The block's header holds
// the count (low 16 bits) and the label it was allocated under (high 16
// bits), so the last holder frees it correctly on any thread.
class ConstantString
{
public:
    ConstantString();
    ConstantString(const ConstantString& other);
    ~ConstantString();

    void Assign(const char* text, MemoryLabel label);
    ConstantString& operator=(const ConstantString& other);

    // Never null.
    const char* c_str() const { return m_Text; }
    // True when the text is a common string (no heap block behind it).
    bool IsCommonString() const;

private:
    void Release();

    const char* m_Text;
};

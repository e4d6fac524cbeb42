/*
 * Gives a gradient its default keys and brings key counts back into the range two to eight.
 */
#include "Runtime/Core/Math/Gradient.h"

Gradient::Gradient() : m_ColorTimes{0, kTimeEnd}, m_AlphaTimes{0, kTimeEnd}, m_NumColorKeys(2), m_NumAlphaKeys(2)
{
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
}

void Gradient::RepairKeys()
{
    // A stored count above the key slots would send users past the arrays.
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    // Counts of 0 and 1 both spread key 0 over the range. The a channel is left alone because it
    // belongs to the alpha keys.
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = kTimeEnd;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = kTimeEnd;
    }
}

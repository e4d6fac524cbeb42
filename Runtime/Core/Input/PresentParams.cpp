#include "Runtime/Core/Input/PresentParams.h"

PresentParams& GetPresentParams()
{
    static PresentParams s_PresentParams;
    return s_PresentParams;
}

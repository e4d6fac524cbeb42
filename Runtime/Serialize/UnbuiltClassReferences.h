#pragma once

#include "Runtime/Serialize/SerializeTraits.h"

// Reference type names of the classes that stored data refers to before the
// classes themselves are built. The name is the class's own ("PPtr<Font>");
// a class's line goes when its header lands and declares its constants.
#define DECLARE_UNBUILT_CLASS_REFERENCE(Name)                                                                          \
    class Name;                                                                                                        \
    template<>                                                                                                         \
    inline const char* PPtrTypeString<Name>()                                                                          \
    {                                                                                                                  \
        return "PPtr<" #Name ">";                                                                                      \
    }

DECLARE_UNBUILT_CLASS_REFERENCE(Texture2D)
DECLARE_UNBUILT_CLASS_REFERENCE(Cubemap)
DECLARE_UNBUILT_CLASS_REFERENCE(Material)
DECLARE_UNBUILT_CLASS_REFERENCE(Font)
DECLARE_UNBUILT_CLASS_REFERENCE(Shader)
DECLARE_UNBUILT_CLASS_REFERENCE(Avatar)
DECLARE_UNBUILT_CLASS_REFERENCE(AudioMixerGroup)

#undef DECLARE_UNBUILT_CLASS_REFERENCE

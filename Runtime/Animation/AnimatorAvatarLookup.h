#pragma once

class Object;
namespace motrix
{
struct AvatarConstant;
}

// Stand-in: no avatar class exists in this build, so an object that an
// Animator's "m_Avatar" resolves to gives its avatar constant through this
// lookup (tests install one for their avatar objects). Without a lookup, or
// when it answers null, the Animator runs on its default avatar constant.
typedef const motrix::AvatarConstant* (*AvatarConstantLookup)(Object& avatar);
void SetAvatarConstantLookup(AvatarConstantLookup lookup);
// Null for a null object.
const motrix::AvatarConstant* LookUpAvatarConstant(Object* avatar);

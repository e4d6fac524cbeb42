#pragma once

// The immediate-mode GUI's drawing with its native style (GUIStyleTypes.h),
// its native button and its resources made on first use.

#include "Runtime/Moxtar/GUIStyleTypes.h"

class Material;
class Texture;

// The native button: true once for a press and release inside it (or a
// space key while it has the keyboard), when it also sets the changed flag.
bool DoButtonControl(const Rectf& rect, const GUIContent& content, GUIStyle& style);
// The built-in "Arial.ttf", remembered once found; null when missing.
Font* GetBuiltinDefaultFont();
// The built-in skin behaviour "GameSkin/GameSkin.guiskin"; null when missing.
Object* GetDefaultGUISkin();
// The materials of backgrounds and images and of text, made on first use.
Material* GetGUITextureMaterial();
Material* GetGUITextMaterial();
// Draws a texture with the GUI texture material, the colour clamped to bytes.
void DrawImageTexture(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top,
                      float bottom);
// Forgets the materials, fonts, skin and clip mask made on first use.
void ReleaseGUIResources();

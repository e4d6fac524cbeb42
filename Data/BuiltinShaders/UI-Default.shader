// The default shader of the UI: (texture + _TextureSampleAdd) x vertex colour
// x _Color. The canvas sets _TextureSampleAdd to (1, 1, 1, 0) for textures
// that hold only alpha, and _UseClipRect with _ClipRect (canvas-space
// x min, y min, x max, y max) for rectangular clipping. The stencil and
// colour-mask properties let masks draw with copies of this material. The
// depth test is the global orvex_GUIZTestMode the canvas sets: always for
// overlay canvases, less-or-equal for canvases that cameras draw.
Shader "UI/Default" {
Properties {
    _MainTex ("Sprite Texture", 2D) = "white" { }
    _Color ("Tint", Color) = (1, 1, 1, 1)
    _StencilCompare ("Stencil Comparison", Float) = 8
    _StencilId ("Stencil ID", Float) = 0
    _StencilOperation ("Stencil Operation", Float) = 0
    _StencilWriteMask ("Stencil Write Mask", Float) = 255
    _StencilReadMask ("Stencil Read Mask", Float) = 255
    _ColorWriteMask ("Color Mask", Float) = 15
    _UseAlphaClip ("Use Alpha Clip", Float) = 0
}
SubShader {
    Tags { "Queue" = "Transparent" }
    Stencil {
        Ref [_StencilId]
        Comp [_StencilCompare]
        Pass [_StencilOperation]
        ReadMask [_StencilReadMask]
        WriteMask [_StencilWriteMask]
    }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [orvex_GUIZTestMode]
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask [_ColorWriteMask]
    Pass {
        Name "DEFAULT"
        Program "vp" {
            SubProgram "gles " {
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Vector 2 [_ClipRect]
                Float 3 [_UseClipRect]
                Float 4 [_UseAlphaClip]
                SetTexture 0 [_MainTex] 2D 0
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump vec2 v_Position;
void main()
{
    v_Color = _glesColor * _Color;
    v_TexCoord = _glesMultiTexCoord0.xy;
    v_Position = _glesVertex.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform mediump vec4 _ClipRect;
uniform mediump float _UseClipRect;
uniform mediump float _UseAlphaClip;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump vec2 v_Position;
void main()
{
    lowp vec4 color = (texture2D(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
    if (_UseClipRect > 0.5)
    {
        mediump vec2 inside = step(_ClipRect.xy, v_Position) * step(v_Position, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    if (_UseAlphaClip > 0.5 && color.a < 0.001)
        discard;
    gl_FragColor = color;
}
#endif
"
            }
            SubProgram "gles3 " {
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Vector 2 [_ClipRect]
                Float 3 [_UseClipRect]
                Float 4 [_UseAlphaClip]
                SetTexture 0 [_MainTex] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
out lowp vec4 v_Color;
out mediump vec2 v_TexCoord;
out highp vec2 v_Position;
void main()
{
    v_Color = in_COLOR0 * _Color;
    v_TexCoord = in_TEXCOORD0.xy;
    v_Position = in_POSITION0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform mediump float _UseClipRect;
uniform mediump float _UseAlphaClip;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
in highp vec2 v_Position;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    lowp vec4 color = (texture(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
    if (_UseClipRect > 0.5)
    {
        highp vec2 inside = step(_ClipRect.xy, v_Position) * step(v_Position, _ClipRect.zw);
        color.a *= inside.x * inside.y;
    }
    if (_UseAlphaClip > 0.5 && color.a < 0.001)
        discard;
    fragColor = color;
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
}
Fallback Off
}

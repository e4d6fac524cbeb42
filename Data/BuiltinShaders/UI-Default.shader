// The default shader of the UI: (texture + _TextureSampleAdd) x vertex colour
// x _Color. The canvas sets _TextureSampleAdd to (1, 1, 1, 0) for textures
// that hold only alpha, and _UseClipRect with _ClipRect (canvas-space
// x min, y min, x max, y max) for rectangular clipping. The stencil and
// colour-mask properties let masks draw with copies of this material. The
// depth test is the global orvex_GUIZTestMode the canvas sets: always for
// overlay canvases, less-or-equal for canvases that cameras draw.
// The OpenGL ES programs come in four variants: without keywords both
// switches are read; CLIP_RECT_OFF leaves out the clip rectangle and
// ALPHA_CLIP_OFF the alpha clip, for draws whose switch is off, where the
// pixels are the same and the software rasterizer spends less a fragment.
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
            SubProgram "gles " { Keywords { "CLIP_RECT_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Float 2 [_UseAlphaClip]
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
void main()
{
    v_Color = _glesColor * _Color;
    v_TexCoord = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform mediump float _UseAlphaClip;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    lowp vec4 color = (texture2D(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
    if (_UseAlphaClip > 0.5 && color.a < 0.001)
        discard;
    gl_FragColor = color;
}
#endif
"
            }
            SubProgram "gles " { Keywords { "ALPHA_CLIP_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Vector 2 [_ClipRect]
                Float 3 [_UseClipRect]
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
    gl_FragColor = color;
}
#endif
"
            }
            SubProgram "gles " { Keywords { "CLIP_RECT_OFF" "ALPHA_CLIP_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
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
void main()
{
    v_Color = _glesColor * _Color;
    v_TexCoord = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    lowp vec4 color = (texture2D(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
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
            SubProgram "gles3 " { Keywords { "CLIP_RECT_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Float 2 [_UseAlphaClip]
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
void main()
{
    v_Color = in_COLOR0 * _Color;
    v_TexCoord = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform mediump float _UseAlphaClip;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    lowp vec4 color = (texture(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
    if (_UseAlphaClip > 0.5 && color.a < 0.001)
        discard;
    fragColor = color;
}
#endif
"
            }
            SubProgram "gles3 " { Keywords { "ALPHA_CLIP_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
                Vector 2 [_ClipRect]
                Float 3 [_UseClipRect]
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
    fragColor = color;
}
#endif
"
            }
            SubProgram "gles3 " { Keywords { "CLIP_RECT_OFF" "ALPHA_CLIP_OFF" }
                Vector 0 [_Color]
                Vector 1 [_TextureSampleAdd]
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
void main()
{
    v_Color = in_COLOR0 * _Color;
    v_TexCoord = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    lowp vec4 color = (texture(_MainTex, v_TexCoord) + _TextureSampleAdd) * v_Color;
    fragColor = color;
}
#endif
"
            }
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                Bind "texcoord" ATTR2
                ConstBuffer "$Globals" 80
                Matrix 0 [glstate_matrix_mvp]
                Vector 64 [_Color]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
  float4 _glesMultiTexCoord0 [[attribute(2)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
  float2 v_TexCoord;
  float2 v_Position;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
  float4 _Color;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(_mtl_i._glesColor * _mtl_u._Color);
  _mtl_o.v_TexCoord = _mtl_i._glesMultiTexCoord0.xy;
  _mtl_o.v_Position = _mtl_i._glesVertex.xy;
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles " { Keywords { "CLIP_RECT_OFF" } "!!GLES" }
            SubProgram "gles " { Keywords { "ALPHA_CLIP_OFF" } "!!GLES" }
            SubProgram "gles " { Keywords { "CLIP_RECT_OFF" "ALPHA_CLIP_OFF" } "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "gles3 " { Keywords { "CLIP_RECT_OFF" } "!!GLES3" }
            SubProgram "gles3 " { Keywords { "ALPHA_CLIP_OFF" } "!!GLES3" }
            SubProgram "gles3 " { Keywords { "CLIP_RECT_OFF" "ALPHA_CLIP_OFF" } "!!GLES3" }
            SubProgram "metal " {
                ConstBuffer "$Globals" 48
                Vector 0 [_TextureSampleAdd]
                Vector 16 [_ClipRect]
                Float 32 [_UseClipRect]
                Float 36 [_UseAlphaClip]
                SetTexture 0 [_MainTex] 2D 0
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
  float2 v_TexCoord;
  float2 v_Position;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
struct xlatMtlShaderUniform {
  float4 _TextureSampleAdd;
  float4 _ClipRect;
  float _UseClipRect;
  float _UseAlphaClip;
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  half4 color = (_MainTex.sample(_mtlsmp__MainTex, _mtl_i.v_TexCoord) + half4(_mtl_u._TextureSampleAdd)) * _mtl_i.v_Color;
  if (_mtl_u._UseClipRect > 0.5)
  {
    float2 inside = step(_mtl_u._ClipRect.xy, _mtl_i.v_Position) * step(_mtl_i.v_Position, _mtl_u._ClipRect.zw);
    color.w *= half(inside.x * inside.y);
  }
  if (_mtl_u._UseAlphaClip > 0.5 && color.w < 0.001h)
    discard_fragment();
  _mtl_o._glesFragData_0 = color;
  return _mtl_o;
}
"
            }
        }
    }
}
Fallback Off
}

// Text drawn from a font texture: the glyph coverage is the texture's alpha,
// the colour is the vertex colour x _Color.
Shader "Font" {
Properties {
    _MainTex ("Font Texture", 2D) = "white" { }
    _Color ("Text Color", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue" = "Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        Program "vp" {
            SubProgram "gles " {
                Vector 0 [_Color]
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
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    gl_FragColor = vec4(v_Color.rgb, v_Color.a * texture2D(_MainTex, v_TexCoord).a);
}
#endif
"
            }
            SubProgram "gles3 " {
                Vector 0 [_Color]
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
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = vec4(v_Color.rgb, v_Color.a * texture(_MainTex, v_TexCoord).a);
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
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
                SetTexture 0 [_MainTex] 2D 0
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
  float2 v_TexCoord;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], texture2d<half> _MainTex [[texture(0)]], sampler _mtlsmp__MainTex [[sampler(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = half4(_mtl_i.v_Color.xyz, _mtl_i.v_Color.w * _MainTex.sample(_mtlsmp__MainTex, _mtl_i.v_TexCoord).w);
  return _mtl_o;
}
"
            }
        }
    }
}
Fallback Off
}

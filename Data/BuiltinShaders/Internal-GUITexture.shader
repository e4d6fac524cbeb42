// Screen-space GUI textures: texture x vertex colour, blended over the
// camera's image. "_MainTex_ST" maps the rectangle onto the data of a
// texture padded in device memory.
Shader "Hidden/Internal-GUITexture" {
Properties {
    _MainTex ("Texture", 2D) = "white" { }
}
SubShader {
    Tags { "Queue" = "Overlay" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        Program "vp" {
            SubProgram "gles " {
                Vector 0 [_MainTex_ST]
                SetTexture 0 [_MainTex] 2D 0
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    v_Color = _glesColor;
    v_TexCoord = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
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
    gl_FragColor = texture2D(_MainTex, v_TexCoord) * v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
                Vector 0 [_MainTex_ST]
                SetTexture 0 [_MainTex] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
out lowp vec4 v_Color;
out mediump vec2 v_TexCoord;
void main()
{
    v_Color = in_COLOR0;
    v_TexCoord = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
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
    fragColor = texture(_MainTex, v_TexCoord) * v_Color;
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

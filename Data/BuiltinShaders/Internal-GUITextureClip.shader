// GUI backgrounds and images: texture x vertex colour, cut by the GUI clip
// mask through the clip texture matrix of the current clip. "_MainTex_ST"
// maps the rectangle onto the data of a texture padded in device memory.
Shader "Hidden/Internal-GUITextureClip" {
Properties {
    _MainTex ("Texture", 2D) = "white" { }
    _Color ("Tint", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "Queue" = "Overlay" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        Program "vp" {
            SubProgram "gles " {
                Matrix 0 [_GUIClipTextureMatrix]
                Vector 4 [_Color]
                Vector 5 [_MainTex_ST]
                SetTexture 0 [_MainTex] 2D 0
                SetTexture 1 [_GUIClipTexture] 2D 1
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
uniform lowp vec4 _Color;
uniform highp vec4 _MainTex_ST;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump vec2 v_ClipCoord;
void main()
{
    v_Color = _glesColor * _Color;
    v_TexCoord = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    v_ClipCoord = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump vec2 v_ClipCoord;
void main()
{
    lowp vec4 color = texture2D(_MainTex, v_TexCoord) * v_Color;
    color.a *= texture2D(_GUIClipTexture, v_ClipCoord).a;
    gl_FragColor = color;
}
#endif
"
            }
            SubProgram "gles3 " {
                Matrix 0 [_GUIClipTextureMatrix]
                Vector 4 [_Color]
                Vector 5 [_MainTex_ST]
                SetTexture 0 [_MainTex] 2D 0
                SetTexture 1 [_GUIClipTexture] 2D 1
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
uniform lowp vec4 _Color;
uniform highp vec4 _MainTex_ST;
out lowp vec4 v_Color;
out mediump vec2 v_TexCoord;
out mediump vec2 v_ClipCoord;
void main()
{
    v_Color = in_COLOR0 * _Color;
    v_TexCoord = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
    v_ClipCoord = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
in mediump vec2 v_ClipCoord;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    lowp vec4 color = texture(_MainTex, v_TexCoord) * v_Color;
    color.a *= texture(_GUIClipTexture, v_ClipCoord).a;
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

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
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
}
Fallback Off
}

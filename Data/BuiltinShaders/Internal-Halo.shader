// Halos: each disc's vertex colour times the halo falloff texture's alpha,
// added onto what is drawn. The vertices come in camera space; the centre
// sits nearer the camera than the rim, so the depth test fades the glow
// where it meets geometry instead of cutting it.
Shader "Hidden/Internal-Halo" {
Properties {
    _HaloFalloff ("Falloff", 2D) = "white" { }
}
SubShader {
    Tags { "Queue" = "Transparent" }
    Cull Off
    Lighting Off
    ZWrite Off
    Fog { Mode Off }
    Blend One One
    Pass {
        Program "vp" {
            SubProgram "gles " {
                SetTexture 0 [_HaloFalloff] 2D 0
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    v_Color = _glesColor;
    v_TexCoord = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _HaloFalloff;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    gl_FragColor = v_Color * texture2D(_HaloFalloff, v_TexCoord).a;
}
#endif
"
            }
            SubProgram "gles3 " {
                SetTexture 0 [_HaloFalloff] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
out mediump vec2 v_TexCoord;
void main()
{
    v_Color = in_COLOR0;
    v_TexCoord = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _HaloFalloff;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    fragColor = v_Color * texture(_HaloFalloff, v_TexCoord).a;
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

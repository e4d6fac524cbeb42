// Lens flares: each part's vertex colour times the flare texture, added onto
// the camera's image without depth testing. The vertices come in camera space.
Shader "Hidden/Internal-Flare" {
Properties {
    _FlareTexture ("Flare", 2D) = "white" { }
}
SubShader {
    Tags { "Queue" = "Overlay" }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest Always
    Fog { Mode Off }
    Blend One One
    Pass {
        Program "vp" {
            SubProgram "gles " {
                SetTexture 0 [_FlareTexture] 2D 0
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
uniform sampler2D _FlareTexture;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
void main()
{
    gl_FragColor = v_Color * texture2D(_FlareTexture, v_TexCoord);
}
#endif
"
            }
            SubProgram "gles3 " {
                SetTexture 0 [_FlareTexture] 2D 0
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
uniform lowp sampler2D _FlareTexture;
in lowp vec4 v_Color;
in mediump vec2 v_TexCoord;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    fragColor = v_Color * texture(_FlareTexture, v_TexCoord);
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

// The engine's blit: copies _MainTex over the whole target, nothing blended
// or tested, so a filter chain and the camera copy targets through it.
Shader "Hidden/BlitCopy" {
Properties {
    _MainTex ("Texture", 2D) = "white" { }
}
SubShader {
    Cull Off
    Lighting Off
    ZTest Always
    ZWrite Off
    Fog { Mode Off }
    Pass {
        Program "vp" {
            SubProgram "gles " {
                SetTexture 0 [_MainTex] 2D 0
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 v_TexCoord;
void main()
{
    v_TexCoord = _glesMultiTexCoord0.xy;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform sampler2D _MainTex;
varying highp vec2 v_TexCoord;
void main()
{
    gl_FragColor = texture2D(_MainTex, v_TexCoord);
}
#endif
"
            }
            SubProgram "gles3 " {
                SetTexture 0 [_MainTex] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_TexCoord;
void main()
{
    v_TexCoord = in_TEXCOORD0.xy;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in highp vec2 v_TexCoord;
layout(location = 0) out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, v_TexCoord);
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

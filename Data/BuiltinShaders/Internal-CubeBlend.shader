// Mixes two cubemaps at level _Level by _value into a third.
Shader "Hidden/CubeBlend" {
Properties {
    _TexA ("Cube A", Cube) = "" { }
    _TexB ("Cube B", Cube) = "" { }
    _value ("Value", Float) = 0
    _Level ("Level", Float) = 0
}
SubShader {
    Cull Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Float 0 [_value]
                Float 1 [_Level]
                SetTexture 0 [_TexA] Cube 0
                SetTexture 1 [_TexB] Cube 1
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Direction;
void main()
{
    v_Direction = in_TEXCOORD0.xyz;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    fragColor = mix(textureLod(_TexA, v_Direction, _Level), textureLod(_TexB, v_Direction, _Level), _value);
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
}
Fallback Off
}

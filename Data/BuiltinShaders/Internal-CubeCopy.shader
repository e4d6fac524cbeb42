// Copies one level of a cubemap, read by direction at level of detail _Level.
Shader "Hidden/CubeCopy" {
Properties {
    _MainTex ("Cube", Cube) = "" { }
    _Level ("Level", Float) = 0
}
SubShader {
    Cull Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Float 0 [_Level]
                SetTexture 0 [_MainTex] Cube 0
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
uniform highp samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    fragColor = textureLod(_MainTex, v_Direction, _Level);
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

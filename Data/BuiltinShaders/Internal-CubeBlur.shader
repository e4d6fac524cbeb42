// Blurs level _Level of a cubemap into the next level, read by direction.
Shader "Hidden/CubeBlur" {
Properties {
    _MainTex ("Cube", Cube) = "" { }
    _Texel ("Texel", Float) = 1
    _Level ("Level", Float) = 0
    _Scale ("Scale", Float) = 1
    _Radius ("Radius", Float) = 3
}
SubShader {
    Cull Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Float 0 [_Texel]
                Float 1 [_Level]
                Float 2 [_Scale]
                Float 3 [_Radius]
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
uniform highp float _Texel;
uniform highp float _Level;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    // A box of samples around the direction, over _Radius texels of the
    // level being written on either side along the face's two axes.
    highp vec3 direction = normalize(v_Direction);
    highp vec3 helper = abs(direction.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 across = normalize(cross(helper, direction));
    highp vec3 up = cross(direction, across);
    highp float step = 2.0 * _Texel * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float weight = 0.0;
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
        {
            highp float fx = float(x) / 3.0 * _Radius;
            highp float fy = float(y) / 3.0 * _Radius;
            highp float w = exp(-(fx * fx + fy * fy) / (_Radius * _Radius));
            highp vec3 sampleDirection = direction + (across * fx + up * fy) * step;
            sum += textureLod(_MainTex, sampleDirection, _Level) * w;
            weight += w;
        }
    fragColor = sum / weight;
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

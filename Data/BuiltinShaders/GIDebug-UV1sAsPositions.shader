// A renderer's lightmap UVs drawn as positions in one colour: the static
// lightmap UVs (second set) with _StaticUV1 at 1, the real-time ones (third
// set) otherwise, each placed by orvex_LightmapST.
Shader "Hidden/GIDebug/UV1sAsPositions" {
Properties {
    _Color ("Color", Color) = (1, 1, 1, 1)
    _StaticUV1 ("Static lightmap UVs", Float) = 0
}
SubShader {
    Cull Off
    ZTest Always
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [orvex_LightmapST]
                Vector 1 [_Color]
                Float 2 [_StaticUV1]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvex_LightmapST;
uniform highp float _StaticUV1;
void main()
{
    highp vec2 uv = _StaticUV1 > 0.5 ? in_TEXCOORD1.xy : in_TEXCOORD2.xy;
    gl_Position = glstate_matrix_mvp * vec4(uv * orvex_LightmapST.xy + orvex_LightmapST.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = _Color;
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

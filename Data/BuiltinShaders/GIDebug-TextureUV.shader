// A GI debug texture on its screen panel. _Decode_HDR.x above 0 is the
// range of RGBM texels (the value is rgb x range x alpha); _ConvertToLinearSpace
// turns the decoded value into linear space.
Shader "Hidden/GIDebug/TextureUV" {
Properties {
    _MainTex ("Texture", 2D) = "white" { }
    _Decode_HDR ("Decode", Vector) = (-1, 1, 0, 0)
    _ConvertToLinearSpace ("Convert to linear space", Float) = 0
    _StaticUV1 ("Static lightmap UVs", Float) = 0
}
SubShader {
    Cull Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [orvex_LightmapST]
                Vector 1 [_Decode_HDR]
                Float 2 [_ConvertToLinearSpace]
                SetTexture 0 [_MainTex] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 orvex_LightmapST;
out highp vec2 v_TexCoord;
void main()
{
    v_TexCoord = in_TEXCOORD0.xy * orvex_LightmapST.xy + orvex_LightmapST.zw;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 v_TexCoord;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec4 texel = texture(_MainTex, v_TexCoord);
    highp vec3 color = _Decode_HDR.x > 0.0 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;
    if (_ConvertToLinearSpace > 0.5)
        color = pow(color, vec3(2.2));
    fragColor = vec4(color, 1.0);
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

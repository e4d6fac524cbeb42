// The deferred shading path's reflections: pass 0 writes the reflection of
// the default cube (or a probe's) along the mirrored view ray at each
// pixel's normal; pass 1 adds the reflections texture to the lights.
Shader "Hidden/Internal-DeferredReflections" {
Properties {
    _SrcBlend ("", Float) = 1
    _DstBlend ("", Float) = 0
}
SubShader {
    Pass {
        ZWrite Off
        Blend [_SrcBlend] [_DstBlend]
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_ScreenParams]
                SetTexture 0 [_CameraGBufferTexture1] 2D 0
                SetTexture 1 [_CameraGBufferTexture2] 2D 1
                SetTexture 2 [orvex_SpecCube0] Cube 2
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Ray;
void main()
{
    v_Ray = vec3(in_NORMAL0.xy, abs(in_NORMAL0.z));
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _ScreenParams;
uniform highp mat4 _CameraToWorld;
uniform lowp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform lowp samplerCube orvex_SpecCube0;
in highp vec3 v_Ray;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp vec3 normal = texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0;
    highp vec3 view = normalize((_CameraToWorld * vec4(v_Ray, 0.0)).xyz);
    lowp vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;
    fragColor = vec4(texture(orvex_SpecCube0, reflect(view, normal)).rgb * specular, 1.0);
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
        }
    }
    Pass {
        ZTest Always
        ZWrite Off
        Cull Off
        Blend [_SrcBlend] [_DstBlend]
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_ScreenParams]
                SetTexture 0 [_CameraReflectionsTexture] 2D 0
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _ScreenParams;
uniform lowp sampler2D _CameraReflectionsTexture;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    // Multiplied into the encoded light target as exp2(-reflection).
    highp vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
    fragColor = vec4(exp2(-reflection), 1.0);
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

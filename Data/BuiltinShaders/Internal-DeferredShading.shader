// The deferred shading path's light and final passes. The geometry targets
// hold albedo (0), specular colour and power (1), the world normal as
// 0.5 * n + 0.5 (2) and the light gathered so far (3, as exp2(-light) when
// the camera is not HDR). Pass 0 adds one point or spot light (its
// attenuation over _LightPos.w = 1 / range^2) at the pixel's position,
// rebuilt from the depth texture along the ray of the light volume or, for a
// screen quad, of the normal the quad's corners carry. Pass 1 turns the
// encoded light into the colour.
Shader "Hidden/Internal-DeferredShading" {
Properties {
    _LightTexture0 ("", 2D) = "" { }
    _LightTextureB0 ("", 2D) = "" { }
    _SrcBlend ("", Float) = 1
    _DstBlend ("", Float) = 1
}
SubShader {
    Pass {
        ZWrite Off
        Blend [_SrcBlend] [_DstBlend]
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_LightPos]
                Vector 16 [_LightColor]
                Vector 32 [_ScreenParams]
                Vector 48 [_ZBufferParams]
                Float 64 [_LightAsQuad]
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_CameraGBufferTexture0] 2D 1
                SetTexture 2 [_CameraGBufferTexture2] 2D 2
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    highp vec3 viewPosition = (glstate_matrix_modelview0 * in_POSITION0).xyz;
    // Shaders see the camera looking down +z.
    highp vec3 volumeRay = vec3(viewPosition.xy, -viewPosition.z);
    highp vec3 quadRay = vec3(in_NORMAL0.xy, abs(in_NORMAL0.z));
    v_Ray = mix(volumeRay, quadRay, _LightAsQuad);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp sampler2D _CameraDepthTexture;
uniform lowp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture2;
uniform lowp float orvex_ColorSpaceLuminance;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float depth = texture(_CameraDepthTexture, uv).r;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    highp vec3 viewPosition = v_Ray / v_Ray.z * eyeDepth;
    highp vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    highp vec3 normal = texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0;
    highp vec3 toLight = _LightPos.xyz - world;
    highp float x = dot(toLight, toLight) * _LightPos.w;
    highp float attenuation = x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0;
    highp float diffuse = max(dot(normal, normalize(toLight)), 0.0);
    highp vec3 light = texture(_CameraGBufferTexture0, uv).rgb * _LightColor.rgb * diffuse * attenuation;
    fragColor = vec4(exp2(-light), 1.0);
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
        Program "vp" {
            SubProgram "gles3 " {
                SetTexture 0 [_LightBuffer] 2D 0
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
uniform highp sampler2D _LightBuffer;
in highp vec2 v_TexCoord;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = vec4(-log2(texture(_LightBuffer, v_TexCoord).rgb), 1.0);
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

// The light pre-pass path's lights into the light buffer. The base passes
// write the world normal as 0.5 * n + 0.5 and the specular power into the
// normals target. Each light's diffuse term (a point or spot light's
// attenuation over _LightPos.w = 1 / range^2) at the pixel's position,
// rebuilt from the depth texture as in the deferred shading light pass, is
// multiplied in as exp2(-light) (pass 0, LDR) or added (pass 1, HDR).
Shader "Hidden/Internal-PrePassLighting" {
Properties {
    _LightTexture0 ("", 2D) = "" { }
    _LightTextureB0 ("", 2D) = "" { }
}
SubShader {
    Pass {
        ZWrite Off
        Blend DstColor Zero
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_LightPos]
                Vector 16 [_LightColor]
                Vector 32 [_ScreenParams]
                Vector 48 [_ZBufferParams]
                Float 64 [_LightAsQuad]
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_CameraNormalsTexture] 2D 1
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
    v_Ray = mix(vec3(viewPosition.xy, -viewPosition.z), vec3(in_NORMAL0.xy, abs(in_NORMAL0.z)), _LightAsQuad);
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
uniform highp sampler2D _CameraNormalsTexture;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, uv).r + _ZBufferParams.w);
    highp vec3 world = (_CameraToWorld * vec4(v_Ray / v_Ray.z * eyeDepth, 1.0)).xyz;
    highp vec3 normal = texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0;
    highp vec3 toLight = _LightPos.xyz - world;
    highp float x = dot(toLight, toLight) * _LightPos.w;
    highp float attenuation = x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0;
    highp vec3 light = _LightColor.rgb * max(dot(normal, normalize(toLight)), 0.0) * attenuation;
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
        ZWrite Off
        Blend One One
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_LightPos]
                Vector 16 [_LightColor]
                Vector 32 [_ScreenParams]
                Vector 48 [_ZBufferParams]
                Float 64 [_LightAsQuad]
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_CameraNormalsTexture] 2D 1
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
    v_Ray = mix(vec3(viewPosition.xy, -viewPosition.z), vec3(in_NORMAL0.xy, abs(in_NORMAL0.z)), _LightAsQuad);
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
uniform highp sampler2D _CameraNormalsTexture;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    highp float eyeDepth = 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, uv).r + _ZBufferParams.w);
    highp vec3 world = (_CameraToWorld * vec4(v_Ray / v_Ray.z * eyeDepth, 1.0)).xyz;
    highp vec3 normal = texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0;
    highp vec3 toLight = _LightPos.xyz - world;
    highp float x = dot(toLight, toLight) * _LightPos.w;
    highp float attenuation = x < 1.0 ? 1.0 / (1.0 + 25.0 * x) : 0.0;
    highp vec3 light = _LightColor.rgb * max(dot(normal, normalize(toLight)), 0.0) * attenuation;
    fragColor = vec4(light, 1.0);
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

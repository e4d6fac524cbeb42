// Collects a directional light's shadow map into a screen-space mask: each
// pixel's view position is rebuilt from the camera's depth texture along the
// quad's normal (its ray to the far plane in view space), carried to the
// shadow map by "_World2Shadow" and compared there. Shadowed pixels read
// 1 - strength, lit ones 1; receivers past the fade distance read 1.
Shader "Hidden/Internal-PrePassCollectShadows" {
SubShader {
    Cull Off
    Lighting Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles " {
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_ShadowMapTexture] 2D 1
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying highp vec2 v_TexCoord;
varying highp vec3 v_Ray;
void main()
{
    v_TexCoord = _glesMultiTexCoord0.xy;
    v_Ray = _glesNormal;
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _ShadowMapTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
varying highp vec2 v_TexCoord;
varying highp vec3 v_Ray;
void main()
{
    float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    vec3 view = v_Ray * depth;
    vec4 world = _CameraToWorld * vec4(view, 1.0);
    vec4 coord = _World2Shadow * world;
    float lit = texture2D(_ShadowMapTexture, coord.xy).r < coord.z ? _LightShadowData.x : 1.0;
    float fade = clamp(distance(world.xyz, orvex_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +
                       _LightShadowData.w, 0.0, 1.0);
    gl_FragColor = vec4(max(lit, fade));
}
#endif
"
            }
            SubProgram "gles3 " {
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_ShadowMapTexture] 2D 1
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in highp vec4 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_TexCoord;
out highp vec3 v_Ray;
void main()
{
    v_TexCoord = in_TEXCOORD0.xy;
    v_Ray = in_NORMAL0;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
in highp vec2 v_TexCoord;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    highp vec3 view = v_Ray * depth;
    highp vec4 world = _CameraToWorld * vec4(view, 1.0);
    highp vec4 coord = _World2Shadow * world;
    highp float lit = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz));
    highp float fade = clamp(distance(world.xyz, orvex_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +
                             _LightShadowData.w, 0.0, 1.0);
    fragColor = vec4(max(lit, fade));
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

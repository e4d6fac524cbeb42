// Packs the deferred paths' depth texture and world-space G-buffer normals
// into the depth-normals encoding of the camera's depth-normals texture;
// the far plane reads as the cleared value.
Shader "Hidden/Internal-CombineDepthNormals" {
SubShader {
    Cull Off
    Lighting Off
    ZTest Always
    ZWrite Off
    Pass {
        Program "vp" {
            SubProgram "gles " {
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_CameraNormalsTexture] 2D 1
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
precision highp float;
uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
varying highp vec2 v_TexCoord;
void main()
{
    float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    vec3 n = mat3(_WorldToCamera) * (texture2D(_CameraNormalsTexture, v_TexCoord).rgb * 2.0 - 1.0);
    n.z = -n.z;
    vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depthBytes = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 0.999));
    depthBytes.x -= depthBytes.y / 255.0;
    gl_FragColor = depth < 1.0 ? vec4(encoded, depthBytes) : vec4(0.5, 0.5, 1.0, 1.0);
}
#endif
"
            }
            SubProgram "gles3 " {
                SetTexture 0 [_CameraDepthTexture] 2D 0
                SetTexture 1 [_CameraNormalsTexture] 2D 1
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
in highp vec2 v_TexCoord;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    highp vec3 n = mat3(_WorldToCamera) * (texture(_CameraNormalsTexture, v_TexCoord).rgb * 2.0 - 1.0);
    n.z = -n.z;
    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 depthBytes = fract(vec2(1.0, 255.0) * clamp(depth, 0.0, 0.999));
    depthBytes.x -= depthBytes.y / 255.0;
    fragColor = depth < 1.0 ? vec4(encoded, depthBytes) : vec4(0.5, 0.5, 1.0, 1.0);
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

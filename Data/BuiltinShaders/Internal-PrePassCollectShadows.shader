// Collects a directional light's shadow map into a screen-space mask: each
// pixel's view position is rebuilt from the camera's depth texture along the
// quad's normal (its ray to the far plane in view space, looking down +z),
// carried into its cascade of the shadow map and compared there. Shadowed
// pixels read 1 - strength, lit ones 1; receivers past the fade distance and
// outside every cascade read 1.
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
                Vector 0 [_ZBufferParams]
                Vector 16 [_LightShadowData]
                Vector 32 [orvex_ShadowFadeCenterAndType]
                Vector 48 [_LightSplitsNear]
                Vector 64 [_LightSplitsFar]
                Vector 80 [orvex_ShadowSplitSpheres0]
                Vector 96 [orvex_ShadowSplitSpheres1]
                Vector 112 [orvex_ShadowSplitSpheres2]
                Vector 128 [orvex_ShadowSplitSpheres3]
                Vector 144 [orvex_ShadowSplitSqRadii]
                Matrix 160 [_CameraToWorld]
                Matrix 224 [_World2Shadow]
                Matrix 288 [_World2Shadow1]
                Matrix 352 [_World2Shadow2]
                Matrix 416 [_World2Shadow3]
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
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 orvex_ShadowSplitSpheres0;
uniform highp vec4 orvex_ShadowSplitSpheres1;
uniform highp vec4 orvex_ShadowSplitSpheres2;
uniform highp vec4 orvex_ShadowSplitSpheres3;
uniform highp vec4 orvex_ShadowSplitSqRadii;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
varying highp vec2 v_TexCoord;
varying highp vec3 v_Ray;
// The cascade that holds the point: by the stable-fit spheres, else by the
// view distance between the splits.
vec4 CascadeWeights(vec3 world, float viewDistance)
{
    vec4 weights;
    if (orvex_ShadowFadeCenterAndType.w > 0.5)
    {
        vec3 d0 = world - orvex_ShadowSplitSpheres0.xyz;
        vec3 d1 = world - orvex_ShadowSplitSpheres1.xyz;
        vec3 d2 = world - orvex_ShadowSplitSpheres2.xyz;
        vec3 d3 = world - orvex_ShadowSplitSpheres3.xyz;
        vec4 distances = vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3));
        weights = vec4(lessThan(distances, orvex_ShadowSplitSqRadii));
        weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
    }
    else
        weights = vec4(greaterThanEqual(vec4(viewDistance), _LightSplitsNear)) *
                  vec4(lessThan(vec4(viewDistance), _LightSplitsFar));
    return weights;
}
void main()
{
    float depth = 1.0 / (_ZBufferParams.x * texture2D(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    vec3 view = v_Ray * depth;
    vec4 world = _CameraToWorld * vec4(view, 1.0);
    vec4 weights = CascadeWeights(world.xyz, view.z);
    vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                     (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
    float lit = dot(weights, vec4(1.0)) > 0.0 ? (texture2D(_ShadowMapTexture, coord.xy).r < coord.z ? _LightShadowData.x : 1.0) : 1.0;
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
                Vector 0 [_ZBufferParams]
                Vector 16 [_LightShadowData]
                Vector 32 [orvex_ShadowFadeCenterAndType]
                Vector 48 [_LightSplitsNear]
                Vector 64 [_LightSplitsFar]
                Vector 80 [orvex_ShadowSplitSpheres0]
                Vector 96 [orvex_ShadowSplitSpheres1]
                Vector 112 [orvex_ShadowSplitSpheres2]
                Vector 128 [orvex_ShadowSplitSpheres3]
                Vector 144 [orvex_ShadowSplitSqRadii]
                Matrix 160 [_CameraToWorld]
                Matrix 224 [_World2Shadow]
                Matrix 288 [_World2Shadow1]
                Matrix 352 [_World2Shadow2]
                Matrix 416 [_World2Shadow3]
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
uniform highp vec4 _LightShadowData;
uniform highp vec4 orvex_ShadowFadeCenterAndType;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 orvex_ShadowSplitSpheres0;
uniform highp vec4 orvex_ShadowSplitSpheres1;
uniform highp vec4 orvex_ShadowSplitSpheres2;
uniform highp vec4 orvex_ShadowSplitSpheres3;
uniform highp vec4 orvex_ShadowSplitSqRadii;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
in highp vec2 v_TexCoord;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 fragColor;
// The cascade that holds the point: by the stable-fit spheres, else by the
// view distance between the splits.
highp vec4 CascadeWeights(highp vec3 world, highp float viewDistance)
{
    highp vec4 weights;
    if (orvex_ShadowFadeCenterAndType.w > 0.5)
    {
        highp vec3 d0 = world - orvex_ShadowSplitSpheres0.xyz;
        highp vec3 d1 = world - orvex_ShadowSplitSpheres1.xyz;
        highp vec3 d2 = world - orvex_ShadowSplitSpheres2.xyz;
        highp vec3 d3 = world - orvex_ShadowSplitSpheres3.xyz;
        highp vec4 distances = vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3));
        weights = vec4(lessThan(distances, orvex_ShadowSplitSqRadii));
        weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
    }
    else
        weights = vec4(greaterThanEqual(vec4(viewDistance), _LightSplitsNear)) *
                  vec4(lessThan(vec4(viewDistance), _LightSplitsFar));
    return weights;
}
void main()
{
    highp float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, v_TexCoord).r + _ZBufferParams.y);
    highp vec3 view = v_Ray * depth;
    highp vec4 world = _CameraToWorld * vec4(view, 1.0);
    highp vec4 weights = CascadeWeights(world.xyz, view.z);
    highp vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                     (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
    highp float lit = dot(weights, vec4(1.0)) > 0.0 ? mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz)) : 1.0;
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

// The camera's depth-normals texture, drawn as a replacement shader for
// opaque materials (RenderType "Opaque"): view-space normal xy encoded in
// red and green, linear depth over the far plane in blue and alpha.
Shader "Hidden/Camera-DepthNormalTexture" {
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
varying highp vec4 v_NormalDepth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_NormalDepth.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * _glesNormal);
    v_NormalDepth.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
precision highp float;
varying highp vec4 v_NormalDepth;
void main()
{
    vec3 n = normalize(v_NormalDepth.xyz);
    vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(v_NormalDepth.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    gl_FragColor = vec4(encoded, depth);
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 glstate_matrix_invtrans_modelview0;
uniform highp vec4 _ProjectionParams;
out highp vec4 v_NormalDepth;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_NormalDepth.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * in_NORMAL0);
    v_NormalDepth.w = -(glstate_matrix_modelview0 * in_POSITION0).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
in highp vec4 v_NormalDepth;
layout(location = 0) out highp vec4 fragColor;
void main()
{
    highp vec3 n = normalize(v_NormalDepth.xyz);
    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(v_NormalDepth.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    fragColor = vec4(encoded, depth);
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

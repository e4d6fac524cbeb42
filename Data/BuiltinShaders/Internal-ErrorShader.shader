// Drawn in place of any shader that cannot run: solid magenta, so that the
// fault is plain on screen.
Shader "Hidden/Internal-ErrorShader" {
SubShader {
    Pass {
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
void main()
{
    gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
"
            }
            SubProgram "gles3 " {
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
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = vec4(1.0, 0.0, 1.0, 1.0);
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

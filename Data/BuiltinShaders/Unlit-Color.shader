// One colour, unlit: the GI debug view's frame around its texture and its
// wire box around the shown renderer.
Shader "Unlit/Color" {
Properties {
    _Color ("Main Color", Color) = (1, 1, 1, 1)
}
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [_Color]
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

// Clears the parts of the target a device clear cannot reach alone (a
// viewport smaller than the target) by drawing a quad in the clear colour at
// the far plane. Pass n writes colour when bit 0 of n is set, depth when bit
// 1 is set and stencil (to 0) when bit 2 is set, so the clear flags pick the
// pass directly.
Shader "Hidden/Internal-Clear" {
SubShader {
    Cull Off
    Lighting Off
    ZTest Always
    Pass {
        Name "CLEAR0"
        ColorMask 0
        ZWrite Off
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR1"
        ColorMask RGBA
        ZWrite Off
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR2"
        ColorMask 0
        ZWrite On
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR3"
        ColorMask RGBA
        ZWrite On
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR4"
        ColorMask 0
        ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR5"
        ColorMask RGBA
        ZWrite Off
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR6"
        ColorMask 0
        ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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
    Pass {
        Name "CLEAR7"
        ColorMask RGBA
        ZWrite On
        Stencil { Ref 0 Comp Always Pass Replace }
        Program "vp" {
            SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
void main()
{
    v_Color = clamp(_glesColor, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
precision mediump float;
varying lowp vec4 v_Color;
void main()
{
    gl_FragColor = v_Color;
}
#endif
"
            }
            SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
void main()
{
    v_Color = clamp(in_COLOR0, 0.0, 1.0);
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
in lowp vec4 v_Color;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    fragColor = v_Color;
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

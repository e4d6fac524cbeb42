// Clears the parts of the target a device clear cannot reach alone (a
// viewport smaller than the target, or on Metal a target already drawn into)
// by drawing a quad in the clear colour at the far plane. Pass n writes colour when bit 0 of n is set, depth when bit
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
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
            SubProgram "metal " {
                Bind "vertex" ATTR0
                Bind "color" ATTR1
                ConstBuffer "$Globals" 64
                Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  float4 _glesVertex [[attribute(0)]];
  float4 _glesColor [[attribute(1)]];
};
struct xlatMtlShaderOutput {
  float4 gl_Position [[position]];
  half4 v_Color;
};
struct xlatMtlShaderUniform {
  float4x4 glstate_matrix_mvp;
};
vertex xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]], constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o.v_Color = half4(clamp(_mtl_i._glesColor, 0.0, 1.0));
  _mtl_o.gl_Position = _mtl_u.glstate_matrix_mvp * _mtl_i._glesVertex;
  return _mtl_o;
}
"
            }
        }
        Program "fp" {
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct xlatMtlShaderInput {
  half4 v_Color;
};
struct xlatMtlShaderOutput {
  half4 _glesFragData_0 [[color(0)]];
};
fragment xlatMtlShaderOutput xlatMtlMain (xlatMtlShaderInput _mtl_i [[stage_in]])
{
  xlatMtlShaderOutput _mtl_o;
  _mtl_o._glesFragData_0 = _mtl_i.v_Color;
  return _mtl_o;
}
"
            }
        }
    }
}
Fallback Off
}

// The fog test surface: the forward loop's ambient sky colour, blended
// towards the fog colour by the fraction of it that the fog hides. Each fog
// keyword picks its program: linear fog keeps clamp(z * FogParams.z +
// FogParams.w, 0, 1) of the colour at view depth z, exponential fog
// exp2(-z * FogParams.y), exponential squared fog exp2(-(z * FogParams.x)^2).
Shader "Hidden/Internal-FogTest" {
SubShader {
    Tags { "RenderType" = "Opaque" }
    Pass {
        Tags { "LightMode" = "ForwardBase" }
        Cull Off
        Program "vp" {
            SubProgram "gles3 " {
                Vector 0 [orvex_FogParams]
                Vector 16 [orvex_FogColor]
                Vector 32 [orvex_AmbientSky]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
out highp float v_Depth;
void main()
{
    v_Depth = -(glstate_matrix_modelview0 * in_POSITION0).z;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 orvex_FogParams;
uniform lowp vec4 orvex_FogColor;
uniform lowp vec4 orvex_AmbientSky;
in highp float v_Depth;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    highp float z = v_Depth;
    highp float visible = 1.0;
    fragColor = vec4(mix(orvex_FogColor.rgb, orvex_AmbientSky.rgb, visible), 1.0);
}
#endif
"
            }
            SubProgram "gles3 " { Keywords { "FOG_LINEAR" }
                Vector 0 [orvex_FogParams]
                Vector 16 [orvex_FogColor]
                Vector 32 [orvex_AmbientSky]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
out highp float v_Depth;
void main()
{
    v_Depth = -(glstate_matrix_modelview0 * in_POSITION0).z;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 orvex_FogParams;
uniform lowp vec4 orvex_FogColor;
uniform lowp vec4 orvex_AmbientSky;
in highp float v_Depth;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    highp float z = v_Depth;
    highp float visible = clamp(z * orvex_FogParams.z + orvex_FogParams.w, 0.0, 1.0);
    fragColor = vec4(mix(orvex_FogColor.rgb, orvex_AmbientSky.rgb, visible), 1.0);
}
#endif
"
            }
            SubProgram "gles3 " { Keywords { "FOG_EXP" }
                Vector 0 [orvex_FogParams]
                Vector 16 [orvex_FogColor]
                Vector 32 [orvex_AmbientSky]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
out highp float v_Depth;
void main()
{
    v_Depth = -(glstate_matrix_modelview0 * in_POSITION0).z;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 orvex_FogParams;
uniform lowp vec4 orvex_FogColor;
uniform lowp vec4 orvex_AmbientSky;
in highp float v_Depth;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    highp float z = v_Depth;
    highp float visible = clamp(exp2(-z * orvex_FogParams.y), 0.0, 1.0);
    fragColor = vec4(mix(orvex_FogColor.rgb, orvex_AmbientSky.rgb, visible), 1.0);
}
#endif
"
            }
            SubProgram "gles3 " { Keywords { "FOG_EXP2" }
                Vector 0 [orvex_FogParams]
                Vector 16 [orvex_FogColor]
                Vector 32 [orvex_AmbientSky]
"!!GLES3
#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
out highp float v_Depth;
void main()
{
    v_Depth = -(glstate_matrix_modelview0 * in_POSITION0).z;
    gl_Position = glstate_matrix_mvp * in_POSITION0;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 orvex_FogParams;
uniform lowp vec4 orvex_FogColor;
uniform lowp vec4 orvex_AmbientSky;
in highp float v_Depth;
layout(location = 0) out lowp vec4 fragColor;
void main()
{
    highp float z = v_Depth;
    highp float visible = clamp(exp2(-(z * orvex_FogParams.x) * (z * orvex_FogParams.x)), 0.0, 1.0);
    fragColor = vec4(mix(orvex_FogColor.rgb, orvex_AmbientSky.rgb, visible), 1.0);
}
#endif
"
            }
        }
        Program "fp" {
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "gles3 " { Keywords { "FOG_LINEAR" } "!!GLES3" }
            SubProgram "gles3 " { Keywords { "FOG_EXP" } "!!GLES3" }
            SubProgram "gles3 " { Keywords { "FOG_EXP2" } "!!GLES3" }
        }
    }
}
Fallback Off
}

Shader "Corpus/Programs" {
Properties {
  _Color ("Main Color", Color) = (1, 1, 1, 1)
  _MainTex ("Base (RGB)", 2D) = "white" { }
  [HDR] _Cutoff ("Cutoff", Range(0, 1)) = 0.5
}

    SubShader {
        Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
        LOD 200
        // Blending set once for every pass below.
        Blend SrcAlpha OneMinusSrcAlpha
        ZWrite Off
        Pass {
            Name "FORWARD"
            Cull Back ZTest LEqual ColorMask RGB
            Stencil { Ref [_Ref] Comp Always Pass Replace }
            Program "vp" {
                SubProgram "gles " {
                    Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
                    Bind "vertex" Vertex
                    Bind "texcoord" TexCoord0
                    Matrix 0 [glstate_matrix_mvp]
                    Vector 4 [_MainTex_ST]
                    "!!GLES
                    attribute vec4 _glesVertex; /* position */
                    uniform mat4 glstate_matrix_mvp;
                    void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }"
                }
            }
            Program "fp" {
                SubProgram "gles " {
                    Vector 0 [_Color]
                    SetTexture 0 [_MainTex] 2D 0
                    "!!GLES
                    uniform sampler2D _MainTex;
                    void main() { gl_FragColor = texture2D(_MainTex, vec2(0.5, 0.5)); }"
                }
            }
        }
        Pass {
            Lighting On
            Material { Diffuse [_Color] Ambient (0.2, 0.2, 0.2, 1) }
            SetTexture [_MainTex] { Combine texture * primary Double, texture alpha }
        }
    }
Fallback "Diffuse"
}

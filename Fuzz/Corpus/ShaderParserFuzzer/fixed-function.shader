Shader "Corpus/FixedFunction" {
Properties { _MainTex ("Base", 2D) = "white" { TexGen SphereMap } _Dir ("Dir", Vector) = (0, 1, 0) }
Category {
  Tags { "Queue" = "Geometry" }
  ZTest Off ZWrite [_ZWrite] AlphaTest Greater 0.5
  Fog { Mode Linear Color (1, 1, 1, 1) Range 0, 10 Density 0.1 }
  SubShader {
    BindChannels { Bind "Vertex", vertex Bind "texcoord", texcoord0 Bind "Color", color }
    Pass {
      ColorMaterial AmbientAndDiffuse
      Offset -1, -1 ColorMask A Cull Off BlendOp Add, Max
      SetTexture [_MainTex] { ConstantColor (1, 0, 0, 1) Combine previous Lerp(texture) constant, One - texture + previous Quad Matrix [orvex_LightmapMatrix] }
      SetTexture [_MainTex]
    }
    UsePass "Other/BASE"
    GrabPass { "_Grab" Name "grab" }
  }
}
#line 400
#warning fixed function text
Dependency "Base" = "Other/Base"
CustomEditor "Editor"
Fallback Off
}

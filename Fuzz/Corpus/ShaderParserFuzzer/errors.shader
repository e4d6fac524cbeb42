Shader "Corpus/Errors" {
/* nested /* comment */ still */
#error stop here
SubShader { Pass { ColorMask [_M] Offset 0, 0 } }
}

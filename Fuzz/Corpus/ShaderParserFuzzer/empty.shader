Shader "Corpus/Empty" { }

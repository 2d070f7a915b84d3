#!/usr/bin/env python3
# Writes data/stdshader.cfg: the standard shaders in a GLSL form (defined on the GLSL render path)
# and an assembly form (defined on the others). Run from the source root; the output is committed.
# The shader sources are our own; the blur family is generated from one template per axis and radius.
# Every value the engine sends, by the "local" operations too, reaches an assembly form as a program
# environment parameter of its slot's number (program.env[N]); the programs' own local parameters
# are never set.
import os

out = []

def emit(line=""):
    out.append(line)

def block(text):
    return "[\n" + text.strip("\n") + "\n]"

def pair(name, glsl, arb, glslparams="", arbparams="", glsltype=4, arbtype=0):
    """one shader in both forms: glsl and arb are (vertex, fragment) texts"""
    emit("if (= $renderpath 2) [")
    for p in glslparams.strip().splitlines():
        emit("  " + p.strip())
    emit("  shader %d %s %s %s" % (glsltype, name, block(glsl[0]), block(glsl[1])))
    emit("] [")
    for p in arbparams.strip().splitlines():
        emit("  " + p.strip())
    emit("  shader %d %s %s %s" % (arbtype, name, block(arb[0]), block(arb[1])))
    emit("]")
    emit()

FOGVS = "    gl_FogFragCoord = -(gl_ModelViewMatrix * gl_Vertex).z;\n"
FOGPS = "float fogfactor() { return clamp((gl_Fog.end - gl_FogFragCoord) * gl_Fog.scale, 0.0, 1.0); }\n"
ARBFOGVP = "TEMP eye;\nDP4 eye.z, state.matrix.modelview.row[2], vertex.position;\nABS result.fogcoord.x, eye.z;\n"

def glslflat(textured, coloured, fog, rect=False):
    head = "#extension GL_ARB_texture_rectangle : enable\n" if rect else ""
    vs = head + "void main(void)\n{\n    gl_Position = ftransform();\n"
    if textured:
        vs += "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    vs += "    gl_FrontColor = gl_Color;\n"
    if fog:
        vs += FOGVS
    vs += "}\n"
    ps = head
    sampler, lookup = ("sampler2DRect", "texture2DRect") if rect else ("sampler2D", "texture2D")
    if textured:
        ps += "uniform %s tex0;\n" % sampler
    if fog:
        ps += FOGPS
    ps += "void main(void)\n{\n"
    colour = []
    if textured:
        colour.append("%s(tex0, gl_TexCoord[0].xy)" % lookup)
    if coloured:
        colour.append("gl_Color")
    ps += "    vec4 c = %s;\n" % (" * ".join(colour) if colour else "vec4(1.0)")
    if fog:
        ps += "    c.rgb = mix(gl_Fog.color.rgb, c.rgb, fogfactor());\n"
    ps += "    gl_FragColor = c;\n}\n"
    return vs, ps

def arbflat(textured, coloured, fog, rect=False):
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
    if textured:
        vp += "MOV result.texcoord[0], vertex.texcoord[0];\n"
    vp += "MOV result.color, vertex.color;\n"
    if fog:
        vp += ARBFOGVP
    vp += "END\n"
    fp = "!!ARBfp1.0\n"
    if fog:
        fp += "OPTION ARB_fog_linear;\n"
    if textured:
        fp += "TEMP t;\nTEX t, fragment.texcoord[0], texture[0], %s;\n" % ("RECT" if rect else "2D")
        fp += "MUL result.color, t, fragment.color;\n" if coloured else "MOV result.color, t;\n"
    else:
        fp += "MOV result.color, fragment.color;\n" if coloured else "MOV result.color, {1, 1, 1, 1};\n"
    fp += "END\n"
    return vp, fp

emit("// The standard shaders, written by tools/genstdshader.py: each in a GLSL form (render path 2)")
emit("// and an assembly form (the other paths; without shaders the records exist but are not compiled).")
emit()

pair("default", glslflat(True, True, False), arbflat(True, True, False))
# texture thumbnails in the GUI: the texture's colour only, its alpha (often a specular or height layer)
# left out
pair("rgbonly", (glslflat(True, True, False)[0],
                 "uniform sampler2D tex0;\nvoid main(void)\n{\n"
                 "    gl_FragColor = vec4(texture2D(tex0, gl_TexCoord[0].xy).rgb * gl_Color.rgb, gl_Color.a);\n}\n"),
     (arbflat(True, True, False)[0],
      "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\n"
      "MUL result.color.xyz, t, fragment.color;\nMOV result.color.w, fragment.color.w;\nEND\n"))
# overbright decals are blended as destination x source x 2: the texture faded towards grey 0.5 (no
# change) by the vertex alpha, fog pulling towards grey too
pair("overbrightdecal", (glslflat(True, True, True)[0],
                         "uniform sampler2D tex0;\n" + FOGPS + "void main(void)\n{\n"
                         "    vec3 c = mix(gl_Color.rgb, texture2D(tex0, gl_TexCoord[0].xy).rgb, gl_Color.a);\n"
                         "    gl_FragColor = vec4(mix(gl_Fog.color.rgb, c, fogfactor()), 1.0);\n}\n"),
     (arbflat(True, True, True)[0],
      "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\n"
      "LRP result.color.xyz, fragment.color.w, t, fragment.color;\nMOV result.color.w, 1;\nEND\n"))
pair("rect", glslflat(True, True, False, rect=True), arbflat(True, True, False, rect=True))
pair("notexture", glslflat(False, True, False), arbflat(False, True, False))
pair("nocolor", glslflat(False, False, False), arbflat(False, False, False))
pair("nocolorglsl", glslflat(False, False, False), arbflat(False, False, False))
pair("fogged", glslflat(True, True, True), arbflat(True, True, True))
pair("foggednotexture", glslflat(False, True, True), arbflat(False, True, True))
pair("fogworld", glslflat(False, True, True), arbflat(False, True, True))

# ---- world shaders: texgen planes in vertex slots 0 and 1, the lightmap on unit 1 ----
# GLSL samplers go by name (bound from the slot's layers); the assembly forms read the units a slot
# of the usual layers gets: glow ("g" right after the primary) on unit 2; for bumpworld the light
# direction on 2 and the normal map ("n" right after the primary) on 3

def worldvs(extra_decl="", extra_code=""):
    return ("uniform vec4 texgenS, texgenT, fogselect;\n" + extra_decl +
            "void main(void)\n{\n    gl_Position = ftransform();\n"
            "    gl_TexCoord[0] = vec4(dot(texgenS, gl_Vertex), dot(texgenT, gl_Vertex), 0.0, 1.0);\n"
            "    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;\n" + FOGVS + extra_code +
            "    #pragma TESK2_water\n    #pragma TESK2_shadowmap\n    #pragma TESK2_dynlight\n}\n")

def worldps(decl, lightcode, colourcode):
    return ("uniform sampler2D diffusemap;\n" + decl + FOGPS +
            "void main(void)\n{\n    vec4 diffuse = texture2D(diffusemap, gl_TexCoord[0].xy);\n" + lightcode +
            "    #pragma TESK2_shadowmap light\n    #pragma TESK2_dynlight light\n" + colourcode +
            "    gl_FragColor = vec4(mix(gl_Fog.color.rgb, lit, fogfactor()), diffuse.a);\n    #pragma TESK2_water\n}\n")

PLAINLIGHT = "    vec4 light = texture2D(lightmap, gl_TexCoord[1].xy) * 2.0;\n"

def arbworldvp(extra=""):
    return ("!!ARBvp1.0\nOPTION ARB_position_invariant;\n" + ARBFOGVP +
            "DP4 result.texcoord[0].x, program.env[0], vertex.position;\n"
            "DP4 result.texcoord[0].y, program.env[1], vertex.position;\n"
            "DP4 result.texcoord[1].x, state.matrix.texture[1].row[0], vertex.texcoord[1];\n"
            "DP4 result.texcoord[1].y, state.matrix.texture[1].row[1], vertex.texcoord[1];\n" + extra +
            "#pragma TESK2_water\n#pragma TESK2_shadowmap\n#pragma TESK2_dynlight\nEND\n")

def arbworldfp(temps, lightcode, colourcode):
    return ("!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP diffuse, light" + temps + ";\n"
            "TEX diffuse, fragment.texcoord[0], texture[0], 2D;\n" + lightcode +
            "#pragma TESK2_shadowmap light\n#pragma TESK2_dynlight light\n" + colourcode +
            "MOV result.color.a, diffuse.a;\n#pragma TESK2_water\nEND\n")

ARBPLAINLIGHT = "TEX light, fragment.texcoord[1], texture[1], 2D;\nADD light, light, light;\n"

pair("stdworld",
     (worldvs(), worldps("uniform sampler2D lightmap;\n", PLAINLIGHT, "    vec3 lit = diffuse.rgb * light.rgb;\n")),
     (arbworldvp(), arbworldfp("", ARBPLAINLIGHT, "MUL result.color.rgb, diffuse, light;\n")))

pair("colorworld",
     (worldvs(), worldps("uniform sampler2D lightmap;\nuniform vec4 colorscale;\n", PLAINLIGHT, "    vec3 lit = diffuse.rgb * light.rgb * colorscale.rgb;\n")),
     (arbworldvp(), arbworldfp(", scaled", ARBPLAINLIGHT, "MUL scaled, diffuse, program.env[16];\nMUL result.color.rgb, scaled, light;\n")),
     glslparams="setuniformparam colorscale 1 1 1 1", arbparams="setpixelparam 0 1 1 1 1")

GLOWDECL = "uniform sampler2D lightmap, glowmap;\nuniform vec4 glowscale;\n"
pair("glowworld",
     (worldvs(), worldps(GLOWDECL, PLAINLIGHT,
      "    vec3 lit = diffuse.rgb * light.rgb + texture2D(glowmap, gl_TexCoord[0].xy).rgb * glowscale.rgb;\n")),
     (arbworldvp(), arbworldfp(", glow", ARBPLAINLIGHT,
      "TEX glow, fragment.texcoord[0], texture[2], 2D;\nMUL glow, glow, program.env[16];\n"
      "MAD result.color.rgb, diffuse, light, glow;\n")),
     glslparams="setuniformparam glowscale 1 1 1 0", arbparams="setpixelparam 0 1 1 1 0")

# the glow colour swings between glowscale and pulseglowscale at pulseglowspeed (per second)
pair("pulseglowworld",
     (worldvs("uniform vec4 millis, pulseglowspeed;\nvarying float pulse;\n",
              "    pulse = sin(millis.x * pulseglowspeed.x) * 0.5 + 0.5;\n"),
      worldps(GLOWDECL + "uniform vec4 pulseglowscale;\nvarying float pulse;\n", PLAINLIGHT,
              "    vec3 glowcolour = mix(glowscale.rgb, pulseglowscale.rgb, pulse);\n"
              "    vec3 lit = diffuse.rgb * light.rgb + texture2D(glowmap, gl_TexCoord[0].xy).rgb * glowcolour;\n")),
     (arbworldvp("MUL result.texcoord[2].x, program.env[1].x, program.env[17].x;\nMOV result.texcoord[3], program.env[18];\n"),
      arbworldfp(", glow, pulse", ARBPLAINLIGHT,
                 "SIN pulse.x, fragment.texcoord[2].x;\nMAD pulse.x, pulse.x, 0.5, 0.5;\n"
                 "LRP pulse, pulse.x, fragment.texcoord[3], program.env[16];\n"
                 "TEX glow, fragment.texcoord[0], texture[2], 2D;\nMUL glow, glow, pulse;\n"
                 "MAD result.color.rgb, diffuse, light, glow;\n")),
     glslparams="setuniformparam glowscale 1 1 1 0\nsetuniformparam pulseglowscale 0 0 0 0\nsetuniformparam pulseglowspeed 1 0 0 0",
     arbparams="setpixelparam 0 1 1 1 0\nsetvertexparam 2 0 0 0 0\nsetvertexparam 1 1 0 0 0")

# normal-mapped lightmaps: the light colour on unit 1, its direction on unit 2, the normal map on unit 3;
# the face's tangent frame arrives in vertex slots 2 and 3
pair("bumpworld",
     (worldvs("uniform vec4 orienttangent, orientbinormal;\nvarying vec3 tangent, binormal;\n",
              "    tangent = orienttangent.xyz;\n    binormal = orientbinormal.xyz;\n"),
      worldps("uniform sampler2D lmcolor, lmdir, normalmap;\nvarying vec3 tangent, binormal;\n",
              "    vec3 n = texture2D(normalmap, gl_TexCoord[0].xy).rgb * 2.0 - 1.0;\n"
              "    vec3 normal = normalize(tangent * n.x + binormal * n.y + cross(tangent, binormal) * n.z);\n"
              "    vec3 lightdir = texture2D(lmdir, gl_TexCoord[1].xy).rgb * 2.0 - 1.0;\n"
              "    vec4 light = texture2D(lmcolor, gl_TexCoord[1].xy) * 2.0 * clamp(dot(normal, lightdir) * 0.5 + 0.5, 0.0, 1.0);\n",
              "    vec3 lit = diffuse.rgb * light.rgb;\n")),
     (arbworldvp("MOV result.texcoord[2], program.env[2];\nMOV result.texcoord[3], program.env[3];\n"),
      arbworldfp(", n, dir, normal, third", 
                 "TEX n, fragment.texcoord[0], texture[3], 2D;\nMAD n, n, 2, -1;\n"
                 "XPD third, fragment.texcoord[2], fragment.texcoord[3];\n"
                 "MUL normal, fragment.texcoord[2], n.x;\nMAD normal, fragment.texcoord[3], n.y, normal;\nMAD normal, third, n.z, normal;\n"
                 "TEX dir, fragment.texcoord[1], texture[2], 2D;\nMAD dir, dir, 2, -1;\n"
                 "DP3 dir.x, normal, dir;\nMAD_SAT dir.x, dir.x, 0.5, 0.5;\n"
                 "TEX light, fragment.texcoord[1], texture[1], 2D;\nADD light, light, light;\nMUL light, light, dir.x;\n",
                 "MUL result.color.rgb, diffuse, light;\n")),
     glsltype=4 | 1, arbtype=1)

# the glare pass draws what does not glow black
pair("noglareworld",
     ("void main(void)\n{\n    gl_Position = ftransform();\n}\n", "void main(void)\n{\n    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n", "!!ARBfp1.0\nMOV result.color, {0, 0, 0, 1};\nEND\n"))

# two caustics frames on units 0 and 1 mixed by frameoffset (pixel slot 0)
pair("caustic",
     ("uniform vec4 texgenS, texgenT;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
      "    gl_TexCoord[0] = vec4(dot(texgenS, gl_Vertex), dot(texgenT, gl_Vertex), 0.0, 1.0);\n}\n",
      "uniform sampler2D tex0, tex1;\nuniform vec4 frameoffset;\nvoid main(void)\n{\n"
      "    gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy) * frameoffset.x + texture2D(tex1, gl_TexCoord[0].xy) * frameoffset.y;\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nDP4 result.texcoord[0].x, program.env[0], vertex.position;\n"
      "DP4 result.texcoord[0].y, program.env[1], vertex.position;\nEND\n",
      "!!ARBfp1.0\nTEMP a, b;\nTEX a, fragment.texcoord[0], texture[0], 2D;\nTEX b, fragment.texcoord[0], texture[1], 2D;\n"
      "MUL a, a, program.env[0].x;\nMAD result.color, b, program.env[0].y, a;\nEND\n"))

# the light-space depth of receivers goes to the blue channel (blended with MAX)
# drawn into the shadow map behind the casters: the receiver's depth in the same terms as the casters'
# (shadowmapbias.y less the projected depth), kept in blue by the maximum blend
pair("shadowmapreceiver",
     ("uniform vec4 shadowmapbias;\nvarying float depth;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
      "    depth = shadowmapbias.y - gl_Position.z / gl_Position.w;\n}\n",
      "varying float depth;\nvoid main(void)\n{\n    gl_FragColor = vec4(0.0, 0.0, depth, 0.0);\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP p, w;\n"
      "DP4 p.z, state.matrix.mvp.row[2], vertex.position;\nDP4 p.w, state.matrix.mvp.row[3], vertex.position;\n"
      "RCP w.x, p.w;\nMUL p.z, p.z, w.x;\nSUB result.texcoord[0].z, program.env[0].y, p.z;\nEND\n",
      "!!ARBfp1.0\nMOV result.color, {0, 0, 0, 0};\nMOV result.color.z, fragment.texcoord[0].z;\nEND\n"))

# eye depth scaled and offset per channel (vertex slots 0 "depthscale" and 1 "depthoffsets"); the split
# form keeps the fractions so that each channel holds the next 8 bits
for name, frac in (("depthfxworld", False), ("depthfxsplitworld", True)):
    pair(name,
         ("uniform vec4 depthscale, depthoffsets;\nvarying vec4 depthvals;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
          "    depthvals = -(gl_ModelViewMatrix * gl_Vertex).z * depthscale + depthoffsets;\n}\n",
          "varying vec4 depthvals;\nvoid main(void)\n{\n    gl_FragColor = %s;\n}\n" % ("fract(depthvals)" if frac else "depthvals")),
         ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP eye;\nDP4 eye.z, state.matrix.modelview.row[2], vertex.position;\n"
          "MAD result.texcoord[0], -eye.z, program.env[0], program.env[1];\nEND\n",
          "!!ARBfp1.0\n%s result.color, fragment.texcoord[0];\nEND\n" % ("FRC" if frac else "MOV")))

# the overlay quad's vertices are already clip coordinates
pair("glare",
     ("void main(void)\n{\n    gl_Position = gl_Vertex;\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n}\n",
      "uniform sampler2D tex0;\nuniform vec4 glarescale;\nvoid main(void)\n{\n    gl_FragColor = texture2D(tex0, gl_TexCoord[0].xy) * glarescale;\n}\n"),
     ("!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n",
      "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMUL result.color, t, program.env[0];\nEND\n"))

# the sky box in the glare pass: it glows as brightly as it is drawn
pair("skyboxglare", glslflat(True, True, False), arbflat(True, True, False))

# ---- material surfaces: lava and grass are the texture times twice the vertex colour (as the
# fixed-function combine "C * T x 2"); glass reflects its environment map (unit 0) along the texture
# coordinate the pass gives, the view ray mirrored at the face; waterfalls scroll their texture (unit 0),
# bend what they show by the dudv map (unit 2) moved by "dudvoffset" (pixel slot 1), reflect the slot's
# environment map (unit 3) and refract the scene behind them (unit 4, projected by texture matrix 0) ----
def doubled(fog, alphatest=False):
    vs = "void main(void)\n{\n    gl_Position = ftransform();\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n    gl_FrontColor = gl_Color;\n"
    vs += (FOGVS if fog else "") + "}\n"
    ps = "uniform sampler2D tex0;\n" + (FOGPS if fog else "")
    ps += "void main(void)\n{\n    vec4 c = texture2D(tex0, gl_TexCoord[0].xy) * gl_Color;\n    c.rgb *= 2.0;\n"
    if fog:
        ps += "    c.rgb = mix(gl_Fog.color.rgb, c.rgb, fogfactor());\n"
    ps += "    gl_FragColor = c;\n}\n"
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\nMOV result.color, vertex.color;\n"
    vp += (ARBFOGVP if fog else "") + "END\n"
    fp = "!!ARBfp1.0\n" + ("OPTION ARB_fog_linear;\n" if fog else "")
    fp += "TEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMUL t, t, fragment.color;\nADD result.color.rgb, t, t;\nMOV result.color.a, t.a;\nEND\n"
    return (vs, ps), (vp, fp)

pair("lava", *doubled(True))
pair("lavaglare", *doubled(False))
pair("grass", *doubled(True))

pair("glass",
     ("void main(void)\n{\n    gl_Position = ftransform();\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n    gl_FrontColor = gl_Color;\n" + FOGVS + "}\n",
      "uniform samplerCube tex0;\n" + FOGPS +
      "void main(void)\n{\n    vec3 r = textureCube(tex0, gl_TexCoord[0].xyz).rgb;\n"
      "    gl_FragColor = vec4(mix(vec3(0.0), r * 0.35 + gl_Color.rgb * 0.05, fogfactor()), 0.6 + 0.1 * gl_Color.y);\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\nMOV result.color, vertex.color;\n" + ARBFOGVP + "END\n",
      "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP r;\nTEX r, fragment.texcoord[0], texture[0], CUBE;\n"
      "MUL r.rgb, r, 0.35;\nMAD result.color.rgb, fragment.color, 0.05, r;\nMAD result.color.a, fragment.color.y, 0.1, 0.6;\nEND\n")
)

def waterfall(env, refract):
    vs = "uniform vec4 camera;\nvarying vec3 view, normal;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
    vs += "    gl_TexCoord[0] = gl_MultiTexCoord0;\n    gl_FrontColor = gl_Color;\n"
    vs += "    view = gl_Vertex.xyz - camera.xyz;\n    normal = gl_Normal;\n"
    if refract:
        vs += "    gl_TexCoord[1] = gl_TextureMatrix[0] * gl_Vertex;\n"
    vs += FOGVS + "}\n"
    ps = "uniform sampler2D tex0, tex2%s;\n" % (", tex4" if refract else "")
    if env:
        ps += "uniform samplerCube tex3;\n"
    ps += "uniform vec4 dudvoffset;\nvarying vec3 view, normal;\n" + FOGPS
    ps += "void main(void)\n{\n    vec2 dudv = texture2D(tex2, gl_TexCoord[0].xy + dudvoffset.xy).xy * 2.0 - 1.0;\n"
    ps += "    vec4 fall = texture2D(tex0, gl_TexCoord[0].xy + dudv * 0.02);\n"
    ps += "    vec3 c = fall.rgb * gl_Color.rgb * 2.0;\n"
    if env:
        ps += "    vec3 r = textureCube(tex3, reflect(normalize(view), normalize(normal)) + vec3(dudv * 0.1, 0.0)).rgb;\n"
        ps += "    c = mix(c, r, 0.3);\n"
    if refract:
        ps += "    vec3 behind = texture2DProj(tex4, gl_TexCoord[1] + vec4(dudv * 0.03 * gl_TexCoord[1].w, 0.0, 0.0)).rgb;\n"
        ps += "    c = mix(behind, c, 0.5);\n    float a = 1.0;\n"
    else:
        ps += "    float a = gl_Color.a;\n"
    ps += "    gl_FragColor = vec4(mix(gl_Fog.color.rgb, c, fogfactor()), a);\n}\n"
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\nMOV result.color, vertex.color;\n"
    vp += "SUB result.texcoord[2].xyz, vertex.position, program.env[0];\nMOV result.texcoord[3].xyz, vertex.normal;\n"
    if refract:
        for i in range(4):
            vp += "DP4 result.texcoord[1].%s, state.matrix.texture[0].row[%d], vertex.position;\n" % ("xyzw"[i], i)
    vp += ARBFOGVP + "END\n"
    fp = "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP dudv, tc, fall, c, v, n, r, d;\n"
    fp += "ADD tc, fragment.texcoord[0], program.env[1];\nTEX dudv, tc, texture[2], 2D;\nMAD dudv, dudv, 2, -1;\n"
    fp += "MAD tc, dudv, 0.02, fragment.texcoord[0];\nTEX fall, tc, texture[0], 2D;\nMUL c, fall, fragment.color;\nADD c.rgb, c, c;\n"
    if env:
        fp += ("DP3 d.x, fragment.texcoord[2], fragment.texcoord[2];\nRSQ d.x, d.x;\nMUL v.xyz, fragment.texcoord[2], d.x;\n"
               "MOV n, fragment.texcoord[3];\nDP3 d.y, v, n;\nMUL d.y, d.y, 2;\nMAD r.xyz, n, -d.y, v;\nMAD r.xy, dudv, 0.1, r;\n"
               "TEX r, r, texture[3], CUBE;\nLRP c.rgb, 0.3, r, c;\n")
    if refract:
        fp += ("MUL d, dudv, 0.03;\nMUL d, d, fragment.texcoord[1].w;\nMOV d.zw, 0;\nADD tc, fragment.texcoord[1], d;\n"
               "TXP r, tc, texture[4], 2D;\nLRP c.rgb, 0.5, c, r;\nMOV c.a, 1;\n")
    else:
        fp += "MOV c.a, fragment.color.a;\n"
    fp += "MOV result.color, c;\nEND\n"
    return (vs, ps), (vp, fp)

pair("waterfallenv", *waterfall(True, False))
pair("waterfallrefract", *waterfall(False, True))
pair("waterfallenvrefract", *waterfall(True, True))

# ---- water surfaces: the reflection (unit 0, projected by texture matrix 0; a zede map in the
# environment forms), the water's normal map (unit 1) and distortion map (unit 2) scrolled by "millis"
# (vertex slot 1), the refraction (unit 3); "camera" (vertex slot 0); the light as locals "lightpos"
# (vertex 2), "lightcolor" (pixel 3), "lightradius" (pixel 4); the depth tint "depth" (pixel 5: D, 1 - D)
# where nothing refracts: the surface blends (one, source alpha) with alpha 1 - D; the fade forms take
# their alpha from the refraction's, which the refraction pass makes the depth below the surface, so
# the water thins out towards the shore ----
def water(reflect, refract, env, under=False, glare=False, fade=False):
    vs = "uniform vec4 camera, millis, lightpos;\nvarying vec3 view, lightdir;\nvarying vec4 proj;\n"
    vs += "void main(void)\n{\n    gl_Position = ftransform();\n    gl_FrontColor = gl_Color;\n"
    vs += "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    vs += "    gl_TexCoord[1].xy = gl_MultiTexCoord0.xy * 0.25 + millis.xy * vec2(0.031, 0.023);\n"
    vs += "    gl_TexCoord[2].xy = gl_MultiTexCoord0.xy * 0.17 - millis.xy * vec2(0.019, 0.027);\n"
    vs += "    proj = gl_TextureMatrix[0] * gl_Vertex;\n"
    vs += "    view = camera.xyz - gl_Vertex.xyz;\n    lightdir = lightpos.xyz - gl_Vertex.xyz;\n" + FOGVS + "}\n"
    ps = "uniform sampler2D tex1, tex2%s;\n" % (", tex3" if refract else "")
    if reflect and not env:
        ps += "uniform sampler2D tex0;\n"
    if env:
        ps += "uniform samplerCube tex0;\n"
    ps += "uniform vec4 lightcolor, lightradius, depth;\nvarying vec3 view, lightdir;\nvarying vec4 proj;\n" + FOGPS
    ps += "void main(void)\n{\n"
    ps += "    vec2 dudv = texture2D(tex2, gl_TexCoord[2].xy).xy * 2.0 - 1.0;\n"
    ps += "    vec3 n = normalize(texture2D(tex1, gl_TexCoord[1].xy + dudv * 0.02).xyz * 2.0 - 1.0);\n"
    ps += "    vec3 v = normalize(view);\n"
    ps += "    float facing = clamp(abs(dot(v, n)), 0.0, 1.0);\n"
    ps += "    vec4 p = proj + vec4(dudv * 0.02 * proj.w, 0.0, 0.0);\n"
    ps += "    vec3 c = gl_Color.rgb;\n"
    if glare:
        ps += "    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n"
    else:
        if env:
            ps += "    vec3 mirrored = textureCube(tex0, reflect(-v, n)).rgb;\n"
        elif reflect:
            ps += "    vec3 mirrored = texture2DProj(tex0, p).rgb;\n"
        if refract:
            ps += "    vec4 refracted = texture2DProj(tex3, p);\n    vec3 behind = mix(refracted.rgb, c, 0.25);\n"
            if reflect or env:
                ps += "    c = mix(mirrored, behind, %s);\n" % ("facing" if not under else "0.8")
            else:
                ps += "    c = behind;\n"
        elif reflect or env:
            ps += "    c = mix(c, mirrored, 0.6) * depth.x;\n"
        else:
            ps += "    c *= depth.x;\n"
        ps += ("    vec3 l = normalize(lightdir);\n    float atten = clamp(1.0 - length(lightdir) / lightradius.x, 0.0, 1.0);\n"
               "    c += lightcolor.rgb * pow(max(dot(reflect(-l, n), v), 0.0), 48.0) * atten;\n")
        alpha = ("refracted.a" if fade else "1.0") if refract else "depth.y"
        ps += "    gl_FragColor = vec4(mix(gl_Fog.color.rgb, c, fogfactor()), %s);\n}\n" % alpha
    # the assembly forms: the same textures without the light term
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM millis = program.env[1];\n"
    vp += "MOV result.color, vertex.color;\nMOV result.texcoord[0], vertex.texcoord[0];\n"
    vp += "MAD result.texcoord[1].xy, vertex.texcoord[0], 0.25, millis;\nMAD result.texcoord[2].xy, vertex.texcoord[0], 0.17, -millis;\n"
    for i in range(4):
        vp += "DP4 result.texcoord[3].%s, state.matrix.texture[0].row[%d], vertex.position;\n" % ("xyzw"[i], i)
    vp += "SUB result.texcoord[4].xyz, program.env[0], vertex.position;\n" + ARBFOGVP + "END\n"
    fp = "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP dudv, p, c, m, b, v, n, d%s;\n" % (", f" if fade else "")
    if glare:
        fp += "MOV result.color, {0, 0, 0, 1};\nEND\n"
        return (vs, ps), (vp, fp)
    fp += "TEX dudv, fragment.texcoord[2], texture[2], 2D;\nMAD dudv, dudv, 2, -1;\n"
    fp += "MUL d, dudv, 0.02;\nMUL d, d, fragment.texcoord[3].w;\nMOV d.zw, 0;\nADD p, fragment.texcoord[3], d;\n"
    fp += "MOV c, fragment.color;\n"
    if env:
        fp += ("TEX n, fragment.texcoord[1], texture[1], 2D;\nMAD n, n, 2, -1;\n"
               "DP3 d.x, fragment.texcoord[4], fragment.texcoord[4];\nRSQ d.x, d.x;\nMUL v.xyz, fragment.texcoord[4], -d.x;\n"
               "DP3 d.y, v, n;\nMUL d.y, d.y, 2;\nMAD m.xyz, n, -d.y, v;\nTEX m, m, texture[0], CUBE;\n")
    elif reflect:
        fp += "TXP m, p, texture[0], 2D;\n"
    if refract:
        fp += "TXP b, p, texture[3], 2D;\n" + ("MOV f, b;\n" if fade else "") + "LRP b, 0.25, c, b;\n"
        fp += ("LRP c.rgb, %s, b, m;\n" % ("0.8" if under else "0.6")) if (reflect or env) else "MOV c, b;\n"
        fp += "MOV c.a, f.a;\n" if fade else "MOV c.a, 1;\n"
    elif reflect or env:
        fp += "LRP c.rgb, 0.6, m, c;\nMUL c.rgb, c, program.env[5].x;\nMOV c.a, program.env[5].y;\n"
    else:
        fp += "MUL c.rgb, c, program.env[5].x;\nMOV c.a, program.env[5].y;\n"
    fp += "MOV result.color, c;\nEND\n"
    return (vs, ps), (vp, fp)

pair("water", *water(False, False, False))
pair("waterreflect", *water(True, False, False))
pair("waterrefract", *water(True, True, False))
pair("waterfade", *water(True, True, False, fade=True))
pair("waterenv", *water(False, False, True))
pair("waterenvrefract", *water(False, True, True))
pair("waterenvfade", *water(False, True, True, fade=True))
pair("waterglare", *water(False, False, False, glare=True))
pair("underwater", *water(False, False, False, under=True))
pair("underwaterrefract", *water(False, True, False, under=True))
pair("underwaterfade", *water(False, True, False, under=True))

# ---- separable blur: weights in pixel slots 0 and 2, tap distances in 1 and 3 ----

WEIGHT = ["weights.y", "weights.z", "weights.w", "weights2.x", "weights2.y", "weights2.z", "weights2.w"]
ARBWEIGHT = ["program.env[0].y", "program.env[0].z", "program.env[0].w", "program.env[2].x", "program.env[2].y", "program.env[2].z", "program.env[2].w"]
ARBOFFSET = ["program.env[1].z", "program.env[1].w", "program.env[3].x", "program.env[3].y", "program.env[3].z", "program.env[3].w"]

def blur(axis, radius, rect):
    head = "#extension GL_ARB_texture_rectangle : enable\n" if rect else ""
    sampler, lookup = ("sampler2DRect", "texture2DRect") if rect else ("sampler2D", "texture2D")
    first = "offsets.x" if axis == "x" else "offsets.y"
    step = ["offsets.z", "offsets.w", "offsets2.x", "offsets2.y", "offsets2.z", "offsets2.w"]
    dirv = "vec2(p, 0.0)" if axis == "x" else "vec2(0.0, p)"
    vs = "void main(void)\n{\n    gl_Position = ftransform();\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n}\n"
    ps = head + "uniform %s tex0;\nuniform vec4 weights, weights2, offsets, offsets2;\nvoid main(void)\n{\n" % sampler
    ps += "    vec2 tc = gl_TexCoord[0].xy;\n    vec4 c = %s(tex0, tc) * weights.x;\n    float p = %s;\n" % (lookup, first)
    for i in range(radius):
        if i:
            ps += "    p += %s;\n" % step[i - 1]
        ps += "    c += (%s(tex0, tc + %s) + %s(tex0, tc - %s)) * %s;\n" % (lookup, dirv, lookup, dirv, WEIGHT[i])
    ps += "    gl_FragColor = c;\n}\n"
    target = "RECT" if rect else "2D"
    comp = "x" if axis == "x" else "y"
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n"
    fp = "!!ARBfp1.0\nTEMP c, a, b, off, tc;\n"
    fp += "TEX c, fragment.texcoord[0], texture[0], %s;\nMUL c, c, program.env[0].x;\n" % target
    fp += "MOV off, {0, 0, 0, 0};\nMOV off.%s, program.env[1].%s;\n" % (comp, "x" if axis == "x" else "y")
    for i in range(radius):
        if i:
            fp += "ADD off.%s, off.%s, %s;\n" % (comp, comp, ARBOFFSET[i - 1])
        fp += ("ADD tc, fragment.texcoord[0], off;\nTEX a, tc, texture[0], %s;\n"
               "SUB tc, fragment.texcoord[0], off;\nTEX b, tc, texture[0], %s;\n"
               "ADD a, a, b;\nMAD c, a, %s, c;\n") % (target, target, ARBWEIGHT[i])
    fp += "MOV result.color, c;\nEND\n"
    return (vs, ps), (vp, fp)

# ---- particles: the vertex colour scaled by "colorscale" (vertex slot 4; the glare pass brightens),
# fogged; explosions: the explosion texture on the sphere meshes, the glare forms scaled the same way ----
def particleshaders(textured):
    vs = "uniform vec4 colorscale;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
    if textured:
        vs += "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    vs += "    gl_FrontColor = gl_Color * colorscale;\n" + FOGVS + "}\n"
    ps = ("uniform sampler2D tex0;\n" if textured else "") + FOGPS
    ps += "void main(void)\n{\n    vec4 c = %s;\n" % ("texture2D(tex0, gl_TexCoord[0].xy) * gl_Color" if textured else "gl_Color")
    ps += "    c.rgb = mix(gl_Fog.color.rgb, c.rgb, fogfactor());\n    gl_FragColor = c;\n}\n"
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
    if textured:
        vp += "MOV result.texcoord[0], vertex.texcoord[0];\n"
    vp += "MUL result.color, vertex.color, program.env[4];\n" + ARBFOGVP + "END\n"
    fp = "!!ARBfp1.0\nOPTION ARB_fog_linear;\n"
    if textured:
        fp += "TEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMUL result.color, t, fragment.color;\n"
    else:
        fp += "MOV result.color, fragment.color;\n"
    fp += "END\n"
    return (vs, ps), (vp, fp)

pair("particle", *particleshaders(True))
pair("particlenotexture", *particleshaders(False))

# explosions: the explosion texture (unit 0) times the vertex colour, times four times a round falloff
# (unit 1), as the fixed-function path combines them. The sphere (3d) takes the texture from its own coordinates and the falloff from the planes
# "texgenS"/"texgenT" (vertex locals 2 and 3) that turn it to the camera; the dome (2d) is drawn with
# its pole to the camera and takes both from its position. The soft forms fade where the ball comes
# near what lies behind it: the world's depth from the depth-effect target (unit 2, at the screen
# position scaled by "depthfxview", vertex env 6) against the fragment's eye depth, by "depthfxparams"
# (scale, offset, z scale: local 5) and, for 8-bit targets, the channel weights "depthfxselect"
# (pixel local 6): fade = clamp(stored . select + stored.x * zscale - depth * scale - offset, 0, 1).
def explosionshaders(dims, glare, soft=None):
    sphere = dims == "3d"
    rect = soft is not None and soft.endswith("rect")
    eight = soft is not None and "8" in soft
    vs = "uniform vec4 %s;\n" % ", ".join((["colorscale"] if glare else []) + (["texgenS", "texgenT"] if sphere else []) +
                                             (["depthfxview", "depthfxparams"] if soft is not None else []))
    if soft is not None:
        vs += "varying vec4 softpos;\n"
    vs += "void main(void)\n{\n    gl_Position = ftransform();\n"
    if sphere:
        vs += "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
        vs += "    gl_TexCoord[1] = vec4(dot(texgenS.xyz, gl_Vertex.xyz) + texgenS.w, dot(texgenT.xyz, gl_Vertex.xyz) + texgenT.w, 0.0, 1.0);\n"
    else:
        vs += "    gl_TexCoord[0] = vec4(gl_Vertex.xy * 0.5 + 0.5, 0.0, 1.0);\n    gl_TexCoord[1] = gl_TexCoord[0];\n"
    vs += "    gl_FrontColor = gl_Color%s;\n" % (" * colorscale" if glare else "")
    if soft is not None:
        vs += "    softpos = vec4(gl_Position.xy, gl_Position.w, -(gl_ModelViewMatrix * gl_Vertex).z);\n"
    vs += "}\n"
    ps = "uniform sampler2D tex0, tex1;\n"
    if soft is not None:
        ps += "uniform %s tex2;\nuniform vec4 depthfxview, depthfxparams%s;\nvarying vec4 softpos;\n" % (
            "sampler2DRect" if rect else "sampler2D", ", depthfxselect" if eight else "")
    ps += "void main(void)\n{\n    vec4 c = texture2D(tex0, gl_TexCoord[0].xy) * gl_Color * (4.0 * texture2D(tex1, gl_TexCoord[1].xy).a);\n"
    if soft is not None:
        ps += "    vec2 tc = (softpos.xy / softpos.z + 1.0) * depthfxview.xy;\n"
        ps += "    vec4 stored = %s(tex2, tc);\n" % ("texture2DRect" if rect else "texture2D")
        ps += "    float fade = stored.x * depthfxparams.z%s - softpos.w * depthfxparams.x - depthfxparams.y;\n" % (
            " + dot(stored, depthfxselect)" if eight else "")
        ps += "    c.a *= clamp(fade, 0.0, 1.0);\n"
    ps += "    gl_FragColor = c;\n}\n"
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n"
    if sphere:
        vp += "MOV result.texcoord[0], vertex.texcoord[0];\n"
        vp += "DPH result.texcoord[1].x, vertex.position, program.env[2];\nDPH result.texcoord[1].y, vertex.position, program.env[3];\n"
    else:
        vp += "MAD result.texcoord[0], vertex.position, 0.5, 0.5;\nMAD result.texcoord[1], vertex.position, 0.5, 0.5;\n"
    vp += ("MUL result.color, vertex.color, program.env[4];\n" if glare else "MOV result.color, vertex.color;\n")
    if soft is not None:
        vp += ("TEMP clip, eye;\nDP4 clip.x, state.matrix.mvp.row[0], vertex.position;\nDP4 clip.y, state.matrix.mvp.row[1], vertex.position;\n"
               "DP4 clip.w, state.matrix.mvp.row[3], vertex.position;\nDP4 eye.z, state.matrix.modelview.row[2], vertex.position;\n"
               "ADD clip.xy, clip, clip.w;\nMUL result.texcoord[2].xy, clip, program.env[6];\nMOV result.texcoord[2].w, clip.w;\n"
               "MOV result.texcoord[2].z, -eye.z;\n")
    vp += "END\n"
    fp = "!!ARBfp1.0\nTEMP t, f;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nTEX f, fragment.texcoord[1], texture[1], 2D;\n"
    fp += "MUL t, t, fragment.color;\nMUL f.w, f.w, 4;\nMUL t, t, f.w;\n"
    if soft is not None:
        fp += ("PARAM params = program.env[5];\nTEMP s, d;\nRCP d.x, fragment.texcoord[2].w;\n"
               "MUL s.xy, fragment.texcoord[2], d.x;\n")
        if rect:
            fp += "TEX s, s, texture[2], RECT;\n"
        else:
            fp += "TEX s, s, texture[2], 2D;\n"
        fp += "MUL d.x, s.x, params.z;\n"
        if eight:
            fp += "DP4 d.y, s, program.env[6];\nADD d.x, d.x, d.y;\n"
        fp += "MAD d.x, -fragment.texcoord[2].z, params.x, d.x;\nSUB_SAT d.x, d.x, params.y;\nMUL t.w, t.w, d.x;\n"
    fp += "MOV result.color, t;\nEND\n"
    return (vs, ps), (vp, fp)

for dims in ("2d", "3d"):
    pair("explosion" + dims, *explosionshaders(dims, False))
    pair("explosion%sglare" % dims, *explosionshaders(dims, True))
    for soft in ("soft", "soft8", "softrect", "soft8rect"):
        pair("explosion%s%s" % (dims, soft), *explosionshaders(dims, False, soft))

for rect in (False, True):
    for radius in range(1, 8):
        for axis in ("x", "y"):
            g, a = blur(axis, radius, rect)
            pair("blur%s%d%s" % (axis, radius, "rect" if rect else ""), g, a)

# ---- model shaders: light direction and camera in model space (vertex slots 0 and 1), specular scale
# (pixel 2), ambient (3), glow scale (4), env-map scale (vertex 6, pixel 6 for the bump forms); the
# skin on unit 0, its masks on 1 (red specular, green glow, blue environment), the environment map on 2
# (turned to world space by texture matrix 2), the normal map on 3 with tangents in attribute 1 ----

def glslmodel(specular, masks, env, bump):
    vs = "uniform vec4 direction, camera%s;\n" % (", envmapscale" if env and not bump else "")
    ps = "uniform sampler2D tex0%s%s;\n" % (", tex1" if masks else "", ", tex3" if bump else "")
    if env:
        ps += "uniform samplerCube tex2;\n"
    ps += "uniform vec4 direction, ambient%s%s%s;\n" % (", specscale" if specular else "", ", glowscale" if masks else "", ", envmapscale" if env and bump else "")
    shared = ""
    if bump:
        vs += "attribute vec4 vtangent;\n"
        shared += "varying vec3 lvec;\n"
        if specular:
            shared += "varying vec3 hvec;\n"
        if env:
            shared += "varying vec3 camdir, tframe0, tframe1, tframe2;\n"
    else:
        shared += "varying vec3 nvec;\n"
        if specular:
            shared += "varying vec3 hvec;\n"
        if env:
            shared += "varying vec3 rvec;\nvarying float envmix;\n"
    if env:
        # texture matrix 2 turns model space into world space (its upper 3x3, column by column)
        vs += ("vec3 toworld(vec3 v)\n{\n    return gl_TextureMatrix[2][0].xyz * v.x + gl_TextureMatrix[2][1].xyz * v.y"
               " + gl_TextureMatrix[2][2].xyz * v.z;\n}\n")
    vs += shared + "void main(void)\n{\n    gl_Position = ftransform();\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n    gl_FrontColor = gl_Color;\n" + FOGVS
    vs += "    vec3 tocam = normalize(camera.xyz - gl_Vertex.xyz);\n"
    if bump:
        vs += "    vec3 bitangent = cross(gl_Normal, vtangent.xyz) * vtangent.w;\n"
        vs += "    lvec = vec3(dot(direction.xyz, vtangent.xyz), dot(direction.xyz, bitangent), dot(direction.xyz, gl_Normal));\n"
        if specular:
            vs += "    vec3 h = tocam + direction.xyz;\n    hvec = vec3(dot(h, vtangent.xyz), dot(h, bitangent), dot(h, gl_Normal));\n"
        if env:
            vs += ("    tframe0 = toworld(vtangent.xyz);\n    tframe1 = toworld(bitangent);\n    tframe2 = toworld(gl_Normal);\n"
                   "    camdir = toworld(tocam);\n")
    else:
        vs += "    nvec = gl_Normal;\n"
        if specular:
            vs += "    hvec = tocam + direction.xyz;\n"
        if env:
            vs += ("    rvec = toworld(reflect(-tocam, gl_Normal));\n"
                   "    envmix = envmapscale.x * clamp(1.0 - dot(tocam, gl_Normal), 0.0, 1.0) + envmapscale.y;\n")
    vs += "    #pragma TESK2_shadowmap\n    #pragma TESK2_dynlight\n}\n"
    ps += shared + FOGPS + "void main(void)\n{\n    vec4 diffuse = texture2D(tex0, gl_TexCoord[0].xy);\n"
    if masks:
        ps += "    vec4 m = texture2D(tex1, gl_TexCoord[0].xy);\n"
    if bump:
        ps += "    vec3 n = normalize(texture2D(tex3, gl_TexCoord[0].xy).rgb * 2.0 - 1.0);\n    vec3 l = normalize(lvec);\n"
    else:
        ps += "    vec3 n = normalize(nvec);\n    vec3 l = direction.xyz;\n"
    ps += "    vec4 light = vec4(gl_Color.rgb * max(dot(n, l), ambient.x), 1.0);\n"
    ps += "    #pragma TESK2_shadowmap light\n    #pragma TESK2_dynlight light\n"
    ps += "    vec3 lit = diffuse.rgb * light.rgb;\n"
    if specular:
        ps += "    float s = pow(clamp(dot(n, normalize(hvec)), 0.0, 1.0), 16.0);\n"
        ps += "    lit += gl_Color.rgb * specscale.rgb * s%s;\n" % (" * m.r" if masks else "")
    if masks:
        ps += "    lit += diffuse.rgb * glowscale.rgb * m.g;\n"
    if env:
        if bump:
            ps += ("    vec3 wn = normalize(tframe0 * n.x + tframe1 * n.y + tframe2 * n.z);\n"
                   "    vec3 r = reflect(-normalize(camdir), wn);\n"
                   "    float envmix = envmapscale.x * clamp(1.0 - dot(normalize(camdir), wn), 0.0, 1.0) + envmapscale.y;\n"
                   "    vec3 reflected = textureCube(tex2, r).rgb;\n")
        else:
            ps += "    vec3 reflected = textureCube(tex2, rvec).rgb;\n"
        ps += "    lit = mix(lit, reflected, envmix%s);\n" % (" * m.b" if masks else "")
    ps += "    gl_FragColor = vec4(mix(gl_Fog.color.rgb, lit, fogfactor()), diffuse.a * gl_Color.a);\n}\n"
    return vs, ps

def arbmodel(specular, masks, env, bump):
    vp = "!!ARBvp1.0\nOPTION ARB_position_invariant;\n" + ARBFOGVP
    vp += "TEMP tocam, t, h, b;\nMOV result.texcoord[0], vertex.texcoord[0];\nMOV result.color, vertex.color;\n"
    vp += "SUB tocam, program.env[1], vertex.position;\nDP3 t.x, tocam, tocam;\nRSQ t.x, t.x;\nMUL tocam, tocam, t.x;\n"
    if specular:
        vp += "ADD h, tocam, program.env[0];\n"
    if bump:
        vp += "XPD b, vertex.normal, vertex.attrib[1];\nMUL b, b, vertex.attrib[1].w;\n"
        vp += ("DP3 result.texcoord[1].x, program.env[0], vertex.attrib[1];\nDP3 result.texcoord[1].y, program.env[0], b;\n"
               "DP3 result.texcoord[1].z, program.env[0], vertex.normal;\n")
        if specular:
            vp += ("DP3 result.texcoord[2].x, h, vertex.attrib[1];\nDP3 result.texcoord[2].y, h, b;\n"
                   "DP3 result.texcoord[2].z, h, vertex.normal;\n")
        if env:
            for i, v in enumerate(("vertex.attrib[1]", "b", "vertex.normal", "tocam")):
                for k in range(3):
                    vp += "DP3 result.texcoord[%d].%s, state.matrix.texture[2].row[%d], %s;\n" % (3 + i, "xyz"[k], k, v)
    else:
        vp += "MOV result.texcoord[1], vertex.normal;\n"
        if specular:
            vp += "MOV result.texcoord[2], h;\n"
        if env:
            vp += ("DP3 t.x, vertex.normal, tocam;\nMUL t.y, t.x, 2;\nMUL b, vertex.normal, t.y;\nSUB b, b, tocam;\n"
                   "DP3 result.texcoord[3].x, state.matrix.texture[2].row[0], b;\nDP3 result.texcoord[3].y, state.matrix.texture[2].row[1], b;\n"
                   "DP3 result.texcoord[3].z, state.matrix.texture[2].row[2], b;\n"
                   "SUB t.x, 1, t.x;\nMAX t.x, t.x, 0;\nMIN t.x, t.x, 1;\nMAD result.texcoord[3].w, program.env[6].x, t.x, program.env[6].y;\n")
    vp += "#pragma TESK2_shadowmap\n#pragma TESK2_dynlight\nEND\n"
    fp = "!!ARBfp1.0\nOPTION ARB_fog_linear;\nTEMP diffuse, light, n, l, t, lit, m, r;\nPARAM shininess = {16, 16, 16, 16};\n"
    fp += "TEX diffuse, fragment.texcoord[0], texture[0], 2D;\n"
    if masks:
        fp += "TEX m, fragment.texcoord[0], texture[1], 2D;\n"
    if bump:
        fp += "TEX n, fragment.texcoord[0], texture[3], 2D;\nMAD n, n, 2, -1;\n"
        fp += "DP3 t.x, n, n;\nRSQ t.x, t.x;\nMUL n, n, t.x;\n"
        fp += "DP3 t.x, fragment.texcoord[1], fragment.texcoord[1];\nRSQ t.x, t.x;\nMUL l, fragment.texcoord[1], t.x;\n"
    else:
        fp += "DP3 t.x, fragment.texcoord[1], fragment.texcoord[1];\nRSQ t.x, t.x;\nMUL n, fragment.texcoord[1], t.x;\n"
        fp += "MOV l, program.env[0];\n"
    fp += "DP3 t.x, n, l;\nMAX t.x, t.x, program.env[3].x;\nMUL light, fragment.color, t.x;\nMOV light.a, 1;\n"
    fp += "#pragma TESK2_shadowmap light\n#pragma TESK2_dynlight light\n"
    fp += "MUL lit, diffuse, light;\n"
    if specular:
        fp += ("DP3 t.x, fragment.texcoord[2], fragment.texcoord[2];\nRSQ t.x, t.x;\nMUL r, fragment.texcoord[2], t.x;\n"
               "DP3_SAT t.x, n, r;\nPOW t.x, t.x, shininess.x;\nMUL t, program.env[2], t.x;\n")
        if masks:
            fp += "MUL t, t, m.r;\n"
        fp += "MAD lit, fragment.color, t, lit;\n"
    if masks:
        fp += "MUL t, program.env[4], m.g;\nMAD lit, diffuse, t, lit;\n"
    if env:
        if bump:
            fp += ("MUL r, fragment.texcoord[3], n.x;\nMAD r, fragment.texcoord[4], n.y, r;\nMAD r, fragment.texcoord[5], n.z, r;\n"
                   "DP3 t.x, r, r;\nRSQ t.x, t.x;\nMUL r, r, t.x;\n"
                   "DP3 t.x, fragment.texcoord[6], fragment.texcoord[6];\nRSQ t.x, t.x;\nMUL l, fragment.texcoord[6], t.x;\n"
                   "DP3 t.y, r, l;\nSUB_SAT t.z, 1, t.y;\nMAD t.w, program.env[6].x, t.z, program.env[6].y;\n"
                   "MUL t.y, t.y, 2;\nMUL r, r, t.y;\nSUB r, r, l;\n"
                   "TEX n, r, texture[2], CUBE;\n")
        else:
            fp += "TEX n, fragment.texcoord[3], texture[2], CUBE;\nMOV t.w, fragment.texcoord[3].w;\n"
        if masks:
            fp += "MUL t.w, t.w, m.b;\n"
        fp += "LRP lit.rgb, t.w, n, lit;\n"
    fp += "MOV result.color.rgb, lit;\nMUL result.color.a, diffuse.a, fragment.color.a;\nEND\n"
    return vp, fp


# ---- skinning variants of the model shaders, in the script row 4 (rows 0 to 3 hold the dynamic-light,
# shadow-map and water forms the engine derives): elements 0 to 3 blend 1 to 4 bone matrices (3
# parameters a bone), elements 4 to 7 1 to 4 dual quaternions (2 a bone), element 8 the glare form and
# 9 to 16 its skinned forms in the same order; the bones sit in vertex-program environment parameters from
# 10 on (GLSL: the uniform array bonedata from its element 0), weights in attribute 6 and bone slots in
# attribute 7. The vertex stage skins position, normal and tangent, then runs the model's own code on
# them; the fragment stage is the model shader's own ----

BONEPARAMS = 246

def glslskin(vs, matrices, weights, bump):
    head, body = vs.split("void main(void)\n{\n", 1)
    head = "attribute vec4 vweights, vbones;\nuniform vec4 bonedata[%d];\n" % BONEPARAMS + head
    comps = "xyzw"
    code = ""
    if matrices:
        for k in range(weights):
            c = comps[k]
            op = "=" if k == 0 else "+="
            if k == 0:
                code += "    int b%d = int(vbones.%s);\n" % (k, c)
                code += "    vec4 mx = bonedata[b0] * vweights.x, my = bonedata[b0 + 1] * vweights.x, mz = bonedata[b0 + 2] * vweights.x;\n"
            else:
                code += "    int b%d = int(vbones.%s);\n" % (k, c)
                code += ("    mx += bonedata[b{k}] * vweights.{c}; my += bonedata[b{k} + 1] * vweights.{c}; mz += bonedata[b{k} + 2] * vweights.{c};\n"
                         .format(k=k, c=c))
        code += "    vec4 spos = vec4(dot(mx, gl_Vertex), dot(my, gl_Vertex), dot(mz, gl_Vertex), gl_Vertex.w);\n"
        code += "    vec3 snrm = vec3(dot(mx.xyz, gl_Normal), dot(my.xyz, gl_Normal), dot(mz.xyz, gl_Normal));\n"
        if bump:
            code += "    vec4 stan = vec4(dot(mx.xyz, vtangent.xyz), dot(my.xyz, vtangent.xyz), dot(mz.xyz, vtangent.xyz), vtangent.w);\n"
    else:
        for k in range(weights):
            c = comps[k]
            code += "    int b%d = int(vbones.%s);\n" % (k, c)
            if k == 0:
                code += "    vec4 dqr = bonedata[b0] * vweights.x, dqd = bonedata[b0 + 1] * vweights.x;\n"
            else:
                code += "    dqr += bonedata[b{k}] * vweights.{c}; dqd += bonedata[b{k} + 1] * vweights.{c};\n".format(k=k, c=c)
        code += "    float dqlen = inversesqrt(dot(dqr, dqr));\n    dqr *= dqlen;\n    dqd *= dqlen;\n"
        code += ("    vec4 spos = vec4(gl_Vertex.xyz + 2.0 * cross(dqr.xyz, cross(dqr.xyz, gl_Vertex.xyz) + dqr.w * gl_Vertex.xyz)"
                 " + 2.0 * (dqr.w * dqd.xyz - dqd.w * dqr.xyz + cross(dqr.xyz, dqd.xyz)), gl_Vertex.w);\n")
        code += "    vec3 snrm = gl_Normal + 2.0 * cross(dqr.xyz, cross(dqr.xyz, gl_Normal) + dqr.w * gl_Normal);\n"
        if bump:
            code += ("    vec4 stan = vec4(vtangent.xyz + 2.0 * cross(dqr.xyz, cross(dqr.xyz, vtangent.xyz) + dqr.w * vtangent.xyz),"
                     " vtangent.w);\n")
    body = body.replace("ftransform()", "(gl_ModelViewProjectionMatrix * spos)").replace("gl_Vertex", "spos").replace("gl_Normal", "snrm")
    if bump:
        body = body.replace("vtangent", "stan")
    return head + "void main(void)\n{\n" + code + body

def arbskin(vp, matrices, weights, bump):
    body = vp.split("OPTION ARB_position_invariant;\n", 1)[1]
    comps = "xyzw"
    code = ("!!ARBvp1.0\nATTRIB vw = vertex.attrib[6];\nATTRIB vb = vertex.attrib[7];\n"
            "PARAM bonedata[] = { program.env[10..%d] };\nADDRESS A0;\nTEMP spos, snrm, stan;\n" % (10 + BONEPARAMS - 1))
    if matrices:
        code += "TEMP mx, my, mz;\n"
        for k in range(weights):
            c = comps[k]
            code += "ARL A0.x, vb.%s;\n" % c
            for r, m in enumerate(("mx", "my", "mz")):
                src = "bonedata[A0.x%s]" % ("" if r == 0 else " + %d" % r)
                code += ("MUL %s, vw.%s, %s;\n" % (m, c, src)) if k == 0 else ("MAD %s, vw.%s, %s, %s;\n" % (m, c, src, m))
        for i, m in enumerate(("mx", "my", "mz")):
            code += "DP4 spos.%s, %s, vertex.position;\n" % ("xyz"[i], m)
        code += "MOV spos.w, vertex.position.w;\n"
        for i, m in enumerate(("mx", "my", "mz")):
            code += "DP3 snrm.%s, %s, vertex.normal;\n" % ("xyz"[i], m)
        if bump:
            for i, m in enumerate(("mx", "my", "mz")):
                code += "DP3 stan.%s, %s, vertex.attrib[1];\n" % ("xyz"[i], m)
            code += "MOV stan.w, vertex.attrib[1].w;\n"
    else:
        code += "TEMP dqr, dqd, sk, sk2;\n"
        for k in range(weights):
            c = comps[k]
            code += "ARL A0.x, vb.%s;\n" % c
            if k == 0:
                code += "MUL dqr, vw.x, bonedata[A0.x];\nMUL dqd, vw.x, bonedata[A0.x + 1];\n"
            else:
                code += "MAD dqr, vw.%s, bonedata[A0.x], dqr;\nMAD dqd, vw.%s, bonedata[A0.x + 1], dqd;\n" % (c, c)
        code += "DP4 sk.x, dqr, dqr;\nRSQ sk.x, sk.x;\nMUL dqr, dqr, sk.x;\nMUL dqd, dqd, sk.x;\n"
        def rotate(dst, src):
            return ("XPD sk, dqr, %s;\nMAD sk, dqr.w, %s, sk;\nXPD sk2, dqr, sk;\nMAD %s, sk2, 2, %s;\n" % (src, src, dst, src))
        code += rotate("spos", "vertex.position")
        code += "MUL sk, dqr.w, dqd;\nMAD sk, -dqd.w, dqr, sk;\nXPD sk2, dqr, dqd;\nADD sk, sk, sk2;\nMAD spos, sk, 2, spos;\nMOV spos.w, vertex.position.w;\n"
        code += rotate("snrm", "vertex.normal")
        if bump:
            code += rotate("stan", "vertex.attrib[1]") + "MOV stan.w, vertex.attrib[1].w;\n"
    for i in range(4):
        code += "DP4 result.position.%s, state.matrix.mvp.row[%d], spos;\n" % ("xyzw"[i], i)
    body = body.replace("vertex.position", "spos").replace("vertex.normal", "snrm").replace("vertex.attrib[1]", "stan")
    return code + body

SKINROW = 4

def unmarked(text):
    """the source without the marker lines the engine derives its forms at"""
    return "\n".join(l for l in text.split("\n") if "#pragma TESK2_" not in l)

# the glare pass's model form, after the skinned ones in the same row: black (a model hides the glow
# behind it) where its skin is not transparent, then that form skinned in the same order
GLAREVS = "void main(void)\n{\n    gl_Position = ftransform();\n    gl_TexCoord[0] = gl_MultiTexCoord0;\n}\n"
GLAREPS = "uniform sampler2D tex0;\nvoid main(void)\n{\n    gl_FragColor = vec4(0.0, 0.0, 0.0, texture2D(tex0, gl_TexCoord[0].xy).a);\n}\n"
GLAREVP = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.texcoord[0], vertex.texcoord[0];\nEND\n"
GLAREFP = ("!!ARBfp1.0\nTEMP d;\nTEX d, fragment.texcoord[0], texture[0], 2D;\nMOV result.color, {0, 0, 0, 1};\n"
           "MOV result.color.w, d.w;\nEND\n")

def skinvariants(name, glslvs, arbvp, bump, glsltype, arbtype, glare=False):
    """the skinning row of a model shader: its vertex stage skinned, its fragment stage shared; with
    glare, the glare form and its skinned forms after them"""
    forms = ((glsltype, glslvs, glslskin, GLAREVS, GLAREPS), (arbtype, arbvp, arbskin, GLAREVP, GLAREFP))
    for i, (kind, vs, skin, glarevs, glareps) in enumerate(forms):
        emit("] [" if i else "if (= $renderpath 2) [")
        for matrices in (True, False):
            for weights in range(1, 5):
                emit("  variantshader %d %s %d %s \"\"" % (kind, name, SKINROW, block(unmarked(skin(vs, matrices, weights, bump)))))
        if not glare:
            continue
        emit("  variantshader %d %s %d %s %s" % (kind, name, SKINROW, block(glarevs), block(glareps)))
        for matrices in (True, False):
            for weights in range(1, 5):
                emit("  variantshader %d %s %d %s %s" % (kind, name, SKINROW, block(skin(glarevs, matrices, weights, False)), block(glareps)))
    emit("]")
    emit()

for bump in (False, True):
    for kind, masks, env in (("", False, False), ("masks", True, False), ("envmap", True, True)):
        for specular in (True, False):
            # stdmodel, nospecmodel, masksmodel, ..., bumpenvmapnospecmodel
            name = ("bump" if bump else "") + kind + ("" if specular else "nospec") + "model"
            if name == "model":
                name = "stdmodel"
            pair(name, glslmodel(specular, masks, env, bump), arbmodel(specular, masks, env, bump),
                 glsltype=4 | (2 if env else 0), arbtype=2 if env else 0)
            skinvariants(name, glslmodel(specular, masks, env, bump)[0], arbmodel(specular, masks, env, bump)[0], bump,
                         4 | (2 if env else 0), 2 if env else 0, glare=True)

# the shadow of a model drawn flat in its colour, and a shadow-map caster's light-space depth (red and
# blue, green 1) for the receivers' depth peel
def castpair(name, glsl, arb):
    """a shader that model meshes are drawn with in the depth and shadow passes, with its skinned forms"""
    pair(name, glsl, arb)
    skinvariants(name, glsl[0], arb[0], False, 4, 0)

castpair("dynshadow",
     ("void main(void)\n{\n    gl_Position = ftransform();\n    gl_FrontColor = gl_Color;\n}\n",
      "void main(void)\n{\n    gl_FragColor = gl_Color;\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n",
      "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n"))
# a caster writes its depth in the receivers' terms (shadowmapbias.y less the projected depth, as the
# receivers' texture matrix gives theirs), 1 as the test scale and 0 for the receiver pass to raise
castpair("shadowmapcaster",
     ("uniform vec4 shadowmapbias;\nvarying float depth;\nvoid main(void)\n{\n    gl_Position = ftransform();\n"
      "    depth = shadowmapbias.y - gl_Position.z / gl_Position.w;\n}\n",
      "varying float depth;\nvoid main(void)\n{\n    gl_FragColor = vec4(depth, 1.0, 0.0, 1.0);\n}\n"),
     ("!!ARBvp1.0\nOPTION ARB_position_invariant;\nTEMP p, w;\n"
      "DP4 p.z, state.matrix.mvp.row[2], vertex.position;\nDP4 p.w, state.matrix.mvp.row[3], vertex.position;\n"
      "RCP w.x, p.w;\nMUL p.z, p.z, w.x;\nSUB result.texcoord[0].x, program.env[0].y, p.z;\nEND\n",
      "!!ARBfp1.0\nMOV result.color, {0, 1, 0, 1};\nMOV result.color.x, fragment.texcoord[0].x;\nEND\n"))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "stdshader.cfg")
# a temporary beside the target renamed over it: a failed run leaves the committed file whole
with open(path + ".new", "w") as f:
    f.write("\n".join(out))
os.replace(path + ".new", path)

#!/bin/sh
# Renders the editor's pictures into resources/images from the sources beside
# this script: povray scenes (organ, lamp switch), SVG drawings (fader cap,
# logo) and an ImageMagick recipe (brushed metal). Each picture comes twice:
# NAME.png at the editor's design size and NAME_2x.png at twice that, which the
# editor draws on screens and window sizes with more than one pixel per unit.
# Usage: make_pictures.sh [repo-root]   (scratch files go to $ASSET_WORK,
# default <repo-root>/build/assets; $ASSET_PICTURES picks some of the groups
# organ, chords, lamp, metal, drawings, default all of them)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$here/../.." && pwd)}
out="$root/resources/images"
work=${ASSET_WORK:-$root/build/assets}
mkdir -p "$out" "$work"

# Debian's ImageMagick, never a look-alike earlier on the PATH
im=/usr/bin/convert
fonts=$(dpkg -L fonts-roboto-unhinted | grep '/RobotoTTF/Roboto-Bold.ttf$' | xargs dirname)
threads=${ASSET_THREADS:-2}

# 8-bit RGBA without time stamps or other chunks, so equal input gives equal bytes
png32() { "$im" "$@" -strip -define png:exclude-chunks=date,time,tIME -depth 8 -define png:compression-level=9 "PNG32:$last"; }
save() { last=$1; shift; png32 "$@"; if command -v optipng >/dev/null; then optipng -quiet -o2 -nx -strip all "$last"; fi; }

render() # scene width height output [declarations...]
{
    scene=$1 w=$2 h=$3 dst=$4; shift 4
    if ! povray "+I$here/$scene" "+O$dst" "+W$w" "+H$h" "+L$fonts" +FN8 -D -GA +WT"$threads" +A0.2 +AM2 +R3 -J "$@" \
        2>"$work/povray.log"
    then
        tail -20 "$work/povray.log" >&2
        exit 1
    fi
}

wanted() { case " ${ASSET_PICTURES:-organ chords lamp metal drawings} " in *" $1 "*) return 0;; esac; return 1; }

# The organ's photographic finish, the same for the whole picture and for the lit caps:
# a light fall-off towards the edges, a little more colour and a sharpening.
# organ_finish raw output scale(1|2)
organ_finish()
{
    w=$((800 * $3)) h=$((524 * $3))
    "$im" -size ${w}x$h radial-gradient:'gray(100%)'-'gray(80%)' -evaluate pow 2.2 "$work/vignette-$3x.png"
    if [ "$3" = 1 ]; then resize="-filter Lanczos -resize 800x524!" sharpen=0x0.6+0.4+0
    else resize="" sharpen=0x1.2+0.4+0; fi
    # shellcheck disable=SC2086
    "$im" "$1" $resize "$work/vignette-$3x.png" -compose multiply -composite \
        -modulate 100,104 -unsharp $sharpen "$2"
}

# ---- the organ: rendered at twice the size; scaled down for 1x, the render itself is 2x
if wanted organ; then
    render organ.pov 1600 1048 "$work/organ-raw.png"
    organ_finish "$work/organ-raw.png" "$work/organ-1x.png" 1
    save "$out/tessel.png" "$work/organ-1x.png"
    organ_finish "$work/organ-raw.png" "$work/organ-2x.png" 2
    save "$out/tessel_2x.png" "$work/organ-2x.png"
fi

# ---- the chord buttons lit: the same scene with every cap lit, rendered only in the rows of
#      the buttons. What differs from the unlit organ (the caps), widened a little and given
#      a glow, is kept; the rest is transparent. The editor draws one cap of this picture,
#      that of the sounding chord, over the organ; the picture's top-left corner lies at
#      (120, 170) of the organ picture.
if wanted chords; then
    render organ.pov 1600 1048 "$work/chords-raw.png" Declare=Lit=1 +SR330 +ER666 +SC230 +EC1542
    for scale in 1 2; do
        if [ $scale = 1 ]; then unlit="$out/tessel.png" crop=646x158+120+170 grow=Disk:2 soft=0x1 halo=0x4
        else unlit="$out/tessel_2x.png" crop=1292x316+240+340 grow=Disk:4 soft=0x2 halo=0x8; fi
        organ_finish "$work/chords-raw.png" "$work/chords-lit.png" $scale
        "$im" "$work/chords-lit.png" -crop $crop +repage "$work/chords-crop.png"
        "$im" "$unlit" -crop $crop +repage "$work/chords-unlit.png"
        # the caps: where any colour of the lit render differs from the organ picture, with
        # the holes closed where a lit colour happens to come near the unlit one
        "$im" "$work/chords-crop.png" "$work/chords-unlit.png" -compose difference -composite \
            -separate -evaluate-sequence max -threshold 8% \
            -morphology Close Disk:$((5 * scale)) -morphology Open Disk:$scale "$work/chords-caps.png"
        # a warm glow round each cap, over its bezel and the panel
        "$im" "$work/chords-caps.png" -blur $halo -level 0,50% "$work/chords-glow-mask.png"
        "$im" "$work/chords-crop.png" -fill '#ff7a1a' -colorize 100 \
            \( "$work/chords-glow-mask.png" -evaluate multiply 0.45 \) \
            -compose CopyOpacity -composite "$work/chords-glow.png"
        "$im" "$work/chords-caps.png" -morphology Dilate $grow -blur $soft "$work/chords-alpha.png"
        "$im" "$work/chords-alpha.png" "$work/chords-glow-mask.png" -compose lighten -composite \
            "$work/chords-alpha.png"
        name=chordsLit; [ $scale = 2 ] && name=chordsLit_2x
        # black where the picture is transparent, so that it packs small
        save "$out/$name.png" "$work/chords-crop.png" "$work/chords-glow.png" -compose screen -composite \
            "$work/chords-alpha.png" -compose CopyOpacity -composite -background black -alpha background
    done
fi

# ---- lamp switch, lit and dark; the lit lens spills a red glow over the cap
if wanted lamp; then
    render lamp.pov 200 200 "$work/lamp-on.png" Declare=Lit=1
    render lamp.pov 200 200 "$work/lamp-off.png" Declare=Lit=0
    "$im" "$work/lamp-on.png" -fx '(r>0.7&&g<0.5)?1:0' -blur 0x14 -level 0,55% "$work/glow-mask.png"
    "$im" -size 200x200 xc:'#ff1c00' "$work/glow-mask.png" -compose CopyOpacity -composite "$work/glow.png"
    save "$out/buttonOn.png" "$work/lamp-on.png" "$work/glow.png" -compose screen -composite \
        -filter Lanczos -resize 50x50!
    save "$out/buttonOff.png" "$work/lamp-off.png" -filter Lanczos -resize 50x50!
    save "$out/buttonOn_2x.png" "$work/lamp-on.png" "$work/glow.png" -compose screen -composite \
        -filter Lanczos -resize 100x100!
    save "$out/buttonOff_2x.png" "$work/lamp-off.png" -filter Lanczos -resize 100x100!
fi

# ---- brushed metal: noise pulled into long horizontal strokes (coarse and fine),
#      lit by a soft anisotropic sheen that runs across the brushing; made at
#      twice the size, and the design-size picture is that one scaled down
if wanted metal; then
    "$im" -size 2600x1110 xc:gray50 -seed 7 +noise Gaussian -colorspace gray \
        -motion-blur 0x160+0 -crop 1800x1110+400+0 +repage -auto-level "$work/brush.png"
    "$im" -size 1920x1110 xc:gray50 -seed 5 +noise Gaussian -colorspace gray \
        -motion-blur 0x28+0 -crop 1800x1110+60+0 +repage -auto-level "$work/brush-fine.png"
    save "$out/metal_2x.png" -size 1800x1110 xc:'#cdcfd1' \
        \( "$work/brush.png" +level 38%,62% \) -compose overlay -composite \
        \( "$work/brush-fine.png" +level 45%,55% \) -compose overlay -composite \
        \( -size 1110x1800 gradient:white-black -rotate 90 -function Sinusoid 1.3,200,0.05,0.97 \) \
        -compose multiply -composite
    save "$out/metal.png" "$out/metal_2x.png" -filter Lanczos -resize 900x555!
fi

# ---- fader cap and maker logo, drawn as SVG
if wanted drawings; then
    rsvg-convert -w 12 -h 24 "$here/slidderbutton.svg" -o "$work/slidderbutton.png"
    save "$out/slidderbutton.png" "$work/slidderbutton.png"
    rsvg-convert -w 92 -h 60 "$here/logo.svg" -o "$work/logo.png"
    save "$out/logo.png" "$work/logo.png"
    rsvg-convert -w 24 -h 48 "$here/slidderbutton.svg" -o "$work/slidderbutton_2x.png"
    save "$out/slidderbutton_2x.png" "$work/slidderbutton_2x.png"
    rsvg-convert -w 184 -h 120 "$here/logo.svg" -o "$work/logo_2x.png"
    save "$out/logo_2x.png" "$work/logo_2x.png"
fi

// Cantoria chord organ, seen from straight above: the editor's "Organ" page.
// Units are pixels of the 800 x 524 picture: x to the right, z = -y (the
// picture's top is z = 0), y is height above the control panel.
// Render: povray +W800 +H524 +L<roboto dir> organ.pov (see make_pictures.sh)

#version 3.7;
#include "colors.inc"
#include "shapes.inc"
#include "textures.inc"

#declare Fnt = "Roboto-Bold.ttf";
#declare FntMed = "Roboto-Medium.ttf";

global_settings
{
    assumed_gamma 1.0
    max_trace_level 6
}

// ------------------------------------------------------------------ camera and light
camera
{
    perspective
    location <400, 1700, -262>
    sky <0, 0, 1>
    look_at <400, 0, -262>
    right x * 800 / 524
    angle 2 * degrees (atan2 (400, 1700))
}

// a big soft window light from the upper left, as in a product photograph
light_source
{
    <-700, 1000, 650>
    color rgb <1.0, 0.96, 0.9> * 1.5
    area_light <500, 0, 0>, <0, 0, 500>, 7, 7
    adaptive 1

    circular
    orient
}
// fill from the camera side, without shadows
light_source { <900, 2000, -900> color rgb <0.85, 0.9, 1.0> * 0.15 shadowless }

// the studio around the organ, seen only in reflections on chrome and gloss
sky_sphere
{
    pigment
    {
        gradient y
        color_map
        {
            [0.00 rgb 0.02]
            [0.45 rgb 0.05]
            [0.75 rgb <0.16, 0.155, 0.15>]
            [1.00 rgb <0.22, 0.21, 0.2>]
        }
    }
    pigment
    {
        // a softbox up and to the left
        spherical
        color_map { [0 rgbt 1] [0.5 rgbt 1] [1 rgb 3] }
        scale 0.45
        translate <-0.45, 0.75, 0.45>
    }
}

// ------------------------------------------------------------------ materials
#declare WalnutPigment = pigment
{
    // flat-sawn walnut: growth rings cut at a shallow angle, with fine streaks along the grain
    average
    pigment_map
    {
        [3 wood
           turbulence <0.35, 0.08, 0.35>
           octaves 6 omega 0.55 lambda 2.2
           color_map
           {
               [0.00 rgb <0.050, 0.017, 0.006>]
               [0.30 rgb <0.110, 0.042, 0.014>]
               [0.62 rgb <0.080, 0.029, 0.010>]
               [0.85 rgb <0.160, 0.066, 0.022>]
               [1.00 rgb <0.050, 0.017, 0.006>]
           }
           scale <26, 26, 1>
           translate <0, 0, 0>
           rotate <0, 90, 0>
           rotate <0, 0, 2>
           translate <0, -260, -180>]
        [1 bozo
           color_map { [0 rgb <0.04, 0.013, 0.004>] [1 rgb <0.17, 0.07, 0.024>] }
           scale <180, 1, 1.1>]
    }
}
#declare Walnut = texture
{
    pigment { WalnutPigment }
    normal { bozo 0.08 scale <180, 1, 0.9> }
    finish { ambient 0 diffuse 0.75 specular 0.35 roughness 0.02 reflection { 0.02, 0.06 } }
}
#declare WalnutEnd = texture
{
    pigment { WalnutPigment rotate <0, 90, 0> }
    finish { ambient 0 diffuse 0.75 specular 0.3 roughness 0.025 }
}

#declare Ivory = texture
{
    pigment { rgb <0.93, 0.9, 0.8> }
    normal { granite 0.02 scale 30 }
    finish { ambient 0 diffuse 0.82 specular 0.5 roughness 0.01 reflection { 0.01, 0.05 } }
}
#declare KeyBlack = texture
{
    pigment { rgb 0.012 }
    finish { ambient 0 diffuse 0.5 specular 0.9 roughness 0.004 reflection { 0.04, 0.12 } }
}
#declare Bakelite = texture
{
    pigment { rgb <0.09, 0.03, 0.018> }
    finish { ambient 0 diffuse 0.6 specular 0.8 roughness 0.006 reflection { 0.03, 0.1 } }
}
#declare GrilleBar = texture
{
    pigment { rgb <0.03, 0.011, 0.006> }
    finish { ambient 0 diffuse 0.6 specular 0.6 roughness 0.01 }
}
#declare Maroon = texture
{
    pigment { rgb <0.32, 0.025, 0.02> }
    finish { ambient 0 diffuse 0.7 specular 0.8 roughness 0.006 reflection { 0.03, 0.1 } }
}
#declare Chrome = texture
{
    pigment { rgb <0.75, 0.75, 0.76> }
    finish { ambient 0 diffuse 0.25 specular 0.9 roughness 0.004 metallic reflection { 0.55 metallic } }
}
#declare BadgeGold = texture
{
    pigment { rgb <0.8, 0.6, 0.28> }
    finish { ambient 0 diffuse 0.75 specular 0.8 roughness 0.01 metallic brilliance 2 }
}
#declare Champagne = texture
{
    pigment
    {
        gradient z
        color_map
        {
            [0.0 rgb <0.73, 0.64, 0.46>]
            [0.5 rgb <0.78, 0.69, 0.50>]
            [1.0 rgb <0.73, 0.64, 0.46>]
        }
        scale 400
    }
    normal { bumps 0.035 scale <300, 1, 0.4> }
    finish { ambient 0 diffuse 0.7 specular 0.4 roughness 0.03 metallic 0.6 brilliance 1.4 reflection { 0.04 } }
}
#declare Ink = texture
{
    pigment { rgb <0.11, 0.07, 0.04> }
    finish { ambient 0 diffuse 0.6 }
}
#declare GrilleCloth = texture
{
    pigment
    {
        function { 0.5 + 0.25 * sin (x * 2.4) + 0.25 * sin (z * 2.4 + 1.3 * sin (x * 0.05)) }
        color_map
        {
            [0.0 rgb <0.002, 0.0016, 0.0012>]
            [0.6 rgb <0.009, 0.007, 0.005>]
            [1.0 rgb <0.03, 0.022, 0.014>]
        }
    }
    normal { bumps 0.08 scale <1.2, 1, 1.2> }
    finish { ambient 0 diffuse 0.8 }
}

// ------------------------------------------------------------------ cabinet
// Panel level is y = 0; the keyboard and the grille sit in recesses cut into the top.
difference
{
    object { Round_Box (<-60, -80, 60>, <860, 0, -524>, 6, 0) }
    box { <30, -12, -6>, <770, 1, -142> }            // grille recess
    box { <30, -30, -338>, <770, 1, -508> }          // key bed
    texture { Walnut }
}
// rounded front rail under the keys, the edge nearest the player
object
{
    Round_Box (<-60, -40, -506>, <860, 2, -560>, 10, 0)
    texture { Walnut }
}

// ------------------------------------------------------------------ speaker grille
box { <30, -12, -6>, <770, -10, -142> texture { GrilleCloth } }
// vertical bars in front of the cloth
#for (i, 0, 26)
    #declare bx = 44 + i * 27.2;
    object { Round_Box (<bx - 3.2, -11, -9>, <bx + 3.2, -5, -139>, 2.5, 0) texture { GrilleBar } }
#end
// chrome trim around the opening
#declare Trim = union
{
    cylinder { <30, 0, -6>, <770, 0, -6>, 2.6 }
    cylinder { <30, 0, -142>, <770, 0, -142>, 2.6 }
    cylinder { <30, 0, -6>, <30, 0, -142>, 2.6 }
    cylinder { <770, 0, -6>, <770, 0, -142>, 2.6 }
    sphere { <30, 0, -6>, 2.6 } sphere { <770, 0, -6>, 2.6 }
    sphere { <30, 0, -142>, 2.6 } sphere { <770, 0, -142>, 2.6 }
}
object { Trim texture { Chrome } }

// name badge between the two faders
#declare BadgeText = text { ttf Fnt "CANTORIA" 2, 0 }
union
{
    object { Round_Box (<322, -2, -16>, <478, 5, -48>, 3, 0) texture { Chrome } }
    object { Round_Box (<326, 3, -19.5>, <474, 6, -44.5>, 1.4, 0) texture { Bakelite } }
    object
    {
        BadgeText
        scale <18, 18, 1>
        rotate <90, 0, 0>
        translate <400 - max_extent (BadgeText).x * 18 / 2, 8, -40>
        texture { BadgeGold }
    }
}

// ------------------------------------------------------------------ chord panel
#declare PanelTop = 3;
object { Round_Box (<30, -4, -152>, <770, PanelTop, -330>, 2.5, 0) texture { Champagne } }
// engraved rule lines
box { <42, PanelTop, -160>, <758, PanelTop + 0.2, -161.3> texture { Ink } }
box { <42, PanelTop, -321>, <758, PanelTop + 0.2, -322.3> texture { Ink } }
// corner screws
#macro Screw (px, pz)
    union
    {
        sphere { <0, 0, 0>, 4.2 scale <1, 0.35, 1> texture { Chrome } }
        box { <-3.2, 0.9, -0.6>, <3.2, 2, 0.6> rotate <0, 35, 0> texture { Ink } }
        translate <px, PanelTop, pz>
    }
#end
Screw (40, -168) Screw (760, -168) Screw (40, -314) Screw (760, -314)

#macro Label (Txt, sz, px, pz, centred)
    #local Tx = text { ttf FntMed Txt 0.3, 0 };
    #local E = max_extent (Tx);
    object
    {
        Tx
        scale <sz, sz, 1>
        rotate <90, 0, 0>
        translate <(centred ? px - E.x * sz / 2 : px), PanelTop + 0.3, pz>
        texture { Ink }
    }
#end

#declare Roots = array[12] { "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#" }
#declare Kinds = array[3] { "MAJOR", "MINOR", "7TH" }
#declare Suffix = array[3] { "", "m", "7" }
#declare RowZ = array[3] { -197, -249, -301 }
// Lit=1 lights every chord cap from inside: the editor shows the cap of the sounding chord
// from this render (make_pictures.sh keeps only the caps). Each row keeps a hue of its own
// cap colour, bright enough to stand out from the unlit ivory row too.
#ifndef (Lit)
    #declare Lit = 0;
#end
#declare LitFinish = finish { ambient 0 emission 0.85 diffuse 0.3 specular 0.7 roughness 0.008 reflection { 0.02, 0.06 } }
#declare CapTex = array[3]
#if (Lit)
    #declare CapTex[0] = texture { pigment { rgb <1.0, 0.6, 0.13> } finish { LitFinish } }
    #declare CapTex[1] = texture { pigment { rgb <1.0, 0.38, 0.05> } finish { LitFinish } }
    #declare CapTex[2] = texture { pigment { rgb <1.0, 0.12, 0.05> } finish { LitFinish } }
#else
    #declare CapTex[0] = texture { Ivory }
    #declare CapTex[1] = texture { Bakelite }
    #declare CapTex[2] = texture { Maroon }
#end

#macro ChordButton (px, pz, tex)
    union
    {
        // chrome bezel ring in the panel
        torus { 15.2, 1.6 texture { Chrome } }
        // the cap: a short cylinder with a domed top
        cylinder { <0, -2, 0>, <0, 7, 0>, 13.3 texture { tex } }
        torus { 11.8, 1.5 translate <0, 7, 0> texture { tex } }
        sphere { <0, 0, 0>, 1 scale <11.8, 2.4, 11.8> translate <0, 8.5, 0> texture { tex } }
        translate <px, PanelTop, pz>
    }
#end

#for (r, 0, 2)
    Label (Kinds[r], 10, 46, RowZ[r] - 3.6, false)
    #for (c, 0, 11)
        #declare bx = 148 + c * 53.45;
        ChordButton (bx, RowZ[r], CapTex[r])
        Label (concat (Roots[c], Suffix[r]), 8.5, bx, RowZ[r] + 19, true)
    #end
#end

// ------------------------------------------------------------------ keyboard
#declare KeyBed = -30;
box { <30, KeyBed, -338>, <770, KeyBed + 1, -508> texture { Walnut } }
// red felt strip behind the keys
box { <30, KeyBed, -338>, <770, 4, -350> pigment { rgb <0.2, 0.02, 0.02> } normal { bumps 0.5 scale 0.8 } finish { ambient 0 diffuse 0.6 } }
// key slip with a chrome rule
box { <30, -1, -338>, <770, 5, -343> texture { Bakelite } }

#declare NWhite = 29;
#declare KX0 = 38;
#declare KW = (762 - KX0) / NWhite;
#declare WhiteTop = 1;
#for (k, 0, NWhite - 1)
    #declare kx = KX0 + k * KW;
    object
    {
        Round_Box (<kx + 0.65, KeyBed + 4, -350>, <kx + KW - 0.65, WhiteTop, -503>, 1.6, 0)
        texture { Ivory }
        // tiny variations make the row of keys look real
        rotate <0, 0, (mod (k * 7, 5) - 2) * 0.05>
    }
#end
// black keys after C, D, F, G, A
#for (k, 0, NWhite - 2)
    #declare n = mod (k, 7);
    #if (n != 2 & n != 6)
        #declare bx = KX0 + (k + 1) * KW;
        // C#/F# sit a little left of the gap, D#/A# a little right, as on a piano
        #declare BOff = 0;
        #if (n = 0 | n = 3) #declare BOff = -2.0; #end
        #if (n = 1 | n = 5) #declare BOff = 2.0; #end
        union
        {
            object { Round_Box (<-7.3, KeyBed + 6, -350>, <7.3, 9, -451>, 2.2, 0) }
            // the sloped front of a real black key
            object { Round_Box (<-6.2, 9 - 1.5, -352>, <6.2, 13, -441>, 2, 0) }
            texture { KeyBlack }
            translate <bx + BOff, 0, 0>
        }
    #end
#end

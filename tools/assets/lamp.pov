// Square push switch with a round red lamp, seen from the front: the on/off
// switch of the effect panels. Render twice, with Declare=Lit=1 and Lit=0.
// The switch fills the picture: x, y from -50 to 50, the camera looks along +z.

#version 3.7;
#include "shapes.inc"

#ifndef (Lit) #declare Lit = 1; #end

global_settings { assumed_gamma 1.0 max_trace_level 8 }

camera
{
    orthographic
    location <0, 0, -300>
    look_at <0, 0, 0>
    right x * 100
    up y * 100
}

light_source
{
    <-250, 300, -400>
    color rgb 1.3
    area_light <120, 0, 0>, <0, 120, 0>, 5, 5
    adaptive 1 circular orient
}
light_source { <300, -100, -400> color rgb 0.15 shadowless }

sky_sphere
{
    pigment
    {
        gradient y
        color_map { [0 rgb 0.02] [0.45 rgb 0.05] [0.7 rgb 0.35] [1 rgb 0.9] }
    }
}

#declare Housing = texture
{
    pigment { rgb 0.018 }
    normal { granite 0.006 scale 2 }
    finish { ambient 0 diffuse 0.6 specular 0.35 roughness 0.03 }
}
#declare CapPlastic = texture
{
    pigment { rgb 0.032 }
    normal { bumps 0.015 scale 1.5 }
    finish { ambient 0 diffuse 0.6 specular 0.5 roughness 0.012 reflection { 0.02, 0.08 } }
}
#declare Chrome = texture
{
    pigment { rgb 0.7 }
    finish { ambient 0 diffuse 0.2 specular 0.9 roughness 0.004 metallic reflection { 0.6 metallic } }
}

// the housing fills the square, the push cap sits in it a little proud
object { Round_Box (<-50, -50, 0>, <50, 50, 40>, 5, 0) texture { Housing } }
box { <-60, -60, 20>, <60, 60, 60> texture { Housing } }
object { Round_Box (<-41, -41, -9>, <41, 41, 10>, 6, 0) texture { CapPlastic } }
// a slight bevel line around the cap
difference
{
    object { Round_Box (<-43.5, -43.5, -2>, <43.5, 43.5, 4>, 6.5, 0) }
    object { Round_Box (<-41.2, -41.2, -5>, <41.2, 41.2, 8>, 6, 0) }
    pigment { rgb 0.004 } finish { ambient 0 diffuse 0.3 }
}

// chrome ring holding the lens
torus { 19.5, 2.6 rotate x * 90 translate <0, 0, -9> texture { Chrome } }

// the lens: a domed jewel of red glass
#if (Lit)
    sphere
    {
        0, 1 scale <18.5, 18.5, 9> translate <0, 0, -9>
        texture
        {
            pigment
            {
                spherical
                color_map { [0 rgb <0.6, 0.0, 0.0>] [0.55 rgb <1.0, 0.08, 0.02>] [1 rgb <1.0, 0.55, 0.35>] }
                scale 18.5
                translate <-3, 3, -9>
            }
            finish { ambient 0 emission 1.35 diffuse 0.2 specular 0.9 roughness 0.003 }
        }
        no_shadow
    }
#else
    sphere
    {
        0, 1 scale <18.5, 18.5, 9> translate <0, 0, -9>
        texture
        {
            pigment
            {
                spherical
                color_map { [0 rgb <0.03, 0.002, 0.001>] [0.6 rgb <0.09, 0.008, 0.004>] [1 rgb <0.16, 0.02, 0.01>] }
                scale 18.5
                translate <-3, 3, -9>
            }
            normal { facets size 0.6 }
            finish { ambient 0 diffuse 0.5 specular 1.0 roughness 0.003 reflection { 0.04, 0.2 } }
        }
    }
#end

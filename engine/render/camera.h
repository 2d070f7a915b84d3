// The camera of the 3D view: which body the view is drawn from and with which field of view (zoom,
// third person), the projection and the kept matrices, the fog of the air or liquid the camera is in,
// the planar fog below a water plane, the depth offset of decals and outlines, the oblique near plane
// of the water passes and the per-frame aim (camera axes, the world point under the crosshair).
// camera.cpp holds the arithmetic and the settings and calls no GL; cameragl.cpp loads the results.
#pragma once
#include <cstdint>
#include "common/geom.h"

struct physbody;

// ---- settings ----
extern int fov, hudgunfov, zoom, zoomfov, hudgunzoomfov, zoominvel, zoomoutvel;
extern int thirdperson, thirdpersondistance, fog, fogcolour, reflectclip, wireframe, skyboxglare, reflectmms;
extern float polygonoffsetfactor, polygonoffsetunits, depthoffset;
// owned by the water effects; read here for the fog inside water and lava
extern int waterfog, lavafog;

// ---- camera state ----
extern physbody *viewcamera;       // the body the view is drawn from: the local player or thirdpersonbody
                                   // (mouse look turns it, engine/client/viewcamera.h)
extern bool cameradetached;        // the camera was detached from the player in the previous frame
extern float curfov, curhudgunfov; // horizontal fields of view of the view and of the weapon, degrees
extern int zoomstartmillis;        // realmillis when zoom last became non-zero

// ---- per-frame view values ----
extern float fovy, aspect; // vertical field of view (degrees) and width / height
extern int farplane;       // twice the world's edge
extern float mvmatrix[16], projmatrix[16], mvpmatrix[16], invmvmatrix[16], clipmatrix[16]; // column-major
extern fvec3 camdir, camright, camup, worldpos;

// ---- water-pass state (valid only while a reflection or refraction is drawn) ----
extern float reflectz; // plane height; 1e16 when no water pass runs
extern bool reflecting, reflectfading, refractfogging;
extern int reflectside; // 0 reflection, -1 refraction from above, +1 from below
extern bool glaring, envmapping, gameobjectsdrawn;

// the local player's body the camera follows; the client sets it, tests install their own
extern physbody *(*camerasubject)();

// the zoom transition of one frame
void computezoom();
// pitch to -90..90, yaw into [0, 360)
void clampcameraangles(physbody *body);
// the first step of each frame: the game places the camera, zoom, third person
void recomputecamera();
// camera axes and the point under the crosshair, once per frame before the frame is drawn
void computeviewaim();
// the view body is not the player, is detached, or a reflection is drawn
bool viewoutsideplayer();
// the body the view is drawn from (the subject when none is chosen yet); null without a player
physbody *viewbody();

// ---- matrix arithmetic ----
// out = a * b for column-major 4x4 matrices
void multiplymatrices(const float a[16], const float b[16], float out[16]);
// the inverse of a rigid modelview: transposed rotation, rotated and negated translation
void invertrigidmatrix(const float m[16], float out[16]);
// mvpmatrix and invmvmatrix from mvmatrix and projmatrix
void computeviewmatrices();
// the oblique near plane of (a, b, c, d) (points with ax+by+cz+d >= 0 stay visible) into out
void setclipmatrix(float a, float b, float c, float d, float out[16]);

// ---- fog arithmetic ----
// the map's water (material 1) or lava (2) colour, or the default when the map sets none
void liquidcolour(int material, uint8_t rgb[3]);
struct fogsetting
{
    float start = 0, end = 0;
    float colour[4] = { 0, 0, 0, 1 };
};
// adds the weighted fog of one material (0 air, 1 water, 2 lava) into f
void blendfog(int material, float weight, float logweight, fogsetting &f);
// the fog of a camera in fogmat (with blend of it, the rest abovemat)
fogsetting computefog(int fogmat, int abovemat, float blend);
// the two shader fog parameters (slots 8 "fogselect" and 9 "fogplane") of a water plane a*z - b
void planarfogvalues(float a, float b, float s1, float s2, float select[4], float plane[4]);

// ---- GL side (cameragl.cpp) ----
void setprojection(float fovydeg, float aspectratio, int far, bool flipx = false, bool flipy = false, bool swapxy = false);
void setcameramatrix();
// reads the GL matrices back into mvmatrix and projmatrix and computes the others
void readviewmatrices();
void setfog(int fogmat, int abovemat = 0, float blend = 1);
void planarfogparams(float a, float b, bool now, float s1 = 0, float s2 = 0);
void planarfogparamsvec(const float plane[4], bool now);
void beginpolyoffset(unsigned mode);
void endpolyoffset(unsigned mode);
// part of the GL reset: multisampling off, the shaders' read-only switches back to 0
void resetglsetup();

// The fps game's sound numbers and the effect kinds it emits. A sound's number is its line in
// data/sounds.cfg (the server relays only cues inside the list); effect numbers are the rows of the
// effects layer's particle and decal tables, named here for how they look.
#pragma once

enum gamesound
{
    soundjump = 0,
    soundland,
    soundrifle,
    soundpunch,
    soundshotgun,
    soundchaingun,
    soundrocketlaunch,
    soundexplosion,
    soundweaponswitch,
    soundammopickup,
    soundhealthpickup,
    soundarmourpickup,
    soundquadfire,
    sounditemspawn,
    soundteleport,
    soundnoammo,
    soundquadover,
    soundpain1,
    soundpain2,
    soundpain3,
    soundpain4,
    soundpain5,
    soundpainself,
    sounddeath1,
    sounddeath2,
    soundlaunch,
    soundbounce,
    soundsplashin,
    soundsplashout,
    soundalert1,
    soundalert2,
    soundentitynoise,
    soundogropain,
    soundrhinopain,
    soundrhinodeath,
    soundratpain,
    soundratdeath,
    soundslithpain,
    soundslithdeath,
    soundbauulpain,
    soundbauuldeath,
    soundhellpigpain,
    soundhellpigdeath,
    soundknightpain,
    soundknightdeath,
    soundgoblinpain,
    soundgoblindeath,
    soundbite,
    soundiceball,
    soundslimeball,
    soundjumppad,
    soundpistol,
    soundbasecaptured,
    soundbaselost,
    soundinvasion,
    soundboost,
    soundboostcoming,
    soundquad,
    soundquadcoming,
    soundrespawnpoint,
    soundflagtaken,
    soundflagdropped,
    soundflagreturned,
    soundflagscored,
    soundflagreset,
    soundoutoflava,
    gamesoundcount
};
static_assert(gamesoundcount == 66, "data/sounds.cfg registers 66 sounds");
// a number the game may play (the server drops relayed cues outside this range)
inline bool isgamesound(int sound) { return sound >= 0 && sound < gamesoundcount; }

// the particle kinds the fps game emits
enum gameparticle
{
    partspark = 0, // small sparks where a shot or blast lands
    partsmoke = 1, // the rocket's smoke trail
    partblood = 3,
    partfireball = 4,  // the flying balls of the monsters' weapons
    partsmokepuff = 5, // the trail of grenades and debris
    particeball = 6,
    partslimeball = 7,
    parttextorange = 8,  // rising texts: the damage a hit did
    parttextgreen = 9,   // chat, pick-ups
    partstreak = 10,     // a bullet's streak
    partlabelgreen = 11, // labels above players and bases, by team colour
    partlabelred = 13,
    parttextyellow = 15, // what another player picked up
    partlabelblue = 16,
    partmeterred = 17, // the capture meters
    partmeterblue = 18,
    partmetervsred = 19,
    partmetervsblue = 20,
    partrifletrail = 21,
    partexplosion = 22,      // rocket and barrel blasts
    partexplosiongreen = 23, // grenade blasts
    partbeamred = 29,        // the beams from a base or flag to its holder
    partbeamblue = 30,
    partbeaconred = 31, // the balls over bases
    partbeaconblue = 32,
    partbeaconneutral = 33,
    parttextblue = 34, // team chat
    partflagred = 35,  // the blasts where flags appear
    partflagblue = 36,
};

// the decal kinds
enum gamedecal
{
    decalkindscorch = 0,
    decalkindblood = 1,
    decalkindbullet = 2
};

// The description of every fps message, one row per type. A header, not a source file, so that the
// server's handler table and the client's reader table can check at compile time that they cover it.
// Included by fps/messages.h after the record it fills; the row letters stay inside their namespace.
#pragma once

namespace msgdescriptions
{
#define SEL "iiiiiiiiiiiii"
#define N nullptr
#define MSG(name) msg##name, "msg" #name
enum
{
    R = deliverreliable,
    U = deliverunreliable,
    P = deliverwithpacket,
    X = delivernone,
    V = channelmotion,
    G = channelmessages,
    F = channelfiles,
    CE = sendcoopeditonly,
    SP = sendspectating,
    PS = sendprivilegedspectating
};

// One row per message: type, name, layout up and down, channel, delivery up and down, the rules of who
// may send it, and, where peers list a size the layouts do not give, that size. Relayed messages travel down inside msgrelaybundle in
// their up layout.
inline constexpr msgformat msgformats[netmsgcount] = {
    { MSG(serverhello), { N, "iii" }, G, { X, R } },
    { MSG(clienthello), { "ss", "ss" }, G, { P, R } },
    { MSG(playermotion), { "M", "M" }, V, { U, U } },
    { MSG(chat), { "s", "s" }, G, { R, R }, SP },
    { MSG(soundcue), { "i", "i" }, G, { U, R } },
    { MSG(playerleft), { N, "i" }, G, { X, R } },
    { MSG(fireshot), { "iiiiiiiin(iiiiii)", N }, G, { R, X } },
    { MSG(detonation), { "iiin(iiiiii)", N }, G, { R, X } },
    { MSG(selfkill), { "", N }, G, { R, X } },
    { MSG(killnotice), { N, "iii" }, G, { X, R } },
    { MSG(damagereport), { N, "iiiii" }, G, { X, R } },
    { MSG(knockback), { N, "iiiii" }, G, { X, R } },
    { MSG(shotvisual), { N, "iiiiiiii" }, G, { X, R } },
    { MSG(respawnrequest), { "", N }, G, { R, X } },
    { MSG(spawnloadout), { N, "iiiiiiiiiiii" }, G, { X, R } },
    { MSG(spawnconfirm), { "ii", "iiiiiiiiiiii" }, G, { R, R } },
    { MSG(markdead), { N, "i" }, G, { X, R } },
    { MSG(roundover), { N, "i" }, G, { X, R } },
    { MSG(weaponswitch), { "i", "i" }, G, { R, R } },
    { MSG(gesture), { "", "" }, G, { R, R } },
    { MSG(loadmap), { "si", "sii" }, G, { R, R } },
    { MSG(mapsuggest), { "si", N }, G, { R, X }, SP },
    { MSG(itemappears), { N, "i" }, G, { X, R } },
    { MSG(itemgrab), { "i", N }, G, { R, X } },
    { MSG(unassigned), { "i", N }, G, { X, X } }, // nothing sends it; a server would read one int
    { MSG(echorequest), { "i", N }, G, { P, X } },
    { MSG(echoreply), { N, "i" }, G, { X, U } },
    { MSG(latency), { "i", "i" }, G, { U, R } },
    { MSG(minutesleft), { N, "i" }, G, { X, R } },
    { MSG(choosenextmap), { N, "" }, G, { X, R } },
    { MSG(itemtaken), { N, "ii" }, G, { X, R } },
    { MSG(servertext), { N, "s" }, G, { X, R } },
    { MSG(mapitems), { "{ii}", "{ii}" }, G, { P, R } },
    { MSG(playerstates), { N, "{iiiiiiiiiiiiiiii}" }, G, { X, R } },
    { MSG(editortoggle), { "i", "i" }, G, { R, R } },
    { MSG(entitychange), { "iiiiiiiii", "iiiiiiiii" }, G, { R, R }, CE },
    { MSG(pushfaces), { SEL "ii", SEL "ii" }, G, { R, R }, CE },
    { MSG(painttexture), { SEL "ii", SEL "ii" }, G, { R, R }, CE },
    { MSG(fillmaterial), { SEL "i", SEL "i" }, G, { R, R }, CE },
    { MSG(flipselection), { SEL, SEL }, G, { R, R }, CE },
    { MSG(copyselection), { SEL, SEL }, G, { R, R }, CE },
    { MSG(pasteselection), { SEL, SEL }, G, { R, R }, CE },
    { MSG(rotateselection), { SEL "i", SEL "i" }, G, { R, R }, CE },
    { MSG(swaptexture), { SEL "ii", SEL "ii" }, G, { R, R }, CE },
    { MSG(clearselection), { SEL, SEL }, G, { R, R }, CE },
    { MSG(optimizeworld), { "", "" }, G, { R, R }, CE },
    { MSG(blankmap), { "i", "i" }, G, { R, R }, CE },
    { MSG(wantmap), { "", N }, G, { R, X }, CE | SP },
    { MSG(mapdata), { N, "r" }, F, { X, R } },
    { MSG(changemastermode), { "i", N }, G, { R, X }, PS },
    { MSG(banplayer), { "i", N }, G, { R, X }, PS },
    { MSG(unbanall), { "", N }, G, { R, X }, PS },
    { MSG(privilegeholder), { N, "ii" }, G, { X, R }, PS },
    { MSG(spectatetoggle), { "ii", "ii" }, G, { R, R }, PS },
    { MSG(claimprivilege), { "is", N }, G, { R, X }, SP | PS },
    { MSG(teamassign), { "is", "is" }, G, { R, R }, PS },
    { MSG(grantmaster), { "i", N }, G, { R, X }, PS },
    { MSG(baselist), { "n(iiii)", "n(issii)" }, G, { P, R }, PS },
    { MSG(basestatus), { N, "issii" }, G, { X, R }, PS },
    { MSG(teampoints), { N, "si" }, G, { X, R }, PS },
    { MSG(refillammo), { "", "i" }, G, { R, R }, PS },
    { MSG(baseheal), { N, "iiii" }, G, { X, R }, PS },
    { MSG(endlevel), { "", N }, G, { R, X }, PS },
    { MSG(powerupwarning), { N, "i" }, G, { X, R }, PS },
    { MSG(targetsreset), { N, "" }, G, { X, R }, PS },
    { MSG(huntersreset), { N, "" }, G, { X, R }, PS },
    { MSG(targetgained), { N, "i" }, G, { X, R }, PS },
    { MSG(targetlost), { N, "i" }, G, { X, R }, PS },
    { MSG(huntergained), { N, "i" }, G, { X, R }, PS },
    { MSG(hunterlost), { N, "i" }, G, { X, R }, PS },
    { MSG(demoquery), { "", N }, G, { R, X }, PS },
    { MSG(democatalog), { N, "n(s)" }, G, { X, R }, PS },
    { MSG(demofetch), { "i", N }, G, { R, X }, PS },
    { MSG(demofile), { N, "r" }, F, { X, R }, PS },
    { MSG(replaystate), { N, "i" }, G, { X, R }, PS },
    { MSG(recordnextmatch), { "i", N }, G, { R, X }, PS },
    { MSG(haltdemo), { "", N }, G, { R, X }, PS },
    { MSG(deletedemos), { "i", N }, G, { R, X }, PS },
    { MSG(flaggrab), { "i", "ii" }, G, { R, R }, PS },
    { MSG(flaghome), { N, "ii" }, G, { X, R }, PS },
    { MSG(flagrespawn), { N, "i" }, G, { X, R }, PS },
    { MSG(flagonground), { N, "iiiii" }, G, { X, R }, PS },
    { MSG(flagcapture), { N, "iiii" }, G, { X, R }, PS },
    { MSG(flaglayout), { "n(iiii)", "F" }, G, { P, R }, PS, 6 }, // peers list the size of a one-flag layout
    { MSG(teamchat), { "s", "is" }, G, { R, R }, PS },
    { MSG(relaybundle), { N, "ib" }, G, { X, R }, PS },
};
#undef MSG
#undef N
#undef SEL
} // namespace msgdescriptions

using msgdescriptions::msgformats;

/*
 * Pushes hand-made SDL events into the queue and checks what the engine's pump, processevents,
 * does with them. One window serves the whole suite. The key bindings made there run noteevent,
 * which appends its argument to dispatched, so a test can compare that list with the presses it
 * expects. The motion test instead reads the angles of the bodies that localplayer and viewcamera
 * point at, globals it sets and clears itself.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <SDL.h>
#include "engine/client/clientstages.h"
#include "engine/client/mainloop.h"
#include "engine/client/viewcamera.h"
#include "engine/world/bodies.h"
#include "engine/world/collision.h"
#include "engine/world/maphooks.h"
#include "engine/render/glcaps.h"
#include "engine/core/ident.h"
#include "engine/core/keys.h"
#include "engine/core/script.h"
#include "tests/support/programrun.h"
#include "testwindow.h"

namespace
{
std::vector<std::string> dispatched;

void note(char *what) { dispatched.push_back(what); }
// The initialiser runs before main, so the command exists by the time the bindings below call it.
int noteregistered = registercommand("noteevent", note, "s");

struct events : ::testing::Test
{
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(opentestwindow(1024, 128)) << SDL_GetError();
        runscript("keymap -1 MOUSE1; keymap -3 MOUSE3; keymap 97 A; keymap 27 ESCAPE;"
                  "bind MOUSE1 [noteevent mouse1]; bind MOUSE3 [noteevent mouse3]; bind A [noteevent a]");
        // the window system's own events (focus, exposure, first motions) go first
        SDL_Event e;
        // Twenty rounds with 5 ms pauses, about 100 ms in all, also catch events that arrive after
        // the queue was first empty.
        for(int i = 0; i < 20; i++)
        {
            while(SDL_PollEvent(&e)) {}
            SDL_Delay(5);
        }
    }
    void SetUp() override { dispatched.clear(); }
    // Button n reaches the bindings as key code -n, so button 3 matches keymap -3. Fields not set
    // here stay zero, which makes two pushes with the same arguments identical.
    static void push(Uint8 type, int button)
    {
        SDL_Event e = {};
        e.type = type;
        e.button.type = type;
        e.button.button = (Uint8)button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    static void pushkey(Uint8 type, SDLKey key)
    {
        SDL_Event e = {};
        e.type = type;
        e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
};
} // namespace

TEST_F(events, a_repeated_button_event_in_one_pump_is_dispatched_once)
{
    push(SDL_MOUSEBUTTONDOWN, 1);
    push(SDL_MOUSEBUTTONDOWN, 1);
    push(SDL_MOUSEBUTTONUP, 1);
    processevents();
    EXPECT_EQ(dispatched, std::vector<std::string>({ "mouse1" }))
        << "the second press is skipped; the release runs no press action";
    ASSERT_NE(findkeycode(-1), nullptr);
    EXPECT_FALSE(findkeycode(-1)->pressed) << "the release was dispatched";

    dispatched.clear();
    // No pair of type and button occurs twice here, so nothing counts as a repeat, although the
    // middle two events share a button.
    push(SDL_MOUSEBUTTONDOWN, 1);
    push(SDL_MOUSEBUTTONDOWN, 3);
    push(SDL_MOUSEBUTTONUP, 3);
    push(SDL_MOUSEBUTTONUP, 1);
    processevents();
    EXPECT_EQ(dispatched, std::vector<std::string>({ "mouse1", "mouse3" }));
}

TEST_F(events, pollforkey_keeps_the_other_events_for_the_pump)
{
    pushkey(SDL_KEYDOWN, SDLK_a);
    pushkey(SDL_KEYUP, SDLK_a);
    pushkey(SDL_KEYDOWN, SDLK_ESCAPE);
    EXPECT_TRUE(pollforkey(keyescape));
    EXPECT_TRUE(dispatched.empty()) << "polling dispatches nothing";
    EXPECT_FALSE(pollforkey(keyescape)) << "the escape press was consumed";
    processevents();
    EXPECT_EQ(dispatched, std::vector<std::string>({ "a" })) << "the kept key press is replayed";
    dispatched.clear();
    processevents();
    EXPECT_TRUE(dispatched.empty()) << "replayed once";
}

namespace
{
void pushmotion(int dx, int dy)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.xrel = (Sint16)dx;
    e.motion.yrel = (Sint16)dy;
    SDL_PushEvent(&e);
}
} // namespace

TEST_F(events, mouse_motion_turns_the_view_camera_after_the_first_five)
{
    installviewcamerahooks();
    dynbody player;
    localplayer = &player;
    viewcameratoplayer();
    ASSERT_EQ(viewcamera, &player) << "the camera is the local player";
    player.yaw = 10;
    player.pitch = 0;
    // All five wait for the same pump, so the skipping counts events, not pumps.
    for(int i = 0; i < 5; i++) pushmotion(100, 100);
    processevents();
    EXPECT_EQ(player.yaw, 10) << "the first five motions after start-up are ignored";
    // sensitivity 3 over a scale of 33: 33 units of motion turn 3 degrees
    pushmotion(33, 11);
    processevents();
    EXPECT_FLOAT_EQ(player.yaw, 13);
    EXPECT_FLOAT_EQ(player.pitch, -1);
    // 15 degrees left of 13 is -2, which wraps to 358; 120 degrees up from -1 would be 119, which
    // is cut to 90.
    applymousemotion(-33 * 5, -33 * 40);
    EXPECT_FLOAT_EQ(player.yaw, 358) << "yaw wraps into 0..360";
    EXPECT_FLOAT_EQ(player.pitch, 90) << "pitch stops at 90";
    invmouse = 1;
    applymousemotion(0, -33);
    EXPECT_FLOAT_EQ(player.pitch, 87) << "inverted: moving up looks down";
    invmouse = 0;
    zoom = 1;
    zoomautosens = 0;
    zoomsens = 1;
    // 33 units now turn 1 degree instead of 3, so 358 becomes 359.
    applymousemotion(33, 0);
    EXPECT_FLOAT_EQ(player.yaw, 359) << "zoomed with a fixed zoom sensitivity";
    zoom = 0;
    zoomautosens = 1;

    // a camera of its own (third person) turns, and the player turns with it
    dynbody camera;
    camera.yaw = 100;
    camera.pitch = 5;
    viewcamera = &camera;
    // The player takes over the camera's angles rather than adding the same turn: its yaw was 359,
    // and 3 more would have wrapped to 2, not 103.
    applymousemotion(33, 33);
    EXPECT_FLOAT_EQ(camera.yaw, 103);
    EXPECT_FLOAT_EQ(camera.pitch, 2);
    EXPECT_FLOAT_EQ(player.yaw, 103);
    EXPECT_FLOAT_EQ(player.pitch, 2);
    EXPECT_EQ(physhook.viewcamera(), &camera) << "physics reads the same camera";
    EXPECT_FLOAT_EQ(maphook.camerayaw(), 103) << "and so does the world";

    // the local player's spawn brings the view back to it; another body's spawn does not
    maphook.bodyspawned(&camera);
    EXPECT_EQ(viewcamera, &camera);
    maphook.bodyspawned(&player);
    EXPECT_EQ(viewcamera, &player);

    // Both bodies live in this stack frame, so the globals must not outlive the test. The motion
    // applied afterwards has no expectation; it only has to return without a camera to turn.
    viewcamera = nullptr;
    localplayer = nullptr;
    applymousemotion(33, 0);
}

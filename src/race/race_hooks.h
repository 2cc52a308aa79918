// Race control's calls upward. Starting and ending a race needs what the
// layers above own: the engine voice of each rider slot (sound), the texture
// and model caches (rendering), the player's handling settings, looks and
// chosen track and demo (front end), the viewed slot and the free camera, and
// whether a network session is open. The front end installs one table at
// start-up; every entry gets the table's context pointer. An empty entry does
// nothing and a query answers with the fallback noted beside it, so races run
// whole with no window, no sound and no network (the tests do).
#pragma once
#include <cstdint>

struct Bike;

// What the local player rides, from the settings (any name may be null).
struct RiderLook {
    const char* plate;
    const char* model;
    const char* rider_texture;
    const char* head_texture;
    const char* bike_texture;
    const char* wheel_texture;
};

// What a race the server starts brings along: its track folder and its gate
// drop tick.
struct NetRaceStart {
    const char* track;
    int drop_tick;
};

struct RaceHooks {
    void* context;
    // Sound: a slot's engine voice made for its new bike, freed with it, and
    // its playback volume scale (1 while a demo feeds it, 0 when it ran dry).
    void (*engine_voice_init)(void* context, int slot, Bike* bike);
    void (*engine_voice_free)(void* context, int slot);
    void (*engine_volume_scale)(void* context, int slot, float scale);
    // Rendering: a new cache generation (texture and model generations
    // advanced, the texture byte count zeroed) before another track loads,
    // and the purge of entries not asked for since.
    void (*cache_new_generation)(void* context);
    void (*cache_purge_unused)(void* context);
    // Front end. Fallbacks: no look (the model table's first bike), no track
    // chosen, no demo chosen, viewed slot 0.
    void (*apply_handling_settings)(void* context, Bike* bike);
    void (*player_look)(void* context, RiderLook* out);
    const char* (*chosen_track)(void* context);   // folder of the "Track" choice
    const char* (*playback_file)(void* context);  // demo chosen for playback, as named
    int (*viewed_slot)(void* context);
    void (*set_viewed_slot)(void* context, int slot);
    void (*free_camera_at)(void* context, const float position[3]);
    // The calendar time of "results.txt" (fallback: the system's clock).
    int64_t (*calendar_time)(void* context);
    // Network client. Fallbacks: offline, no own slot (40), not in warm-up,
    // no state heard, no remote rider's look (the slot stays empty), the
    // warm-up's start position 40, not the server's lineup.
    int (*net_online)(void* context);
    int (*net_own_slot)(void* context);
    int (*net_warmup)(void* context);  // online with no start position yet
    int (*net_state_tick)(void* context, int slot);  // tick of the slot's newest state
    int (*net_rider_look)(void* context, int slot, RiderLook* out);  // 1 when the server described the slot
    int (*net_start_position)(void* context);  // own starting gate, 40 in warm-up
    // 1 (and the race's facts) when the lineup is the network client's own.
    int (*net_race_start)(void* context, const int* lineup, NetRaceStart* out);
};

// The table in use; null or a table with empty entries is fine. It must
// outlive the race (a static table).
void race_hooks_install(const RaceHooks* hooks);

// The entries as race control calls them.
void race_engine_voice_init(int slot, Bike* bike);
void race_engine_voice_free(int slot);
void race_engine_volume_scale(int slot, float scale);
void race_cache_new_generation();
void race_cache_purge_unused();
void race_apply_handling_settings(Bike* bike);
RiderLook race_player_look();
const char* race_chosen_track();
const char* race_playback_file();
int race_viewed_slot();
void race_set_viewed_slot(int slot);
void race_free_camera_at(const float position[3]);
int64_t race_calendar_time();
int race_online();
int race_own_slot();
int race_warmup();
int race_state_tick(int slot);
// Online: the slot's newest state is less than a second old. Remote riders
// silent longer are neither collided with, waited for at the finish, nor drawn.
int race_heard_within_a_second(int slot);
int race_net_rider_look(int slot, RiderLook* out);
int race_net_start_position();
int race_net_race_start(const int* lineup, NetRaceStart* out);

// Building a Bike from the model table: its looks (through the render hooks),
// its collision shapes, seven bodies with their masses and six joints in the
// physics world, the default setup; and the pose operations race start uses
// to put a bike on its gate (reset, rotate, translate), taking a bike out of
// the world step and back, and its release.
#pragma once
#include "sim/bike.h"

// Never fails: an unknown model falls back (bikemodel_lookup_or_fallback),
// missing files fall back to the model's assets. The texture names may be
// null; a name that is not a plain "@" data name is treated as not given, as
// such names arrive from demo files and other riders.
Bike* bike_create(const char* model_name, int slot, const char* plate_text, const char* rider_texture,
                  const char* head_texture, const char* bike_texture, const char* wheels_texture);
void bike_free(Bike* bike);

// Back to the model-space rest pose with the rider seated, state cleared;
// setup, assists, options, loose feet and assets stay.
void bike_reset_pose(Bike* bike);
void bike_translate(Bike* bike, float dx, float dy, float dz);
// Sets the rotation as every body's orientation and turns every position about
// the origin: meant for a bike just reset.
void bike_rotate(Bike* bike, float ax, float ay, float az, float angle);
void bike_disable(Bike* bike);
void bike_enable(Bike* bike);

// Steps of bike_create.
void bike_set_wheel_mass(dBodyID wheel, const BikeWheelInfo* info);
// path up to its last "." + the texture's "-variant" part + extension (caller
// frees), or null when either has no such part.
char* bike_variant_model_path(const char* path, const char* texture, const char* extension);
Mesh* bike_load_model(const char* path, const char* texture, int warn);
unsigned bike_find_normal_map(const char* texture, const char* second);
unsigned bike_find_specular_map(const char* texture, const char* second);
void bike_init_setup_defaults(Bike* bike);
// 1 for a texture name that may come from outside: "@" and a name inside the
// data folders made of plain file-name characters.
int bike_texture_name_is_safe(const char* name);

// The frame box and the rider sphere share the rider's mass: the rider torso
// carries rider_share of it.
void bike_split_rider_mass(Bike* bike, float rider_share);
// The rider hinge-2 attached again with its creation geometry (the rider must
// sit at the seat with the frame's orientation).
void bike_attach_rider(Bike* bike);
// Puts the rider torso on the seat with the frame's orientation and attaches
// him: the end of a crash and of a reset.
void bike_seat_rider(Bike* bike);

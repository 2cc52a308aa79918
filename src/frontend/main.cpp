/*
 * Hands the command line and vfs_game_data_digests to rutline_main, whose result becomes the exit
 * status.
 */
#include "files/vfs.h"
#include "frontend/startup.h"

int main(int argc, char** argv) { return rutline_main(argc, argv, vfs_game_data_digests); }

// rl_data_digests ARCHIVE EXTRA_FILE OUTPUT: writes the source that lists the
// game data sets the program accepts: the RIPEMD-160 of the first 1048576
// bytes of the generated ARCHIVE, then the digests listed in EXTRA_FILE
// (40-digit hexadecimal texts separated by ";" or whitespace). OUTPUT is
// rewritten only when its text changes.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/vfs.h"

static bool archive_digest(const char* path, std::string* hex) {
    unsigned char digest[20];
    if (!vfs_game_data_digest(path, digest)) return false;
    char text[41];
    for (int i = 0; i < 20; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    *hex = text;
    return true;
}

static bool valid_digest(const std::string& d) {
    if (d.size() != 40) return false;
    for (char c : d)
        if (!isxdigit((unsigned char)c)) return false;
    return true;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: rl_data_digests ARCHIVE EXTRA_FILE OUTPUT\n");
        return 2;
    }
    std::vector<std::string> digests(1);
    if (!archive_digest(argv[1], &digests[0])) {
        fprintf(stderr, "rl_data_digests: can't read '%s'\n", argv[1]);
        return 1;
    }
    std::ifstream extra(argv[2]);
    std::string all((std::istreambuf_iterator<char>(extra)), std::istreambuf_iterator<char>());
    for (char& c : all)
        if (c == ';') c = ' ';
    std::istringstream words(all);
    for (std::string d; words >> d;) {
        if (!valid_digest(d)) {
            fprintf(stderr, "rl_data_digests: RL_EXTRA_DATA_DIGESTS holds '%s', not a 40-digit hexadecimal digest\n",
                    d.c_str());
            return 1;
        }
        for (char& c : d) c = char(tolower((unsigned char)c));
        digests.push_back(d);
    }

    std::string source =
        "// Written by the build: the digests of the game data sets this program accepts,\n"
        "// the generated data set's first.\n"
        "#include \"files/vfs.h\"\n\n"
        "const char* const vfs_game_data_digests[] = {\n";
    for (const std::string& d : digests) source += "    \"" + d + "\",\n";
    source += "    nullptr,\n};\n";

    std::ifstream old(argv[3], std::ios::binary);
    std::string previous((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (previous == source) return 0;
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << source;
    return out.good() ? 0 : 1;
}

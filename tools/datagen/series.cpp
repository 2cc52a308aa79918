// The points series a fresh install offers, both on rabbithill against
// riders of the robot roster: a short sprint of one round of two motos, and
// a season of eight rounds of two motos each. Every round's second moto ends
// the round and carries the round points.
#include <string>

#include "datagen.h"

namespace {

// Points by place: 25, 22, 20, 18, 16, then one less per place down to 1,
// nothing past 20th; all 40 entries.
std::string points_table(bool scoring) {
    static const int top[] = {25, 22, 20, 18, 16};
    std::string line;
    for (int place = 0; place < 40; place++) {
        int p = 0;
        if (scoring) p = place < 5 ? top[place] : (place < 20 ? 20 - place : 0);
        line += std::to_string(p) + (place % 20 == 19 ? "\n" : " ");
    }
    return line;
}

struct SeriesPlan {
    const char* file;
    const char* name;
    const char* skill;
    std::string robots;
    int rounds;
    int minutes, laps;
};

std::string series_text(const SeriesPlan& plan) {
    int robot_count = 0;
    for (char c : plan.robots) robot_count += c == ' ';
    std::string text = "\"" + std::string(plan.name) + "\"\n";
    text += std::to_string(robot_count + 1) + " " + plan.skill + "\n" + plan.robots + "\n";
    text += std::to_string(2 * plan.rounds) + "\n";
    for (int round = 1; round <= plan.rounds; round++)
        for (int moto = 1; moto <= 2; moto++) {
            text += "\"Round " + std::to_string(round) + " Moto " + std::to_string(moto) + "\" rabbithill ";
            text += std::to_string(plan.minutes) + " " + std::to_string(plan.laps) + "\n";
            text += points_table(true) + points_table(moto == 2);
        }
    return text;
}

}  // namespace

int datagen_series(DataSet& set) {
    const SeriesPlan plans[] = {
        {"rabbithill_sprint.series", "Rabbithill Sprint", "Novice", "21 34 45 52 63", 1, 0, 1},
        {"rabbithill_season.series", "Rabbithill Season", "Amateur",
         "20 23 27 31 35 38 41 44 47 50 53 56 60 64 67 72 80 88 95", 8, 8, 2},
    };
    for (const SeriesPlan& plan : plans)
        if (!dataset_write_bytes(dataset_member(set, plan.file), series_text(plan))) return 0;
    return 1;
}

// The member that names the data set and its version.
#include "datagen.h"

int datagen_info(DataSet& set) {
    return dataset_write_bytes(dataset_member(set, "dataset.txt"), "Rutline game data\nversion 1\n");
}

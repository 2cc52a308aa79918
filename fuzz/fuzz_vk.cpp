// The ".vk" model reader over any text, and the model it gives skinned,
// given tangents and reflected, as drawing does every frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "render/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz_write_file("input.vk", data, size);
    Mesh* model = model_read_file(path.c_str());
    for (Mesh* m = model; m; m = m->next) {
        for (int i = 0; i < 3 * m->triangle_count; i++)
            if (m->triangles[i] >= unsigned(m->vertex_count)) abort();
        const int B = m->bones_per_vertex;
        std::vector<float> pivots(3 * size_t(B), 0.5f), places(3 * size_t(B), 1.0f), matrices(9 * size_t(B), 0.0f);
        for (int l = 0; l < B; l++) matrices[9 * size_t(l)] = matrices[9 * size_t(l) + 4] = matrices[9 * size_t(l) + 8] = 1;
        model_skin(m, pivots.data(), places.data(), matrices.data(), B);
        model_compute_tangents(m);
        const float eye[3] = {3, 4, 5}, at[3] = {0, 0, 0}, rotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
        model_reflect_texcoords(m, eye, at, rotation);
    }
    model_free(model);  // no display lists: nothing of GL
    return 0;
}

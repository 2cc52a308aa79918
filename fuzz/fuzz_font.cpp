// The font sheet parser over any picture: the first two bytes give the
// sheet's width and height (1 to 64 each), the next ones its RGBA pixels
// (the rest clear), any bytes after them a text that is measured and painted
// with the sheet as the digit font.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/image.h"
#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = data[0] % 64 + 1, height = data[1] % 64 + 1;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    auto* pixels = static_cast<unsigned char*>(calloc(img_chain_pixels(width, height), 4));
    const size_t given = std::min(bytes, size - 2);
    memcpy(pixels, data + 2, given);
    // Every byte value as a character, in an order of its own.
    char chars[256];
    for (int i = 0; i < 255; i++) chars[i] = char((i * 7 + 33) % 255 + 1);
    chars[255] = 0;
    font_reset(&font_digits);
    font_parse_sheet(&font_digits, pixels, width, height, chars);
    for (int c = 0; c < 256; c++) {
        const float* r = font_digits.rects[c];
        if (!(r[0] >= 0 && r[0] <= r[2] && r[2] <= 1 && r[1] >= 0 && r[1] <= r[3] && r[3] <= 1)) abort();
        if (!(font_digits.advances[c] > 0)) abort();
    }
    img_build_mips_rgba(pixels, width, height);
    font_digits.pixels = pixels;
    font_digits.width = width;
    font_digits.height = height;
    const std::string text(reinterpret_cast<const char*>(data) + 2 + given, size - 2 - given);
    font_text = font_digits;
    font_text.pixels = nullptr;
    if (!(text_width(text.c_str()) >= 0)) abort();
    std::vector<unsigned char> plate(16 * 8 * 4, 0);
    text_draw_into_rgba(plate.data(), 16, 8, 1, 1, 1, 1, text.c_str());
    font_reset(&font_digits);
    return 0;
}

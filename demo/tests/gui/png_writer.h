// Writes 24-bit RGB pixels as a PNG file with uncompressed (stored) deflate blocks: no library
// needed, and any viewer reads it.
#pragma once

#include <string>
#include <vector>

namespace gui {

// rgb holds height rows of width pixels, top row first, three bytes (red, green, blue) a pixel.
bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);

}  // namespace gui

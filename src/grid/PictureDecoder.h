#pragma once

#include <QImage>
#include <QSize>
#include <string_view>

// The image format whose signature `bytes` begin with ("png", "jpeg",
// "gif", "bmp"), or nullptr. Only bytes that pass this check ever reach an
// image plugin.
const char *pictureFormat(std::string_view bytes);

// Decodes a picture no larger than `room` (keeping its proportions; a
// smaller picture keeps its own size), so a large picture never exists at
// full size in memory. A null image when the bytes hold no picture.
QImage decodePicture(std::string_view bytes, QSize room);

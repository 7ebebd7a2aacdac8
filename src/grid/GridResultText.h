#pragma once

#include "grid/ResultTextWriter.h"

#include <optional>

class DBGrid;

// What leaves the grid when its result is saved or copied: the records it
// shows (the filter bar's filter applies), its visible columns in screen
// order, titled as the grid titles them. None while no result is open.
// The writer reads the record list that the grid holds, so the grid must
// not filter anew while it writes.
std::optional<ResultTextWriter> gridResultWriter(const DBGrid *grid, TextFormat format);

// The grid's result as tab-separated text for the clipboard. Raises
// Exception, suggesting Save Result As, when the text would pass
// kClipboardLimit bytes.
constexpr std::size_t kClipboardLimit = 64 * 1024 * 1024;
QString gridResultClipboardText(const DBGrid *grid);

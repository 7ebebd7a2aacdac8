#pragma once

#include <QFlags>

// The grid's extended options. Several only matter to features that read
// them (the filter bar, cell hints); the grid keeps them all so the set can
// be read back as it was given.
enum GridExOption {
    eoBooleanAsCheckBox = 0x0001,
    eoCellHint = 0x0002,
    eoDisableDelete = 0x0004,
    eoDisableInsert = 0x0008,
    eoDrawGraphicField = 0x0010,
    eoKeepSelection = 0x0020,
    eoRowNumber = 0x0040,
    eoShowGlyphs = 0x0080,
    eoShowRecNo = 0x0100,
    eoTitleWordWrap = 0x0200,
    eoAnyKeyFilter = 0x0400,
    eoAutoWidth = 0x0800,
    eoShowFilterBar = 0x1000,
};
Q_DECLARE_FLAGS(GridExOptions, GridExOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(GridExOptions)

// The set a new grid starts with: everything but automatic width and the
// filter bar, which the window switches while it runs.
constexpr GridExOptions kInitialGridExOptions
    = GridExOptions(eoBooleanAsCheckBox | eoCellHint | eoDisableDelete | eoDisableInsert | eoDrawGraphicField
                    | eoKeepSelection | eoRowNumber | eoShowGlyphs | eoShowRecNo | eoTitleWordWrap | eoAnyKeyFilter);

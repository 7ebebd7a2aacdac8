#pragma once

class QLineEdit;

// Offers the data source names that the driver manager knows as
// completions while the user types into `edit`: a popup below the field,
// matching the start of a name without regard to case. The field's text
// changes only when the user picks a name; an empty list offers nothing.
void offerDataSourceNames(QLineEdit *edit);

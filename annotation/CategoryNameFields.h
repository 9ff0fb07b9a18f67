#pragma once
// What the two category-name dialogs share: the OK button follows the validity of
// the field edited last, and the layer list is filled by appending.
#include <string>
#include <vector>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace category_name_fields {

// OK is enabled exactly when the text just edited (category or layer) is a valid name.
// The burst view checks both names again after the dialog is accepted.
void connectOkEnabling(QComboBox* layers, QLineEdit* category, QDialogButtonBox* buttons);

// Appends each name as an entry; the first entry of an empty combo becomes current.
void appendLayers(QComboBox* layers, const std::vector<std::string>& names);

}  // namespace category_name_fields

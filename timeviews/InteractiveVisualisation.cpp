/*
 * Out-of-line constructor and destructors of the visualisation base class and the host interface.
 */
#include "timeviews/InteractiveVisualisation.h"

InteractiveVisualisation::InteractiveVisualisation(QWidget* parent) : QWidget(parent) {}
InteractiveVisualisation::~InteractiveVisualisation() = default;
IInteractiveVisualisationHost::~IInteractiveVisualisationHost() = default;

/*
 * Out-of-line definitions of the virtual destructors declared in StudyInterfaces.h.
 */
#include "loading/StudyInterfaces.h"

IStudies::~IStudies() = default;
IStartProgessLoader::~IStartProgessLoader() = default;
IStudy::~IStudy() = default;
IGrouping::~IGrouping() = default;
ISensor::~ISensor() = default;

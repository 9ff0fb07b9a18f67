#pragma once
// OpenCollar JSON exports: numbered entries of GPS fixes (port 2) and sensor readings
// (ports 4 and 12) as one event space per port.
#include <string>

class ILoaderProgress;
class LoaderMbstudy;
class LoaderMbstudyParameters;

// Reads every entry of the file's top-level object, ordered by "timestamp" (seconds, a
// fraction kept to the millisecond) and then by entry number, into event spaces named
// "OpenCollar_port-<port>". GPS fixes carry height and DOP; sensor entries carry acceleration,
// temperature and battery voltage and lie at the last successful fix before them (0, 0 before
// the first). A GPS entry whose position is off the world is left out (later entries keep the
// last position on the world), counted in loader.lastPositionFile with every GPS and sensor
// entry, and named in a warning of the log. Parameters and progress are not used.
// Throws LoaderFileAccessException (cannot be read), LoaderWrongHeaderException (not JSON or
// not an object), std::logic_error when the loader already holds one of the groupings
// (nothing of the file is kept then).
void loadOpenCollarJson(LoaderMbstudy& loader, const LoaderMbstudyParameters& parameters, const std::string& fileName,
                        ILoaderProgress& progress);

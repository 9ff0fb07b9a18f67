#pragma once
// Message handler, log file and fatal exit. Filled in by the application frame.

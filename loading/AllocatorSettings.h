#pragma once
// The heap settings the program runs with, for opening large studies.

// A large study is read by several threads that each allocate hundreds of megabytes in small
// steps. By default the heap grows 128 KiB at a time and every block from 128 KiB up is a
// mapping of its own; each growth takes the kernel's address-space lock, which the other
// threads' page faults wait for. Growing 16 MiB at a time and serving blocks below 32 MiB
// from the heap keeps the threads working. Call once at start-up, before any thread starts;
// a no-op where the C library has no such settings.
void applyLargeStudyHeapSettings();

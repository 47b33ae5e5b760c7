// Whether this machine has a sound output that OpenAL Soft can open, found
// without a word on the terminal: where there is none, ALSA and OpenAL Soft
// print several lines each time a device is tried.
#pragma once

// Tries the default device in a child process whose output goes nowhere.
// Call before anything in this process makes an OpenAL call (OpenAL Soft
// reads its settings, ALSOFT_DRIVERS among them, at the first) and while it
// runs one thread only.
bool SoundOutputAvailable();

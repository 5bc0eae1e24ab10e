#pragma once

// The current media time: the shared clock's steady time, in seconds. Layer and animation times
// are measured on it.
double CACurrentMediaTime();

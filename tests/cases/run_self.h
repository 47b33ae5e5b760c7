// Starting the case program again as its second process; one implementation
// per platform (run_self_posix.cpp, run_self_win32.cpp), picked by the build.
#pragma once

#include <string>
#include <vector>

// Runs this program again with the given arguments and returns its exit
// code, or -1 when it could not be run. The arguments are block names,
// numbers and hexadecimal digits: they need no quoting.
int RunSelf(const std::vector<std::string>& arguments);

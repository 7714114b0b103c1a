// tolmav-calc --approx, --z-test and --margin: the textbook's way beside the
// exact answer.
#pragma once

#include <string>
#include <vector>

// Runs the mode ("--approx", "--z-test" or "--margin") with the arguments
// after it; -1 when they are not of the mode's shape (the caller prints the
// usage), else the status.
int run_textbook(const std::string& mode, const std::vector<std::string>& rest);

// The usage lines of the three modes, for the main usage text.
extern const char* const kTextbookUsage;

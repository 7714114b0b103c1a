// (placeholder until the three modes are written)
#include "textbook_options.h"

const char* const kTextbookUsage = "";

int run_textbook(const std::string&, const std::vector<std::string>&) { return -1; }

// kevo-snoop --list: the nodes whose door is running (a live socket in the run directory), each
// with its caller and what the caller does there, as the BBS's who-is-online files say.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kevo {

class Environment;

// The nodes with a live door's socket in the run directory, in increasing order.
std::vector<int> LiveNodes(const std::string& run_directory);

// Prints the list to out; the BBS is found as the door finds it (CONFIG.RA in the current
// directory or in the directory named by RA). Returns the exit code.
int ListNodes(Environment& environment, std::FILE* out);

}  // namespace kevo

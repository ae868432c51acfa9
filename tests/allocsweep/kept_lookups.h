// The process side of the kept-lookups tests (test_kept_lookups.cpp), run from the sweep's main.
#pragma once

namespace lookup {

// Runs the case or the input maker that the arguments name and answers its status; -1 for other arguments.
int Main(int argc, char **argv);

}  // namespace lookup
